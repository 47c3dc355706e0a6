/*
 * Checks the CIDFontType2 glyph passes of the font inspection: whether each rendered CID reaches a
 * glyph of the embedded TrueType program, whether that glyph's advance agrees with the CID widths,
 * and whether a subset's /CIDSet covers its CIDs. Each case fills a CidFont, cid_document turns it
 * into a Type 0 font 5 over descendant 6, descriptor 7, program 20 and table stream 21, and
 * inspect_fonts runs one use of font 5 with the case's shown bytes. Findings are compared list by
 * list, labelled with the Type 0 parent "font object 5 0".
 */
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "support/truetype_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::font_messages;
using test_fonts::inspect_fonts;
using test_fonts::messages;

// Two-byte Identity-H codes of the CIDs.
std::string shown_cids(std::initializer_list<uint16_t> cids) {
    std::string bytes;
    for (uint16_t cid : cids) {
        // High byte first, so CID 258 becomes the bytes 0x01 0x02, the order in which Identity-H
        // reads two-byte codes.
        bytes.push_back(char(cid >> 8));
        bytes.push_back(char(cid & 0xFF));
    }
    return bytes;
}

// The defaults give a six-glyph program whose advances, at 1000 units per em, read directly as
// widths, so glyph 5 is 600 wide.
struct CidFont {
    std::string descendant_entries;  // besides /Subtype, /BaseFont and /FontDescriptor
    std::string base_font = "F";
    std::string descriptor_entries = "/FontFile2 20 0 R";
    uint16_t glyph_count = 6;
    // May be shorter than glyph_count: with {1025} and six glyphs, glyph 5 still reads as 1025 in
    // the width cases below.
    std::vector<uint16_t> advances = {1000, 500, 500, 500, 500, 600};
    uint16_t units_per_em = 1000;
    // Left empty unless a case sets it; stream 21 is written anyway, so /FontFile2 21 0 R names an
    // empty program that does not parse.
    std::string table;  // stream 21, for /CIDToGIDMap or /CIDSet
};

// Positional form of CidFont with the same defaults, so a case spells out only the leading fields
// it changes.
CidFont cid_font(std::string entries, std::string base_font = "F", std::string descriptor = "/FontFile2 20 0 R",
                 uint16_t glyph_count = 6, std::vector<uint16_t> advances = {1000, 500, 500, 500, 500, 600},
                 uint16_t units_per_em = 1000, std::string table = {}) {
    return CidFont{std::move(entries), std::move(base_font), std::move(descriptor), glyph_count, std::move(advances),
                   units_per_em, std::move(table)};
}

// Type 0 font 5 over CIDFontType2 6 with descriptor 7 and program 20.
pdf::Document cid_document(const CidFont& font) {
    pdf::Document doc;
    add_text_stream(doc, 20, "<< >>",
                    test_support::truetype_face({}, font.glyph_count, font.advances, font.units_per_em));
    // Always written, even when empty, so any /CIDToGIDMap 21 0 R or /CIDSet 21 0 R resolves.
    add_text_stream(doc, 21, "<< >>", font.table);
    // Identity-H makes each two-byte shown code the CID itself.
    add_text_object(doc, 5,
        "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + font.base_font +
                                " /FontDescriptor 7 0 R " + font.descendant_entries + " >>");
    add_text_object(doc, 7, "<< /Type /FontDescriptor " + font.descriptor_entries + " >>");
    // Finishes the document; a caller that adds objects afterwards must finish it again.
    test_support::finish_document(doc);
    return doc;
}

