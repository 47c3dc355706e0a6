/*
 * Builds small CFF font programs, embeds them as /FontFile3 streams under simple and Type 0 fonts,
 * and checks what inspect_fonts reports for the bytes or CIDs that a use shows. Each test builds a
 * fresh pdf::Document in the same order: program stream 20, descriptor 7, then the font
 * dictionaries, with finish_document called before inspection. The findings cover glyphs the
 * program lacks, program widths that differ from /Widths or /W by more than one unit, .notdef use,
 * and a subset's /CIDSet. Expected messages are compared as whole lists, so an extra or reordered
 * finding fails a case.
 */
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "support/cff_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using namespace test_support;
using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::font_messages;
using test_fonts::inspect_fonts;
using test_fonts::messages;

// A name-keyed program: .notdef (width 300), A (500) and B (502).
std::string type1c_program() {
    CffSpec spec;
    // The glyph order is .notdef, A, B. A charstring with no width operand takes the Private DICT
    // default of 300. One with an operand adds it to the nominal 500, so 0 gives A 500 and 2 gives
    // B 502.
    spec.charstrings = {op(14), small(0) + op(14), small(2) + op(14)};
    spec.charset = charset_format0({34, 35});  // A B
    spec.private_dict = int5(300) + op(20) + int5(500) + op(21);
    return build_cff(spec);
}

