// The checks of one recorded font. Each reads the font's model and the
// inspection's shared resources and adds to the findings. `kFontChecks`
// states each once with the kinds it reads and when it runs: the first-sight
// ones as each font is recorded (font_recorder.cpp), each later one as a pass
// over the fonts of its kinds, in key order (font_inspection.cpp).
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "fonts/font_inspection.h"
#include "fonts/font_model.h"
#include "fonts/font_resources.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessora::fonts {

// At a font's first sight, by kind.

// /Type, /BaseFont, the character range with /Widths, and the subtype of an
// embedded FontFile3 program (font_dictionary_checks.cpp).
Result<void, PdfError> inspect_font_dictionary(FontModel& font, FontResources& resources,
                                               FontSummary& findings);
// The encoding and cmap rules of simple TrueType fonts (truetype_font.cpp).
Result<void, PdfError> inspect_truetype_font(FontModel& font, FontResources& resources,
                                             FontSummary& findings);
// A Type 1 subset's /CharSet against its program (type1_subset.cpp).
Result<void, PdfError> inspect_type1_subset_font(FontModel& font, FontResources& resources,
                                                 FontSummary& findings);
// The CIDFont checks of a Type 0 font: a subset descendant without /CIDSet,
// an embedded CIDFontType2 descendant without a usable /CIDToGIDMap. The
// recorder keeps the latter's `cid_to_gid_map_pdfa1` entry only for a font
// used visibly (composite_font.cpp).
Result<void, PdfError> inspect_composite_font(FontModel& font, FontResources& resources,
                                              FontSummary& findings);
// The /Encoding CMap rules of Type 0 fonts (type0_cmap_checks.cpp).
Result<void, PdfError> inspect_type0_encoding(FontModel& font, FontResources& resources,
                                              FontSummary& findings);
// Whether a font that carries a program of its own holds a valid one, which
// the list of unembedded fonts reads (font_model.cpp).
Result<void, PdfError> record_program_embedding(FontModel& font, FontResources& resources,
                                                FontSummary& findings);

// Once every use is recorded, each over every font in key order.

// .notdef references of rendered bytes and CIDs, then of PDF/UA-1 text
// showing (notdef_glyphs.cpp).
Result<void, PdfError> inspect_rendered_notdef_glyphs(FontModel& font, FontResources& resources,
                                                      FontSummary& findings);
Result<void, PdfError> inspect_pdfua_notdef_glyphs(FontModel& font, FontResources& resources,
                                                   FontSummary& findings);
// Glyph presence and widths: TrueType (truetype_glyphs.cpp), Type 1
// (type1_glyphs.cpp), Type 3 (type3_font.cpp), CFF (cff_glyphs.cpp), CIDFonts
// (cidfont_glyphs.cpp).
Result<void, PdfError> inspect_rendered_truetype_glyphs(FontModel& font, FontResources& resources,
                                                        FontSummary& findings);
Result<void, PdfError> inspect_rendered_type1_glyphs(FontModel& font, FontResources& resources,
                                                     FontSummary& findings);
// Type 3 fonts that rendered some byte; visibility and embedding play no part.
Result<void, PdfError> inspect_rendered_type3_glyphs(FontModel& font, FontResources& resources,
                                                     FontSummary& findings);
Result<void, PdfError> inspect_rendered_cff_type1_glyphs(FontModel& font, FontResources& resources,
                                                         FontSummary& findings);
Result<void, PdfError> inspect_rendered_cidfont_glyphs(FontModel& font, FontResources& resources,
                                                       FontSummary& findings);
// The CIDFontType0C checks of a Type 0 font's rendered CIDs (distinct,
// ascending), read through its descendant `cid_font`.
Result<void, PdfError> inspect_rendered_cff_cidfont_glyphs(const FontModel& font, FontResources& resources,
                                                           FontSummary& findings, FontModel& cid_font,
                                                           std::span<const uint16_t> cids);
// Unicode mappings of rendered text (unicode_mappings.cpp), reserved values
// of the CMaps that check did not read, and private-use text
// (unicode_values.cpp).
Result<void, PdfError> inspect_rendered_unicode_mappings(FontModel& font, FontResources& resources,
                                                         FontSummary& findings);
Result<void, PdfError> inspect_unicode_values(FontModel& font, FontResources& resources,
                                              FontSummary& findings);
// The built-in encoding of the descriptor's /FontFile program, else of its
// Type1C /FontFile3 program: the name of the glyph that the CFF program's own
// encoding (Standard, Expert or its table) selects for each code; none without
// either.
Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    FontResources& resources, FontModel& font);

// Text that content kept outside every /ActualText (of marked content, or
// of a structure element covering it) mapped to a Private Use Area.
Result<void, PdfError> inspect_unicode_pua_actual_text(FontModel& font, FontResources& resources,
                                                       FontSummary& findings);
// Type 1 subset character sets (type1_subset.cpp) and CIDFont subset sets
// (cid_subset_sets.cpp).
Result<void, PdfError> inspect_rendered_type1_subset_charsets(FontModel& font, FontResources& resources,
                                                              FontSummary& findings);
