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

// Every finding list of the font inspection once: the summary's members and
// `kFontSummaryLists`, which names each for code that walks them all, follow
// from it. Only PDF/A-1 demands a /CharSet of every Type 1 subset
// (type1_subset_without_charset); later parts judge one only when present.
#define TESSORA_FONT_SUMMARY_LISTS(X)                                                                                \
    X(unembedded_fonts) X(font_type) X(font_subtype) X(base_font) X(first_char) X(last_char) X(widths)               \
    X(font_file_subtype_pdfa1) X(font_file_subtype) X(cid_system_info_pdfa1) X(cid_system_info)                      \
    X(cid_system_info_pdfua1) X(cid_to_gid_map_pdfa1) X(cid_to_gid_map) X(cmap_embedding) X(cmap_embedding_pdfa1)    \
    X(cmap_wmode) X(cmap_cid_range) X(cmap_reference) X(cmap_max_cid) X(type1_subset_charset)                        \
    X(type1_subset_without_charset) X(type1_charset_pdfua1) X(cid_subset_cidset) X(cid_subset_cidset_pdfua1)         \
    X(cid_subset_without_cidset) X(truetype_nonsymbolic_encoding_pdfa1) X(truetype_nonsymbolic_encoding)             \
    X(truetype_nonsymbolic_encoding_pdfua1) X(truetype_nonsymbolic_cmap) X(truetype_symbolic_encoding)               \
    X(truetype_symbolic_cmap_pdfa1) X(truetype_symbolic_cmap) X(unicode_mapping) X(unicode_mapping_type3_exempt)     \
    X(unicode_value) X(unicode_value_pdfua1) X(unicode_pua_actual_text) X(notdef_glyph) X(notdef_glyph_pdfua1)       \
    X(truetype_glyph_presence) X(type1_glyph_presence) X(glyph_width)

struct FontSummary {
    TESSORA_FINDING_LIST_MEMBERS(TESSORA_FONT_SUMMARY_LISTS)

    friend bool operator==(const FontSummary&, const FontSummary&) = default;
};

TESSORA_FINDING_LIST_TABLE(FontSummary, kFontSummaryLists, TESSORA_FONT_SUMMARY_LISTS)

// With `cmap_check_only` set only `cmap_max_cid` (the scan of every embedded
// CMap stream) is filled.
Result<FontSummary, PdfError> inspect(const InspectionContext& context,
                                      const content::ContentExecutionSummary& content,
                                      bool cmap_check_only);

}  // namespace tessora::fonts
