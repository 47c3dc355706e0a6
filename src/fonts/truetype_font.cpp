/*
 * Reads a TrueType font's symbolic flag, its /Encoding and the cmap subtables of its embedded
 * program, and turns them into the PDF/A-1, PDF/UA-1 and general TrueType encoding and cmap
 * findings. `truetype_encoding` reduces /Encoding to a base name, whether /Differences is present,
 * and whether its names are Unicode-compliant. `truetype_cmap_summary` counts the subtables and
 * notes the Microsoft symbol and Unicode ones, memoised per program stream.
 * `inspect_truetype_font` first branches on the symbolic flag; symbolic fonts get only the
 * encoding-presence and cmap-count checks.
 */
#include "fonts/truetype_font.h"

#include "fontfile/encodings.h"
#include "fontfile/truetype.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_checks.h"
#include "fonts/parsed_program.h"

namespace tessora::fonts {

namespace {

constexpr std::string_view kNonSymbolicEncodingText =
    "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";

bool is_standard_truetype_encoding(std::optional<std::string_view> base) {
    return base == "WinAnsiEncoding" || base == "MacRomanEncoding";
}

}  // namespace

Result<bool, PdfError> is_symbolic_font(FontResources& resources, const pdf::Dictionary* descriptor) {
    if (!descriptor) return false;
    TESSORA_TRY(flags, resources.resolver.integer(*descriptor, "Flags"));
    // Bit 3 of /Flags (value 4) is the Symbolic flag; a missing descriptor or missing /Flags reads
    // as non-symbolic.
    return flags && (*flags & 4) != 0;
}

Result<TrueTypeEncoding, PdfError> truetype_encoding(FontResources& resources, FontModel& font) {
    TESSORA_TRY(encoding, resources.resolver.entry(font.dictionary(), "Encoding"));
    TrueTypeEncoding result;
    if (!encoding) return result;
    if (encoding->is_name()) {
        // A name is taken whole as the base encoding, with no /Differences.
        result.base_encoding = encoding->bytes();
        return result;
    }
    if (!encoding->is_dictionary()) return result;
    TESSORA_TRY(base, resources.resolver.name(*encoding->dictionary, "BaseEncoding"));
    result.base_encoding = base;
    TESSORA_TRY(differences, resources.resolver.entry(*encoding->dictionary, "Differences"));
    // An explicit null /Differences counts as absent.
    result.has_differences = differences && !differences->is_null();
    TESSORA_TRY(compliant, differences_are_unicode_compliant(resources, font, *encoding->dictionary));
    result.differences_compliant = compliant;
    return result;
}

Result<bool, PdfError> differences_are_unicode_compliant(FontResources& resources, FontModel& font,
                                                         const pdf::Dictionary& encoding) {
    TESSORA_TRY(names, resources.differences_names(encoding));
    // Only names found compliant go on to the program test; absent names count as compliant, and
    // any other verdict counts as not.
    if (names != FontResources::DifferencesNames::Compliant) return names == FontResources::DifferencesNames::Absent;

    TESSORA_TRY(program, font.font_file(resources.resolver, FontFileKey::FontFile2));
    // Without a /FontFile2 program there is no cmap to contradict the names.
    if (!program) return true;
    TESSORA_TRY(summary, truetype_cmap_summary(resources, font));
    return summary && summary->has_microsoft_unicode;
}

Result<std::optional<TrueTypeCmapSummary>, PdfError> truetype_cmap_summary(FontResources& resources,
                                                                           FontModel& font) {
    using Summary = std::optional<TrueTypeCmapSummary>;
    TESSORA_TRY(program, font.font_file(resources.resolver, FontFileKey::FontFile2));
    if (!program) return Summary{};
    // Keyed by the stream record, so fonts sharing one program parse and scan its cmap once.
    TESSORA_TRY(kept, memoised(resources.truetype_cmaps, ObjectKey::record(*program), [&]() -> Result<Summary, PdfError> {
        TESSORA_TRY(parsed, resources.parsed_program(*program, false));
        const auto& face = parsed->truetype;
        if (!face || !face->cmap) return Summary{};
        TrueTypeCmapSummary summary;
        // The count includes subtables of every platform; on platform 3, encoding 0 is the symbol
        // cmap and encoding 1 the Unicode one.
        summary.subtable_count = face->cmap->size();
        for (const fontfile::TrueTypeCmapSubtable subtable : *face->cmap) {
            if (subtable.platform_id != 3) continue;
            summary.has_microsoft_symbol |= subtable.encoding_id == 0;
            summary.has_microsoft_unicode |= subtable.encoding_id == 1;
        }
        return Summary(summary);
    }));
    return *kept;
}

Result<void, PdfError> inspect_truetype_font(FontModel& model, FontResources& resources,
                                             FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    const std::optional<PdfObjectId>& id = model.object_id();
    const std::string& label = model.label();
    TESSORA_TRY(descriptor, model.descriptor(resolver));
    TESSORA_TRY(symbolic, is_symbolic_font(resources, descriptor));
    TESSORA_TRY(encoding, truetype_encoding(resources, model));

    if (symbolic) {
        // An /Encoding dictionary with /Differences alone names no encoding.
        if (encoding.base_encoding)
            findings.truetype_symbolic_encoding.push_back(
                font_failure(id, label, "is symbolic but specifies an /Encoding"));
        TESSORA_TRY(cmap, truetype_cmap_summary(resources, model));
        // A symbolic font should hold exactly one subtable. A count of 0 or of 2 or more always
        // fails PDF/A-1, but fails the general rule only when no Microsoft Symbol subtable is
        // among them.
        if (cmap && cmap->subtable_count != 1) {
            const RuleFailure failure = font_failure(
                id, label,
                "is symbolic but its embedded TrueType program contains " + std::to_string(cmap->subtable_count) +
                    " cmap subtables");
            findings.truetype_symbolic_cmap_pdfa1.push_back(failure);
            if (!cmap->has_microsoft_symbol) findings.truetype_symbolic_cmap.push_back(failure);
        }
        // Symbolic fonts skip every non-symbolic check below.
        return {};
    }

    TESSORA_TRY(embedded, model.holds_valid_program(resources));
    TESSORA_TRY(cmap, truetype_cmap_summary(resources, model));
    if (embedded && cmap) {
        const char* suffix = nullptr;
        // Example: a single Microsoft Symbol subtable fails with the first suffix, and zero
        // subtables fail with the second. Two subtables that include a Symbol one pass.
        if (cmap->has_microsoft_symbol && cmap->subtable_count <= 1) suffix = " including a Microsoft Symbol cmap";
        else if (!cmap->has_microsoft_symbol && cmap->subtable_count == 0) suffix = " and no Microsoft Symbol cmap";
        if (suffix)
            findings.truetype_nonsymbolic_cmap.push_back(font_failure(
                id, label,
                "is non-symbolic but its embedded TrueType program has " + std::to_string(cmap->subtable_count) +
                    " cmap subtables" + suffix));
    }

    const bool standard = is_standard_truetype_encoding(encoding.base_encoding);
    // `good` means a WinAnsi or MacRoman base whose /Differences, if any, are Unicode-compliant.
    const bool good = standard && (!encoding.has_differences || encoding.differences_compliant);
    if (standard && !encoding.has_differences) {
        // An unmodified standard encoding without a program has nothing to disagree with.
        if (!embedded) return {};
    } else {
        // Any /Differences, or a missing or other base, fails PDF/A-1 outright; the general list
        // forgives compliant /Differences on a standard base.
        findings.truetype_nonsymbolic_encoding_pdfa1.push_back(font_failure(id, label, kNonSymbolicEncodingText));
        if (!good) findings.truetype_nonsymbolic_encoding.push_back(font_failure(id, label, kNonSymbolicEncodingText));
    }
    // PDF/UA-1 also needs a Microsoft Unicode cmap when a program is embedded. For example, an
    // embedded font with unmodified WinAnsiEncoding but no such cmap, or a cmap that cannot be
    // read, fails here.
    if (!(good && (!embedded || (cmap && cmap->has_microsoft_unicode))))
        findings.truetype_nonsymbolic_encoding_pdfua1.push_back(font_failure(
            id, label,
            "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping to the Adobe "
            "Glyph List and Microsoft Unicode cmap"));
    return {};
}

}  // namespace tessora::fonts