TEST(CffGlyphs, Type1CGlyphsByRenderedByte) {
    struct Case {
        const char* name;
        std::string encoding;
        std::string shown;
        std::vector<std::string> presence;
        std::vector<std::string> widths;
        // This is 1 when the shown byte maps to .notdef, and the summary then holds twice that
        // many entries.
        size_t notdef;
    };
    // Byte 67 (C) has a /Widths entry of 0 but no glyph, so only presence is reported.
    // /Differences [66 /A] sends byte 66 to A, whose 500 matches. Byte 32 lies below /FirstChar
    // 65, so nothing is compared even though it names B.
    const Case cases[] = {
        {"a glyph whose width agrees", "", "AAA", {}, {}, 0},
        {"a width two units off", "", "B", {},
         {"has rendered byte 66 width 502.000 in its embedded Type1C program but 500.000 in /Widths"}, 0},
        {"a glyph the program lacks", "", "C", {"has no embedded Type1C glyph for rendered byte 67"}, {}, 0},
        {"a byte without a name: the program's own encoding", "/Encoding << /Differences [66 /A] >>", "B", {}, {}, 0},
        {"a byte named .notdef: width still compared", "/Encoding << /Differences [65 /.notdef] >>", "A", {},
         {"has rendered byte 65 width 300.000 in its embedded Type1C program but 500.000 in /Widths"}, 1},
        {"below /FirstChar: no width", "/Encoding << /Differences [32 /B] >>", " ", {}, {}, 0},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< /Subtype /Type1C >>", type1c_program());
        add_text_object(doc, 7, "<< /Type /FontDescriptor /FontFile3 20 0 R >>");
        add_text_object(doc, 5, "<< /Type /Font /Subtype /Type1 /BaseFont /F /FirstChar 65 /LastChar 67 "
                                "/Widths [500 500 0] /FontDescriptor 7 0 R " + c.encoding + " >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, c.shown)});
        // ASSERT ends the case when inspection fails, since the checks below dereference summary.
        ASSERT_TRUE(summary) << c.name;
        // Missing glyphs of this simple font are read from type1_glyph_presence, and font_messages
        // builds the expected list for font object 5 0.
        EXPECT_EQ(messages(summary->type1_glyph_presence), font_messages("font object 5 0", c.presence)) << c.name;
        EXPECT_EQ(messages(summary->glyph_width), font_messages("font object 5 0", c.widths)) << c.name;
        // The .notdef pass of rendered bytes finds a .notdef name as well.
        EXPECT_EQ(summary->notdef_glyph.size(), 2 * c.notdef) << c.name;
    }
}

// A CID-keyed program: glyphs 1 and 2 both carry CID 7 (widths 500 and 460),
// glyph 3 carries CID 9 (410).
std::string cid_program() {
    CffSpec spec;
    spec.cid = true;
    // Widths come from the single FD's Private DICT: 100, 60 and 10 added to the nominal 400 give
    // 500, 460 and 410, and the .notdef charstring takes the default.
    spec.charstrings = {op(14), small(100) + op(14), small(60) + op(14), small(10) + op(14)};
    // Glyphs 1 and 2 share CID 7, so one CID names two glyphs and the lowest glyph index decides
    // its width.
    spec.charset = charset_format0({7, 7, 9});
    spec.fd_select = bytes({3, 0, 1, 0, 0, 0, 0, 4});
    spec.fd_private_dicts = {int5(250) + op(20) + int5(400) + op(21)};
    return build_cff(spec);
}

// The descendant's /W gives CIDs 1, 2 and 7 a width of 500 and CID 9 a width of 300. Identity-H
// turns each two-byte code into its CID.
TEST(CffGlyphs, CidFontType0CGlyphsByRenderedCid) {
    struct Case {
        const char* name;
        std::string program;
        std::string shown;  // Identity-H codes
        std::vector<std::string> presence;
        std::vector<std::string> widths;
        size_t notdef;  // this pass's entries
    };
    // These are two-byte big-endian codes, and the explicit length keeps the leading zero byte.
    const std::string cid7("\0\7", 2), cid8("\0\x08", 2), cid9("\0\x09", 2), cid0("\0\0", 2);
    const std::string cid1("\0\1", 2), cid2("\0\2", 2), cid3("\0\3", 2);
    // CID 7's lowest glyph is 1 (500), which matches /W even though glyph 2 has 460. CID 9's 410
    // differs from 300, and CID 8 is absent from the charset. With the name-keyed program, CID 2
    // is B at 502 against /W's 500, and CID 3 equals the glyph count of 3, so it has no glyph.
    const Case cases[] = {
        {"the lowest glyph of a CID gives its width", cid_program(), cid7 + cid7, {}, {}, 0},
        {"a width off", cid_program(), cid9,
         {}, {"has rendered CID 9 width 410.000 in its embedded CIDFontType0C program but 300.000 in /W or /DW"}, 0},
        {"a CID the program lacks", cid_program(), cid8, {"has no embedded CIDFontType0C glyph for rendered CID 8"},
         {}, 0},
        {"CID 0 is only .notdef", cid_program(), cid0, {}, {}, 1},
        // Without CIDFont operators CIDs are glyph indexes: CID 1 is A (500), CID 2
        // is B (502), and CID 3 lies at the glyph count.
        {"a name-keyed program: CIDs below the glyph count", type1c_program(), cid1 + cid2 + cid0, {},
         {"has rendered CID 2 width 502.000 in its embedded CIDFontType0C program but 500.000 in /W or /DW"}, 1},
        {"a name-keyed program: a CID at the glyph count", type1c_program(), cid3 + cid1,
         {"has no embedded CIDFontType0C glyph for rendered CID 3"}, {}, 0},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< /Subtype /CIDFontType0C >>", c.program);
        add_text_object(doc, 7, "<< /Type /FontDescriptor /FontFile3 20 0 R >>");
        add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor 7 0 R "
                                "/W [1 [500 500] 7 [500] 9 9 300] >>");
        add_text_object(doc, 5,
            "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, c.shown)});
        ASSERT_TRUE(summary) << c.name;
        // Missing-glyph findings for this CIDFontType0 are read from truetype_glyph_presence, not
        // from type1_glyph_presence.
        EXPECT_EQ(messages(summary->truetype_glyph_presence), font_messages("font object 5 0", c.presence)) << c.name;
        EXPECT_EQ(messages(summary->glyph_width), font_messages("font object 5 0", c.widths)) << c.name;
        // The .notdef pass of rendered CIDs finds CID 0 as well.
        EXPECT_EQ(summary->notdef_glyph.size(), 2 * c.notdef) << c.name;
    }
}

TEST(CffGlyphs, AType1CWidthOneUnitOffPasses) {
    // 204 × 0.001 × 1000 would be 204.00000000000003, more than one unit from 203.
    CffSpec spec;
    // The program's width is 200 + 4 = 204 glyph units.
    spec.charstrings = {op(14), small(4) + op(14)};
    spec.charset = charset_format0({34});  // A
    spec.private_dict = int5(200) + op(21);
    // top_extra carries real-number operands in the top DICT, and the width must still come out at
    // 204.000, as the expected message shows.
    spec.top_extra = bytes({0x1E, 0xA0, 0x01, 0xFF}) + small(0) + small(0) + bytes({0x1E, 0xA0, 0x01, 0xFF}) +
                     small(0) + small(0) + op(1207);
    // 203 and 205 each lie one unit from 204 and pass. 202 lies two units away and is the only one
    // reported.
    for (const auto& [declared, fails] : {std::pair{"203", false}, {"205", false}, {"202", true}}) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< /Subtype /Type1C >>", build_cff(spec));
        add_text_object(doc, 7, "<< /Type /FontDescriptor /FontFile3 20 0 R >>");
        add_text_object(doc, 5, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /F /FirstChar 65 /LastChar 65 "
                                            "/Widths [") + declared + "] /FontDescriptor 7 0 R >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, "A")});
        ASSERT_TRUE(summary) << declared;
        const std::vector<std::string> expected = {
            "has rendered byte 65 width 204.000 in its embedded Type1C program but 202.000 in /Widths"};
        EXPECT_EQ(messages(summary->glyph_width),
                  font_messages("font object 5 0", fails ? expected : std::vector<std::string>{}))
            << declared;
    }
}

