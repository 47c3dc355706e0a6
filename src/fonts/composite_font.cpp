// The checks of a Type 0 font's descendant CIDFont that read its dictionary
// alone: a subset needs a /CIDSet stream, and an embedded CIDFontType2 a
// /CIDToGIDMap that is Identity or a stream.
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"

namespace tessora::fonts {

Result<void, PdfError> inspect_composite_font(FontModel& font, FontResources& resources,
                                              FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    TESSORA_TRY(descendant, font.descendant_font(resources));
    if (!descendant) return {};

    TESSORA_TRY(base_font, resolver.name(descendant->dictionary(), "BaseFont"));
    if (base_font && is_subset_font_name(*base_font)) {
        TESSORA_TRY(descriptor, descendant->descriptor(resolver));
        const pdf::Stream* cid_set = nullptr;
        if (descriptor) {
            TESSORA_TRY(stream, resolver.stream(*descriptor, "CIDSet"));
            cid_set = stream;
        }
        if (!cid_set)
            findings.cid_subset_without_cidset.push_back(
                font_failure(font, "has a CIDFont subset without a descriptor /CIDSet stream"));
    }

    if (descendant->kind() != FontKind::CIDFontType2) return {};
    TESSORA_TRY(embedded, descendant->holds_valid_program(resources));
    if (!embedded) return {};
    const pdf::Object* map = descendant->dictionary().find("CIDToGIDMap");
    bool valid = false;
    if (map) {
        TESSORA_TRY(usable, valid_cid_to_gid_map(resolver, *map));
        valid = usable;
    }
    if (valid) return {};
    const RuleFailure failure =
        font_failure(font, "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap");
    findings.cid_to_gid_map.push_back(failure);
    findings.cid_to_gid_map_pdfa1.push_back(failure);
    return {};
}

}  // namespace tessora::fonts