TEST(CidFontGlyphs, PresenceNotdefAndWidthsOfCidFontType2) {
    struct Case {
        const char* name;
        CidFont font;
        std::string shown;
        size_t notdef;  // entries of this pass (the .notdef pass of rendered CIDs adds one for CID 0)
        std::vector<std::string> presence;
        std::vector<std::string> widths;
    };
    // Widths are advance × 1000 / units_per_em: at 2048 units, advance 1025 gives 500.488, within
    // one unit of /W 500 but 1.488 from 499, so only the latter is reported. The 8-byte table
    // covers CIDs 0 to 3 at two bytes each and sends CID 3 to glyph 0; the 2-byte table stops at
    // CID 0, so CID 9 gets no entry and no finding. Without /DW or a /W entry, and after a
    // malformed /W entry, no width finding appears, though /DW 1 differs from glyph 5's advance of
    // 600.
    const Case cases[] = {
        {"Identity: CID 0, a width, a missing glyph", cid_font("/CIDToGIDMap /Identity /W [5 [700]]"),
         shown_cids({0, 5, 5, 7}), 1, {"has no embedded CIDFontType2 glyph for rendered CID 7"},
         {"has rendered CID 5 width 600.000 in its embedded CIDFontType2 program but 700.000 in /DW"}},
        {"a table mapping CID 3 to glyph 0 still checks glyph 0's width",
         cid_font("/CIDToGIDMap 21 0 R /DW 900", "F", "/FontFile2 20 0 R", 6, {1000, 500}, 1000, std::string(8, '\0')),
         shown_cids({3}), 1, {},
             {"has rendered CID 3 width 1000.000 in its embedded CIDFontType2 program but 900.000 in /DW"}},
        {"a table too short for the CID", cid_font("/CIDToGIDMap 21 0 R /DW 1", "F", "/FontFile2 20 0 R", 6, {1000},
         1000, std::string("\0\1", 2)),
         shown_cids({9}), 0, {}, {}},
        {"within one unit", cid_font("/CIDToGIDMap /Identity /W [5 5 500]", "F", "/FontFile2 20 0 R", 6, {1025}, 2048),
         shown_cids({5}), 0, {}, {}},
        {"more than one unit apart", cid_font("/CIDToGIDMap /Identity /W [5 5 499]", "F", "/FontFile2 20 0 R", 6,
         {1025}, 2048),
         shown_cids({5}), 0, {},
             {"has rendered CID 5 width 500.488 in its embedded CIDFontType2 program but 499.000 in /DW"}},
        {"no /DW and outside /W", cid_font("/CIDToGIDMap /Identity /W [1 1 5]"), shown_cids({5}), 0, {}, {}},
        {"/W read no further than a bad entry", cid_font("/CIDToGIDMap /Identity /W [1 [5] 2.5] /DW 1"),
         shown_cids({5}), 0, {}, {}},
        {"no /CIDToGIDMap: nothing from this pass", cid_font("/DW 1"), shown_cids({0, 5, 9}), 0, {}, {}},
        {"a program that does not parse", cid_font("/CIDToGIDMap /Identity /DW 1", "F", "/FontFile2 21 0 R"),
         shown_cids({5}), 0,
         {}, {}},
    };
    for (const auto& c : cases) {
        const pdf::Document doc = cid_document(c.font);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, c.shown)});
        ASSERT_TRUE(summary) << c.name;
        // Only the first shown code is tested: both cases that show CID 0 show it first, and its
        // .notdef entry comes on top of the case's own count.
        const bool renders_cid_0 = c.shown.size() >= 2 && c.shown[0] == 0 && c.shown[1] == 0;
        EXPECT_EQ(summary->notdef_glyph.size(), c.notdef + (renders_cid_0 ? 1 : 0)) << c.name;
        EXPECT_EQ(messages(summary->truetype_glyph_presence), font_messages("font object 5 0", c.presence)) << c.name;
        EXPECT_EQ(messages(summary->glyph_width), font_messages("font object 5 0", c.widths)) << c.name;
    }
}

// Render mode 3 is invisible text; a mode-3 use whose bytes are shown still counts as visible, as
// the "first used invisibly, then visibly" case expects.
TEST(CidFontGlyphs, CidSetsOfSubsets) {
    struct Case {
        const char* name;
        CidFont font;
        std::string shown;
        int64_t render_mode;
        bool rendered_absent;  // `cid_subset_cidset`
        bool program_absent;   // `cid_subset_cidset_pdfua1`
    };
    // The six-letter prefix and "+" mark the font as a subset; the "not a subset" case shows that
    // only subsets are checked.
    const std::string subset = "ABCDEF+F";
    const std::string with_cid_set = "/FontFile2 20 0 R /CIDSet 21 0 R";
    // Under /Identity the program's CIDs follow from glyph_count, so the same one-byte CIDSet,
    // which covers CIDs 0 to 7, passes the program check with two glyphs and fails it with six;
    // CID 9 lies past that byte.
    const Case cases[] = {
        {"CID 9 beyond the bit string", cid_font("/CIDToGIDMap /Identity", subset, with_cid_set, 2, {500}, 1000,
         "\x40"),
         shown_cids({1, 9}), 0, true, false},
        {"CID 0 needs no bit", cid_font("/CIDToGIDMap /Identity", subset, with_cid_set, 2, {500}, 1000, "\x40"),
         shown_cids({0}), 0,
         false, false},
        {"not a subset: no check", cid_font("/CIDToGIDMap /Identity", "F", with_cid_set, 6, {500}, 1000, "\x40"),
         shown_cids({1, 9}), 0, false, false},
        {"used invisibly only: only the program check", cid_font("/CIDToGIDMap /Identity", subset, with_cid_set, 6,
         {500}, 1000, "\x40"),
         "", 3, false, true},
        {"first used invisibly, then visibly", cid_font("/CIDToGIDMap /Identity", subset, with_cid_set, 6,
         {500}, 1000, "\x40"),
         shown_cids({1, 9}), 3, true, true},
        {"every program CID flagged", cid_font("/CIDToGIDMap /Identity", subset, with_cid_set, 4, {500}, 1000, "\x70"),
         shown_cids({1}), 0, false, false},
        {"program CID 3 unflagged", cid_font("/CIDToGIDMap /Identity", subset, with_cid_set, 4, {500}, 1000, "\x60"),
         shown_cids({2}), 0, false, true},
        {"a table names the program CIDs",
         cid_font("/CIDToGIDMap 22 0 R", subset, with_cid_set, 4, {500}, 1000, "\x50"), shown_cids({1}), 0, false,
             false},
    };
    for (const auto& c : cases) {
        // Not const: stream 22 is added after cid_document has already finished the document,
        // hence the second finish_document.
        pdf::Document doc = cid_document(c.font);
        // CIDs 1 and 3 reach glyphs 3 and 1; CID 2 glyph 0 and CID 4 glyph 9 are no program glyphs.
        add_text_stream(doc, 22, "<< >>", std::string("\0\0\0\3\0\0\0\1\0\x09", 10));
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, c.render_mode, c.shown)});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->cid_subset_cidset.size(), c.rendered_absent ? 1u : 0u) << c.name;
        EXPECT_EQ(summary->cid_subset_cidset_pdfua1.size(), c.program_absent ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace tessora::fonts
