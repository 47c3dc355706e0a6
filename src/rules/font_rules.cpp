/*
 * Ties font-inspector findings, plus the content summary's graphics-state nesting finding, to font
 * rule identifiers per profile group, and reports unembedded font programs as one built failure.
 * validate_font_dictionaries bundles both summaries by address into FontInputs so that one table
 * can read either of them. validate_font_embedding runs a single row over the plain list of
 * unembedded fonts under every profile.
 */
#include "rules/font_rules.h"

#include "rules/profiles.h"
#include "rules/rule_row.h"

#include <string_view>

namespace tessora::rules::font_rules {

namespace {

using namespace rules::rule_row;
using fonts::FontSummary;
using rules::profiles::kAll;
using rules::profiles::kPdfA1Rules;
using rules::profiles::kPdfA2Or3;
using Fonts = FontSummary;

// The graphics-state nesting rule sits among the font rules but reads the
// content summary, where the finding is made.
struct FontInputs {
    // The caller's font summary, held by address for the one call.
    const FontSummary* fonts;
    // The content summary, which only the graphics-state nesting row reads.
    const content::ContentExecutionSummary* content;
};
// These member pointers tell each findings reader which summary of FontInputs to open.
constexpr auto kFonts = &FontInputs::fonts;
constexpr auto kContent = &FontInputs::content;

// The PDF/A-1 tail reports three lists under identifiers used above, each
// as a second failure.
constexpr RuleRow<FontInputs> kFontDictionaryRows[] = {
    {"PDFA1B-FONT-TYPE-001", kAll, findings<kFonts, &Fonts::font_type>()},
    {"PDFA1B-FONT-SUBTYPE-001", kAll, findings<kFonts, &Fonts::font_subtype>()},
    {"PDFA1B-FONT-BASEFONT-001", kAll, findings<kFonts, &Fonts::base_font>()},
    {"PDFA1B-FONT-FIRSTCHAR-001", kAll, findings<kFonts, &Fonts::first_char>()},
    {"PDFA1B-FONT-LASTCHAR-001", kAll, findings<kFonts, &Fonts::last_char>()},
    {"PDFA1B-FONT-WIDTHS-001", kAll, findings<kFonts, &Fonts::widths>()},
    {"PDFA1B-FONT-FILE-SUBTYPE-001", kPdfA1Rules, findings<kFonts, &Fonts::font_file_subtype_pdfa1>()},
    {"PDFA1B-FONT-FILE-SUBTYPE-001", kPdfA2Or3, findings<kFonts, &Fonts::font_file_subtype>()},
    {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", kPdfA1Rules, findings<kFonts, &Fonts::cid_system_info_pdfa1>()},
    {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", kPdfA2Or3, findings<kFonts, &Fonts::cid_system_info>()},
    {"PDFA1B-CIDTOGIDMAP-001", kPdfA1Rules, findings<kFonts, &Fonts::cid_to_gid_map_pdfa1>()},
    {"PDFA1B-CIDTOGIDMAP-001", kPdfA2Or3, findings<kFonts, &Fonts::cid_to_gid_map>()},
    {"PDFA1B-CMAP-EMBEDDING-001", kPdfA2Or3, findings<kFonts, &Fonts::cmap_embedding>()},
    {"PDFA1B-CMAP-WMODE-001", kAll, findings<kFonts, &Fonts::cmap_wmode>()},
    {"PDFA1B-CMAP-CID-RANGE-001", kAll, findings<kFonts, &Fonts::cmap_cid_range>()},
    {"PDFA1B-CMAP-REFERENCE-001", kPdfA2Or3, findings<kFonts, &Fonts::cmap_reference>()},
    {"PDFA1B-CMAP-MAX-CID-001", kAll, findings<kFonts, &Fonts::cmap_max_cid>()},
    // Missing /CharSet findings are all made before the rendered-glyph ones.
    {"PDFA1B-TYPE1-SUBSET-CHARSET-001", kPdfA1Rules,
     then(findings<kFonts, &Fonts::type1_subset_without_charset>(), findings<kFonts, &Fonts::type1_subset_charset>())},
    {"PDFA1B-TYPE1-SUBSET-CHARSET-001", kPdfA2Or3, findings<kFonts, &Fonts::type1_subset_charset>()},
    {"PDFA1B-CID-SUBSET-CIDSET-001", kAll, findings<kFonts, &Fonts::cid_subset_cidset>()},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kPdfA1Rules, findings<kFonts, &Fonts::truetype_nonsymbolic_encoding_pdfa1>()},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kPdfA2Or3, findings<kFonts, &Fonts::truetype_nonsymbolic_encoding>()},
    {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", kAll, findings<kFonts, &Fonts::truetype_symbolic_encoding>()},
    {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", kPdfA1Rules, findings<kFonts, &Fonts::truetype_symbolic_cmap_pdfa1>()},
    {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", kPdfA2Or3, findings<kFonts, &Fonts::truetype_symbolic_cmap>()},
    {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", kAll, findings<kFonts, &Fonts::truetype_glyph_presence>()},
    {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", kAll, findings<kFonts, &Fonts::type1_glyph_presence>()},
    {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", kAll, findings<kFonts, &Fonts::glyph_width>()},
    {"PDFA1B-GRAPHICS-STATE-NESTING-001", kAll, findings<kContent, &content::ContentExecutionSummary::graphics_state_nesting>()},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", kPdfA2Or3, findings<kFonts, &Fonts::truetype_nonsymbolic_cmap>()},
    {"PDFA1B-CID-SUBSET-CIDSET-001", kPdfA1Rules, findings<kFonts, &Fonts::cid_subset_without_cidset>()},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", kPdfA1Rules, findings<kFonts, &Fonts::truetype_nonsymbolic_cmap>()},
    {"PDFA1B-CMAP-EMBEDDING-001", kPdfA1Rules, findings<kFonts, &Fonts::cmap_embedding_pdfa1>()},
};

void report_unembedded(const std::vector<RuleFailure>& fonts, std::string_view message, const RowOutput& output) {
    // No failure when the list is empty, that is, when no unembedded font was found.
    if (fonts.empty()) return;
    // joined_failure collapses all entries into one object id and one text, and that text follows
    // the fixed prefix.
    auto [object_id, text] = rules::report::joined_failure(fonts);
    output.add(std::string(message) + text, object_id);
}

// A builder rather than a findings reader, so the prefix comes from the row and the joined text
// from report_unembedded.
constexpr RuleRow<std::vector<RuleFailure>> kFontEmbeddingRow = {
    "PDFA1B-FONT-EMBEDDING-001", kAll,
    Built<std::vector<RuleFailure>>{report_unembedded, "font program is not embedded for "}};

}  // namespace

// Several identifiers have one row for PDF/A-1 and another for PDF/A-2/3, each with its own list.
// Under PDF/A-1 the Type 1 CharSet rule joins the missing-CharSet and wrong-CharSet lists into one
// failure. The non-symbolic TrueType cmap list is reported under the encoding identifier there,
// whereas PDF/A-2/3 gives it its own cmap identifier.
void validate_font_dictionaries(ValidationProfile profile, const FontSummary& fonts,
                                const content::ContentExecutionSummary& content, std::vector<ValidationFailure>& out) {
    // The nesting row sits between the glyph-width and non-symbolic cmap rows, so its failure
    // comes at that point in out.
    report_rows<kFontDictionaryRows>(FontInputs{&fonts, &content}, profile, out);
}

// Takes no profile: the row is in kAll, which kEveryProfile passes.
void validate_font_embedding(const std::vector<RuleFailure>& unembedded_fonts, std::vector<ValidationFailure>& out) {
    report_rows<kFontEmbeddingRow>(unembedded_fonts, kEveryProfile, out);
}

}  // namespace tessora::rules::font_rules
