// The checks of a font dictionary at the font's first sight: /Type,
// /BaseFont, the character range with /Widths, and the /Subtype of each
// embedded program.
#include "fonts/font_checks.h"
#include "fonts/font_dictionaries.h"
#include "text/utf.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessora::fonts {

namespace {

// Kinds whose dictionary carries the character range and /Widths (Type 1
// fonts only when they are not one of the standard 14).
bool has_character_range(FontKind kind, std::optional<std::string_view> base_font) {
    // TrueType and Type 3 dictionaries are checked for a range whatever their /BaseFont says.
    if (kind == FontKind::TrueType || kind == FontKind::Type3) return true;
    // A Type 1 font without a readable /BaseFont is checked too; one named Helvetica is skipped,
    // while a subset name such as ABCDEF+Helvetica is still checked.
    if (is_type1(kind)) return !base_font || !is_standard_14_font(*base_font);
    return false;
}

// The /Widths count LastChar - FirstChar + 1, when it fits in 64 bits.
std::optional<int64_t> character_count(int64_t first, int64_t last) {
    // Both steps use checked arithmetic: FirstChar 32 and LastChar 126 give 94, then 95, while
    // FirstChar INT64_MIN with LastChar 0 overflows the subtraction and yields no count. A
    // LastChar below FirstChar gives zero or less, which no array size matches.
    int64_t difference = 0;
    int64_t count = 0;
    if (__builtin_sub_overflow(last, first, &difference) || __builtin_add_overflow(difference, int64_t{1}, &count))
        return std::nullopt;
    return count;
}

}  // namespace

// A resolver error leaves through TESSORA_TRY at once, so the checks after a failing read do not
// run; findings are only ever appended.
Result<void, PdfError> inspect_font_dictionary(FontModel& model, FontResources& resources,
                                               FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    const pdf::Dictionary& font = model.dictionary();
    const std::optional<PdfObjectId>& id = model.object_id();
    const std::string& label = model.label();
    TESSORA_TRY(type, resolver.name(font, "Type"));
    // An absent /Type also compares unequal to Font, so a missing name and a wrong name give the
    // same finding.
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
        // Without both ends, or when the count overflows, the /Widths finding is added along with
        // the /FirstChar or /LastChar one.
        const auto count = first_char && last_char ? character_count(*first_char, *last_char) : std::nullopt;
        if (!count || !widths || int64_t(widths->size()) != *count)
            findings.widths.push_back(font_failure(
                id, label, "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1"));
    }

    for (const FontFileKey key : {FontFileKey::FontFile, FontFileKey::FontFile2, FontFileKey::FontFile3}) {
        TESSORA_TRY(program, model.font_file(resolver, key));
        if (!program) continue;
        TESSORA_TRY(subtype, resources.font_file_subtype(*program));
        // An absent /Subtype or a CFF program is accepted, and the next key is read.
        if (subtype.kind == FontFileKind::Absent || is_cff(subtype.kind)) continue;
        const RuleFailure failure =
            font_failure(id, label, "uses unsupported embedded font subtype /" + text::sanitize_utf8(subtype.name));
        findings.font_file_subtype_pdfa1.push_back(failure);
        // OpenType is refused only in the PDF/A-1 list; any other name lands in both lists.
        if (subtype.kind != FontFileKind::OpenType) findings.font_file_subtype.push_back(failure);
        // A font gets at most one subtype finding: the first offending key in kFontFileKeys order
        // decides, and the programs under later keys are not read.
        break;
    }
    return {};
}

}  // namespace tessora::fonts
