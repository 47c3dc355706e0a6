// The checks of a Type 0 font's descendant CIDFont that read its dictionary
// alone: a subset needs a /CIDSet stream, and an embedded CIDFontType2 a
// /CIDToGIDMap that is Identity or a stream.
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"

#include <utility>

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

Result<const FontResources::KeptStream*, PdfError> FontResources::kept_stream(const pdf::Stream& stream) {
    if (auto known = kept_streams.find(ObjectKey::record(stream)); known != kept_streams.end()) return &known->second;
    TESSORA_TRY(decoded, streams.decode(stream));
    KeptStream kept;
    kept.decoded = decoded.has_value();
    kept.bytes = std::make_shared<const std::string>(decoded ? std::move(*decoded) : std::string(stream.data));
    return &kept_streams.emplace(ObjectKey::record(stream), std::move(kept)).first->second;
}

Result<std::shared_ptr<const std::string>, PdfError> FontResources::kept_stream_bytes(const pdf::Stream& stream) {
    TESSORA_TRY(kept, kept_stream(stream));
    return kept->bytes;
}

Result<CidToGidMap, PdfError> FontResources::cid_to_gid_map(const pdf::Object& value) {
    TESSORA_TRY(resolved, resolver.resolve(value));
    if (!resolved) return CidToGidMap{};
    if (resolved->is_name("Identity")) return CidToGidMap{CidToGidMap::Kind::Identity, nullptr};
    if (!resolved->is_stream()) return CidToGidMap{};
    TESSORA_TRY(table, kept_stream_bytes(*resolved->stream));
    return CidToGidMap{CidToGidMap::Kind::Table, std::move(table)};
}

}  // namespace tessora::fonts
