#include "fonts/font_dictionaries.h"

#include "fonts/font_model.h"
#include "fonts/font_checks.h"
#include "text/utf.h"

#include <algorithm>
#include <utility>

namespace tessora::fonts {

namespace {

constexpr std::string_view kStandard14Fonts[] = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol",      "ZapfDingbats",
};

// Kinds whose dictionary carries the character range and /Widths (Type 1
// fonts only when they are not one of the standard 14).
bool has_character_range(FontKind kind, std::optional<std::string_view> base_font) {
    if (kind == FontKind::TrueType || kind == FontKind::Type3) return true;
    if (is_type1(kind)) return !base_font || !is_standard_14_font(*base_font);
    return false;
}

// The /Widths count LastChar - FirstChar + 1, when it fits in 64 bits.
std::optional<int64_t> character_count(int64_t first, int64_t last) {
    int64_t difference = 0;
    int64_t count = 0;
    if (__builtin_sub_overflow(last, first, &difference) || __builtin_add_overflow(difference, int64_t{1}, &count))
        return std::nullopt;
    return count;
}

}  // namespace

bool is_standard_14_font(std::string_view base_font) {
    return std::find(std::begin(kStandard14Fonts), std::end(kStandard14Fonts), base_font) != std::end(kStandard14Fonts);
}

Result<std::optional<float>, PdfError> resolved_float(const Resolver& resolver, pdf::Object object) {
    TESSORA_TRY(resolved, resolver.resolve(object));
    if (!resolved) return std::optional<float>{};
    if (resolved->is_integer()) return std::optional<float>(float(resolved->integer));
    if (resolved->is_real()) return std::optional<float>(resolved->real);
    return std::optional<float>{};
}

Result<const pdf::Dictionary*, PdfError> font_descriptor_dictionary(const Resolver& resolver,
                                                                    const pdf::Dictionary& font) {
    return resolver.dictionary(font, "FontDescriptor");
}

Result<const pdf::Dictionary*, PdfError> first_descendant_dictionary(const Resolver& resolver,
                                                                     const pdf::Dictionary& font) {
    TESSORA_TRY(descendants, resolver.array(font, "DescendantFonts"));
    if (!descendants || descendants->empty()) return static_cast<const pdf::Dictionary*>(nullptr);
    TESSORA_TRY(first, resolver.resolve((*descendants)[0]));
    if (!first || !first->is_dictionary()) return static_cast<const pdf::Dictionary*>(nullptr);
    return first->dictionary;
}

ResourceKey descendant_key(const pdf::Object& descendant, const ResourceKey& parent) {
    if (descendant.is_reference()) return ResourceKey::object(descendant.reference);
    const std::string parent_text =
        parent.is_object() ? "object " + std::to_string(parent.object_id().object_number) + " " +
                                 std::to_string(parent.object_id().generation)
                           : parent.text_key();
    return ResourceKey::text("direct/" + parent_text + "/descendant 0");
}

std::string describe_descendant(const pdf::Object& descendant, std::string_view parent_label) {
    if (descendant.is_reference())
        return "descendant font object " + std::to_string(descendant.reference.object_number) + " " +
               std::to_string(descendant.reference.generation);
    return "direct descendant font of " + std::string(parent_label);
}

RuleFailure font_failure(std::optional<PdfObjectId> id, std::string_view subject, std::string_view text) {
    std::string message;
    message.reserve(subject.size() + 1 + text.size());
    message.append(subject).append(" ").append(text);
    return RuleFailure{id, std::move(message)};
}

Result<void, PdfError> inspect_font_dictionary(FontModel& model, FontResources& resources,
                                               FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    const pdf::Dictionary& font = model.dictionary();
    const std::optional<PdfObjectId>& id = model.object_id();
    const std::string& label = model.label();
    TESSORA_TRY(type, resolver.name(font, "Type"));
    if (type != "Font") findings.font_type.push_back(font_failure(id, label, "has a missing or invalid /Type instead of /Font"));

    TESSORA_TRY(base_font, resolver.name(font, "BaseFont"));
    if (!base_font && model.kind() != FontKind::Type3)
        findings.base_font.push_back(font_failure(id, label, "has a missing or invalid /BaseFont"));

    if (has_character_range(model.kind(), base_font)) {
        TESSORA_TRY(first_char, resolver.integer(font, "FirstChar"));
        TESSORA_TRY(last_char, resolver.integer(font, "LastChar"));
        if (!first_char) findings.first_char.push_back(font_failure(id, label, "has a missing or invalid /FirstChar"));
        if (!last_char) findings.last_char.push_back(font_failure(id, label, "has a missing or invalid /LastChar"));
        TESSORA_TRY(widths, resolver.array(font, "Widths"));
        const auto count = first_char && last_char ? character_count(*first_char, *last_char) : std::nullopt;
        if (!count || !widths || int64_t(widths->size()) != *count)
            findings.widths.push_back(font_failure(
                id, label, "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"));
    }

    for (const FontFileKey key : {FontFileKey::FontFile, FontFileKey::FontFile2, FontFileKey::FontFile3}) {
        TESSORA_TRY(program, model.font_file(resolver, key));
        if (!program) continue;
        TESSORA_TRY(program_subtype, resolver.name(*program->dictionary, "Subtype"));
        if (!program_subtype || *program_subtype == "Type1C" || *program_subtype == "CIDFontType0C") continue;
        const RuleFailure failure =
            font_failure(id, label, "uses unsupported embedded font subtype /" + text::sanitize_utf8(*program_subtype));
        findings.font_file_subtype_pdfa1.push_back(failure);
        if (*program_subtype != "OpenType") findings.font_file_subtype.push_back(failure);
        break;
    }
    return {};
}

}  // namespace tessora::fonts