Result<void, PdfError> inspect_rendered_cid_subset_sets(FontModel& font, FontResources& resources,
                                                        FontSummary& findings);
Result<void, PdfError> inspect_cid_subset_sets_pdfua1(FontModel& font, FontResources& resources,
                                                      FontSummary& findings);

// The kinds of font a check reads; the driver runs it for those alone.
class Kinds {
public:
    constexpr Kinds(std::initializer_list<FontKind> kinds) {
        for (const FontKind kind : kinds) bits_ |= bit(kind);
    }
    constexpr bool contains(FontKind kind) const { return (bits_ & bit(kind)) != 0; }

private:
    static constexpr uint16_t bit(FontKind kind) { return uint16_t(1u << unsigned(kind)); }
    uint16_t bits_ = 0;
};

inline constexpr Kinds kType1Kinds{FontKind::Type1, FontKind::MMType1};
inline constexpr Kinds kSimpleOrType0{FontKind::Type1, FontKind::MMType1, FontKind::TrueType, FontKind::Type3,
                                      FontKind::Type0};
// A CIDFont shown directly is read as a font of one-byte codes.
inline constexpr Kinds kEveryKind{FontKind::Type1,    FontKind::MMType1,      FontKind::TrueType,    FontKind::Type3,
                                  FontKind::Type0,    FontKind::CIDFontType0, FontKind::CIDFontType2};
// Type 3 and Type 0 fonts carry no program; a Type 0 font's descendant
// answers for it.
inline constexpr Kinds kKindsWithProgram{FontKind::Type1, FontKind::MMType1, FontKind::TrueType,
                                         FontKind::CIDFontType0, FontKind::CIDFontType2};

using FontCheck = Result<void, PdfError> (*)(FontModel&, FontResources&, FontSummary&);
using FindingList = std::vector<RuleFailure> FontSummary::*;

enum class CheckTime : uint8_t {
    // As the font is recorded, in the order content used the fonts: the
    // checks that read the dictionary alone.
    FirstSight,
    // Once every use is recorded, as a pass over every font of its kinds in
    // key order, before the next pass begins, so that the findings of each
    // list come in key order; some lists are put into failure order once a
    // pass is over.
    AfterRecording,
};

struct FontCheckEntry {
    FontCheck check;
    Kinds kinds;
    CheckTime when;
    std::array<FindingList, 2> then_sort{};
};

// Every font check, in the order it runs.
inline constexpr FontCheckEntry kFontChecks[] = {
    {inspect_font_dictionary, kEveryKind, CheckTime::FirstSight},
    // TrueType encodings and cmaps, Type 1 subset character sets, composite
    // fonts with their CMaps.
    {inspect_truetype_font, {FontKind::TrueType}, CheckTime::FirstSight},
    {inspect_type1_subset_font, kType1Kinds, CheckTime::FirstSight},
    {inspect_composite_font, {FontKind::Type0}, CheckTime::FirstSight},
    {inspect_type0_encoding, {FontKind::Type0}, CheckTime::FirstSight},
    {record_program_embedding, kKindsWithProgram, CheckTime::FirstSight},
    // .notdef references of rendered bytes and CIDs, then of PDF/UA-1 text showing.
    {inspect_rendered_notdef_glyphs, kSimpleOrType0, CheckTime::AfterRecording},
    {inspect_pdfua_notdef_glyphs, kSimpleOrType0, CheckTime::AfterRecording, {&FontSummary::cmap_cid_range}},
    // Glyph presence and widths.
    {inspect_rendered_truetype_glyphs, {FontKind::TrueType}, CheckTime::AfterRecording},
    {inspect_rendered_type1_glyphs, kType1Kinds, CheckTime::AfterRecording},
    {inspect_rendered_type3_glyphs,
     {FontKind::Type3},
     CheckTime::AfterRecording,
     {&FontSummary::notdef_glyph, &FontSummary::notdef_glyph_pdfua1}},
    {inspect_rendered_cff_type1_glyphs, kType1Kinds, CheckTime::AfterRecording},
    {inspect_rendered_cidfont_glyphs, {FontKind::Type0}, CheckTime::AfterRecording},
    // Unicode mappings and values, private-use text.
    {inspect_rendered_unicode_mappings, kEveryKind, CheckTime::AfterRecording},
    {inspect_unicode_values, kEveryKind, CheckTime::AfterRecording},
    {inspect_unicode_pua_actual_text, kEveryKind, CheckTime::AfterRecording},
    // Subset character sets.
    {inspect_rendered_type1_subset_charsets, kType1Kinds, CheckTime::AfterRecording},
    {inspect_rendered_cid_subset_sets, {FontKind::Type0}, CheckTime::AfterRecording},
    {inspect_cid_subset_sets_pdfua1, {FontKind::Type0}, CheckTime::AfterRecording},
};

}  // namespace tessora::fonts
