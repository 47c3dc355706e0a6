// Font inspection: every font that content used, checked once, plus the scan
// of every embedded CMap stream of the document.
#pragma once

#include "content/summary.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/document.h"

#include <vector>

namespace tessora::fonts {

// Each member holds the failures of one rule, and each failure names a font's object id and
// subject.
struct FontSummary {
    // Set after every pass from the recorded fonts, in their key order: fonts used visibly whose
    // kind is in kKindsWithProgram but that hold no valid program.
    std::vector<RuleFailure> unembedded_fonts;
    std::vector<RuleFailure> font_type;
    std::vector<RuleFailure> font_subtype;
    // inspect_font_dictionary never adds a Type 3 font here.
    std::vector<RuleFailure> base_font;
    std::vector<RuleFailure> first_char;
    std::vector<RuleFailure> last_char;
    // Filled only for kinds with a character range; it also gets a failure whenever /FirstChar or
    // /LastChar is missing.
    std::vector<RuleFailure> widths;
    // Gets every unsupported embedded subtype, OpenType included; font_file_subtype gets the same
    // failure except for OpenType.
    std::vector<RuleFailure> font_file_subtype_pdfa1;
    std::vector<RuleFailure> font_file_subtype;
    std::vector<RuleFailure> cid_system_info_pdfa1;
    std::vector<RuleFailure> cid_system_info;
    std::vector<RuleFailure> cid_system_info_pdfua1;
    std::vector<RuleFailure> cid_to_gid_map_pdfa1;
    std::vector<RuleFailure> cid_to_gid_map;
    std::vector<RuleFailure> cmap_embedding;
    std::vector<RuleFailure> cmap_embedding_pdfa1;
    std::vector<RuleFailure> cmap_wmode;
    std::vector<RuleFailure> cmap_cid_range;
    std::vector<RuleFailure> cmap_reference;
    // Assigned last in inspect from the CMap scan, so it replaces anything written to it earlier.
    std::vector<RuleFailure> cmap_max_cid;
    std::vector<RuleFailure> type1_subset_charset;
    // Only PDF/A-1 demands a /CharSet of every Type 1 subset; later parts
    // judge one only when it is present.
    std::vector<RuleFailure> type1_subset_without_charset;
    std::vector<RuleFailure> type1_charset_pdfua1;
    std::vector<RuleFailure> cid_subset_cidset;
    std::vector<RuleFailure> cid_subset_cidset_pdfua1;
    std::vector<RuleFailure> cid_subset_without_cidset;
    std::vector<RuleFailure> truetype_nonsymbolic_encoding_pdfa1;
    std::vector<RuleFailure> truetype_nonsymbolic_encoding;
    std::vector<RuleFailure> truetype_nonsymbolic_encoding_pdfua1;
    std::vector<RuleFailure> truetype_nonsymbolic_cmap;
    std::vector<RuleFailure> truetype_symbolic_encoding;
    std::vector<RuleFailure> truetype_symbolic_cmap_pdfa1;
    std::vector<RuleFailure> truetype_symbolic_cmap;
    std::vector<RuleFailure> unicode_mapping;
    std::vector<RuleFailure> unicode_mapping_type3_exempt;
    std::vector<RuleFailure> unicode_value;
    std::vector<RuleFailure> unicode_value_pdfua1;
    std::vector<RuleFailure> unicode_pua_actual_text;
    std::vector<RuleFailure> notdef_glyph;
    std::vector<RuleFailure> notdef_glyph_pdfua1;
    std::vector<RuleFailure> truetype_glyph_presence;
    std::vector<RuleFailure> type1_glyph_presence;
    std::vector<RuleFailure> glyph_width;

    // The defaulted comparison checks the lists element by element, so the same findings in
    // another order make two summaries unequal.
    friend bool operator==(const FontSummary&, const FontSummary&) = default;
};

// With `cmap_check_only` set only `cmap_max_cid` (the scan of every embedded
// CMap stream) is filled.
Result<FontSummary, PdfError> inspect(const InspectionContext& context,
                                      const content::ContentExecutionSummary& content,
                                      bool cmap_check_only);

}  // namespace tessora::fonts
