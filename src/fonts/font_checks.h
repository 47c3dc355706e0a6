// The checks of one recorded font. Each reads the font's model and the
// inspection's shared resources and adds to the findings; the driver
// (font_embedding.cpp) runs them, the first-sight ones as each font is
// recorded by its kind, and each later pass over the fonts of the kinds it
// reads, in key order.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/ids.h"
#include "fonts/font_embedding.h"
#include "fonts/font_model.h"
#include "fonts/font_resources.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

namespace tessora::fonts {

// At a font's first sight, by kind.

// /Type, /BaseFont, the character range with /Widths, and the subtype of an
// embedded FontFile3 program (font_dictionaries.cpp).
Result<void, PdfError> inspect_font_dictionary(FontModel& font, FontResources& resources,
                                               FontEmbeddingSummary& findings, std::string_view subtype);
// The encoding and cmap rules of simple TrueType fonts (truetype_font.cpp).
Result<void, PdfError> inspect_truetype_font(FontModel& font, FontResources& resources,
                                             FontEmbeddingSummary& findings);
// A Type 1 subset's /CharSet against its program (type1_subset.cpp).
Result<void, PdfError> inspect_type1_subset_font(FontModel& font, FontResources& resources,
                                                 FontEmbeddingSummary& findings);
// The CIDFont checks of a Type 0 font: a subset descendant without /CIDSet,
// an embedded CIDFontType2 descendant without a usable /CIDToGIDMap. True
// when the latter was added to `cid_to_gid_map_pdfa1`, which keeps it only
// for a font used visibly (composite_font.cpp).
Result<bool, PdfError> inspect_composite_font(FontModel& font, FontResources& resources,
                                              FontEmbeddingSummary& findings);
// The /Encoding CMap rules of Type 0 fonts (type0_cmap_checks.cpp).
Result<void, PdfError> inspect_type0_encoding(FontModel& font, FontResources& resources,
                                              FontEmbeddingSummary& findings);

// Once every use is recorded, each over every font in key order.

// .notdef references of rendered bytes and CIDs, then of PDF/UA-1 text
// showing (notdef_glyphs.cpp).
Result<void, PdfError> inspect_rendered_notdef_glyphs(FontModel& font, FontResources& resources,
                                                      FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_pdfua_notdef_glyphs(FontModel& font, FontResources& resources,
                                                   FontEmbeddingSummary& findings);
// Glyph presence and widths: TrueType (truetype_glyphs.cpp), Type 1
// (type1_glyphs.cpp), Type 3 (type3_font.cpp), CFF (cff_glyphs.cpp), CIDFonts
// (cidfont_glyphs.cpp).
Result<void, PdfError> inspect_rendered_truetype_glyphs(FontModel& font, FontResources& resources,
                                                        FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_rendered_type1_glyphs(FontModel& font, FontResources& resources,
                                                     FontEmbeddingSummary& findings);
// Type 3 fonts that rendered some byte; visibility and embedding play no part.
Result<void, PdfError> inspect_rendered_type3_glyphs(FontModel& font, FontResources& resources,
                                                     FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_rendered_cff_type1_glyphs(FontModel& font, FontResources& resources,
                                                         FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_rendered_cidfont_glyphs(FontModel& font, FontResources& resources,
                                                       FontEmbeddingSummary& findings);
// The CIDFontType0C checks of a Type 0 font's rendered CIDs (distinct,
// ascending), read through its descendant `cid_font`.
Result<void, PdfError> inspect_rendered_cff_cidfont_glyphs(const FontModel& font, FontResources& resources,
                                                           FontEmbeddingSummary& findings, FontModel& cid_font,
                                                           std::span<const uint16_t> cids);
// Unicode mappings of rendered text (unicode_mappings.cpp), reserved values
// of the CMaps that check did not read, and private-use text
// (unicode_values.cpp).
Result<void, PdfError> inspect_rendered_unicode_mappings(FontModel& font, FontResources& resources,
                                                         FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_unicode_values(FontModel& font, FontResources& resources,
                                              FontEmbeddingSummary& findings);

// Text that content kept outside every /ActualText (of marked content, or
// of a structure element covering it) mapped to a Private Use Area.
Result<void, PdfError> inspect_unicode_pua_actual_text(FontModel& font, FontResources& resources,
                                                       FontEmbeddingSummary& findings);
// Type 1 subset character sets (type1_subset.cpp) and CIDFont subset sets
// (cid_subset_sets.cpp).
Result<void, PdfError> inspect_rendered_type1_subset_charsets(FontModel& font, FontResources& resources,
                                                              FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_rendered_cid_subset_sets(FontModel& font, FontResources& resources,
                                                        FontEmbeddingSummary& findings);
Result<void, PdfError> inspect_cid_subset_sets_pdfua1(FontModel& font, FontResources& resources,
                                                      FontEmbeddingSummary& findings);

}  // namespace tessora::fonts