TEST(CffGlyphs, ACidWidthSetInASubroutineIsFoundThere) {
    // Glyph 1 (CID 7) is "-107 callgsubr", the subroutine "60 50 hmoveto ... endchar":
    // width 400 + 60. Glyph 2 (CID 9) calls a subroutine that returns before any width:
    // not compared. A width read from the call's operand would be 400 - 107.
    CffSpec spec;
    spec.cid = true;
    // With a global subroutine list this short, the callgsubr bias maps -107 to the first
    // subroutine and -106 to the second.
    spec.global_subrs = {small(60) + small(50) + op(22) + small(10) + op(6) + op(14), small(1) + op(11)};
    // Each glyph charstring holds only an operand and callgsubr, so a width can be found only
    // inside the called subroutine.
    spec.charstrings = {op(14), small(-107) + op(29), small(-106) + op(29)};
    spec.charset = charset_format0({7, 9});
    spec.fd_select = bytes({3, 0, 1, 0, 0, 0, 0, 3});
    spec.fd_private_dicts = {int5(250) + op(20) + int5(400) + op(21)};
    // /W gives CID 7 either 460 or 293, where 293 is the value that reading the call's operand
    // would give. The finding still reports 460, and CID 9's 1000 is never compared.
    for (const auto& [widths, findings] :
         {std::pair{"[7 [460] 9 [1000]]", std::vector<std::string>{}},
          {"[7 [293] 9 [1000]]",
           {"has rendered CID 7 width 460.000 in its embedded CIDFontType0C program but 293.000 in /W or /DW"}}}) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< /Subtype /CIDFontType0C >>", build_cff(spec));
        add_text_object(doc, 7, "<< /Type /FontDescriptor /FontFile3 20 0 R >>");
        add_text_object(doc, 6, std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor 7 0 R "
                                            "/W ") + widths + " >>");
        add_text_object(doc, 5,
            "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, std::string("\0\7\0\x09", 4))});
        ASSERT_TRUE(summary) << widths;
        // Both CIDs have glyphs, so no presence finding arises.
        EXPECT_TRUE(summary->truetype_glyph_presence.empty()) << widths;
        EXPECT_EQ(messages(summary->glyph_width), font_messages("font object 5 0", findings)) << widths;
    }
}

TEST(CffGlyphs, ANameKeyedCidFontType0CSubsetFlagsItsGlyphIndexes) {
    // Glyphs 1 and 2 are CIDs 1 and 2, which the PDF/UA-1 /CIDSet must flag.
    for (const auto& [cid_set, complete] : {std::pair{std::string("\x60"), true}, {std::string("\x40"), false}}) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< /Subtype /CIDFontType0C >>", type1c_program());
        add_text_stream(doc, 21, "<< >>", cid_set);
        add_text_object(doc, 7, "<< /Type /FontDescriptor /FontFile3 20 0 R /CIDSet 21 0 R >>");
        // The ABCDEF+ prefix marks the font as a subset, which is what brings its /CIDSet under
        // check.
        add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+F /FontDescriptor 7 0 R >>");
        add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+F /Encoding /Identity-H "
                                "/DescendantFonts [6 0 R] >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, std::string("\0\1", 2))});
        ASSERT_TRUE(summary);
        // An incomplete /CIDSet is reported only in the PDF/UA-1 list, and the general /CIDSet
        // list stays empty either way.
        EXPECT_EQ(summary->cid_subset_cidset_pdfua1.size(), complete ? 0u : 1u) << complete;
        EXPECT_TRUE(summary->cid_subset_cidset.empty());
    }
}

}  // namespace
}  // namespace tessora::fonts
