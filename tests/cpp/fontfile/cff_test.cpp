/*
 * Tests the CFF reader from the bottom up. The operand decoder, INDEX and DICT parsers, offset
 * extraction, FDSelect lookups and the charstring width scan are each checked on hand-built bytes.
 * Whole programs, made by build_cff from a CffSpec, are then read with read_cff and queried for
 * CIDs, glyph names, code-to-glyph encodings and advances. Truncated, byte-flipped and hostile
 * subroutine programs must end with an empty optional or no advance rather than a crash. A smoke
 * test compares advances from installed OpenType fonts with the widths in matching AFM files, and
 * is skipped when the fonts are absent.
 */
#include "fontfile/cff.h"
#include "fontfile/font_matrix.h"

#include "support/cff_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessora::fontfile {
namespace {

using namespace test_support;

// ---- Small readers ------------------------------------------------------------------

TEST(CffNumber, EveryOperandEncoding) {
    // Each case pairs input bytes with the decoded number, or with nullopt where cff_number must
    // refuse them; length is how many bytes a successful decode consumes, which lets a caller step
    // to the next operand.
    struct Case {
        std::string in;
        std::optional<double> value;
        size_t length;
    };
    // Worked values: 0x8B (139) decodes as 139 − 139 = 0; 0xFA 0xFF gives (250 − 247) × 256 + 255
    // + 108 = 1131; 0xFE 0xFF gives −(3 × 256) − 255 − 108 = −1131; 0x1C reads a signed 16-bit
    // value and 0x1D a signed 32-bit one; 0xFF reads 16.16 fixed point, so 0x00018000 / 65536 =
    // 1.5 and 0xFFFF8000 is −0.5.
    const Case cases[] = {
        {bytes({0x8B}), 0, 1},
        {bytes({32}), -107, 1},
        {bytes({246}), 107, 1},
        {bytes({0xF7, 0x00}), 108, 2},
        {bytes({0xFA, 0xFF}), 1131, 2},
        {bytes({0xFB, 0x00}), -108, 2},
        {bytes({0xFE, 0xFF}), -1131, 2},
        {bytes({0x1C, 0x80, 0x00}), -32768, 3},
        {bytes({0x1C, 0x7F, 0xFF}), 32767, 3},
        {bytes({0x1D, 0xFF, 0xFF, 0xFF, 0xFE}), -2, 5},
        {bytes({0x1D, 0x00, 0x01, 0x00, 0x00}), 65536, 5},
        {bytes({0xFF, 0x00, 0x01, 0x80, 0x00}), 1.5, 5},
        {bytes({0xFF, 0xFF, 0xFF, 0x80, 0x00}), -0.5, 5},
        {bytes({0x1E, 0x1F}), std::nullopt, 0},  // reals are the DICT reader's
        {bytes({0xF7}), std::nullopt, 0},
        {bytes({0x1C, 0x00}), std::nullopt, 0},
        {bytes({0x1D, 0, 0, 0}), std::nullopt, 0},
        {bytes({0xFF, 0, 0, 0}), std::nullopt, 0},
        {bytes({31}), std::nullopt, 0},
        {bytes({12}), std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    // Presence is asserted rather than expected, so the test stops before *c.value is read for a
    // case whose expected value is absent.
    for (const Case& c : cases) {
        auto n = cff_number(c.in);
        ASSERT_EQ(n.has_value(), c.value.has_value()) << testing::PrintToString(c.in);
        if (n) {
            EXPECT_EQ(n->value, *c.value);
            EXPECT_EQ(n->length, c.length);
        }
    }
}

TEST(CffIndex, ReadsItemsAndRefusesOffsetsThatDoNotFit) {
    // index_of builds an INDEX with one-byte offsets; reading it from position 2 behind "xx" shows
    // that item offsets and end are positions in the whole string, not relative to the INDEX.
    const std::string two = index_of({"ab", "cde"}, 1);
    auto index = cff_index("xx" + two + "tail", 2);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->items.size(), 2u);
    // The first item starts after the 2 prefix bytes, the 3-byte header (2-byte count, 1-byte
    // offset size) and count + 1 = 3 one-byte offsets: 2 + 3 + 3 = 8.
    EXPECT_EQ(index->items[0].offset, 2u + 3 + 3);
    EXPECT_EQ(index->items[0].length, 2u);
    EXPECT_EQ(index->items[1].length, 3u);
    EXPECT_EQ(index->end, 2 + two.size());

    // A count of 0 is the whole INDEX: no offset size byte follows, so end is 2 and the trailing 9
    // is left unread.
    auto empty = cff_index(bytes({0, 0, 9}), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->items.empty());
    EXPECT_EQ(empty->end, 2u);

    const std::string refused[] = {
        bytes({0, 1, 0, 1, 2, 'x'}),               // offset size 0
        bytes({0, 1, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 'x'}),  // offset size 5
        bytes({0, 1, 1, 1, 3, 'x'}),               // last offset past the end
        bytes({0, 1, 1, 0, 2, 'x'}),               // offset 0
        bytes({0, 2, 1, 1, 3, 2, 'x', 'y'}),       // offsets going backwards
        bytes({0, 2, 1, 1, 2}),                    // offsets cut short
        bytes({0}),                                // count cut short
        bytes({0, 1}),                             // offset size missing
        bytes({0xFF, 0xFF, 4, 0, 0, 0, 1}),        // a huge count with no room for its offsets
    };
    for (const std::string& r : refused) EXPECT_FALSE(cff_index(r, 0)) << testing::PrintToString(r);
    // A start position past the end of the data is refused as well.
    EXPECT_FALSE(cff_index(two, two.size() + 1));
}

TEST(CffDict, OperatorsIntegersAndReals) {
    // Operands gather until an operator byte: 0x8B and 0x8C push 0 and 1, then 0x11 stores them
    // under key 17; an escape 12 followed by a byte b is keyed 1200 + b, so 12 36 becomes 1236.
    EXPECT_EQ(cff_dict(bytes({0x8B, 0x8C, 0x11})), (CffDict{{17, {0, 1}}}));
    EXPECT_EQ(cff_dict(bytes({0x8B, 0x0C, 0x24})), (CffDict{{1236, {0}}}));
    // A later occurrence replaces the earlier one; a 12 at the very end drops its operands.
    EXPECT_EQ(cff_dict(bytes({0x8C, 0x11, 0x8D, 0x11, 0x8E, 0x0C})), (CffDict{{17, {2}}}));
    // An operand cut short is stored as an operator keyed by its first byte.
    EXPECT_EQ(cff_dict(bytes({0x8C, 0x1C, 0x00})), (CffDict{{28, {1}}}));

    // Reals: the nibbles are consumed, so the operator after them is read correctly.
    struct Case {
        std::string real;
        double value;
    };
    // Real nibbles: 0 to 9 are digits, a the point, b E, c E−, e minus and f the end.
    const Case reals[] = {
        {bytes({0x1E, 0xA1, 0xFF}), 0.1},                   // .1
        {bytes({0x1E, 0xE2, 0xA2, 0x5F}), -2.25},           // -2.25
        {bytes({0x1E, 0x1A, 0x5B, 0x2F}), 150},             // 1.5E2
        {bytes({0x1E, 0x0A, 0x00, 0x1F}), 0.001},           // 0.001
        {bytes({0x1E, 0x1C, 0x3F}), 0.001},                 // 1E-3
        {bytes({0x1E, 0xEA, 0x5F}), -0.5},                  // -.5
        {bytes({0x1E, 0xFF}), 0},                           // no digits
        {bytes({0x1E, 0x1D, 0x2F}), 0},                     // reserved nibble
    };
    for (const Case& c : reals) {
        // Each real is followed by the operand 1 and the escaped operator 12 7, so key 1207 must
        // hold exactly two operands; the check on the second shows reading resumed right after the
        // real's end nibble.
        const CffDict d = cff_dict(c.real + bytes({0x8C, 0x0C, 0x07}));
        ASSERT_EQ(d.count(1207), 1u) << testing::PrintToString(c.real);
        ASSERT_EQ(d.at(1207).size(), 2u);
        EXPECT_NEAR(d.at(1207)[0], c.value, 1e-12) << testing::PrintToString(c.real);
        EXPECT_EQ(d.at(1207)[1], 1);
    }
    // A real without its end nibble runs to the end of the DICT.
    EXPECT_EQ(cff_dict(bytes({0x8C, 0x1E, 0x11, 0x11})), (CffDict{{30, {1}}}));
}

TEST(CffDict, OffsetsMustBeNonNegative32BitValues) {
    // Layout: −1 for 17, 70000 for 18, the real 2.9 for 19, operator 20 with no operands, the real
    // −.5 for 22, and −1 then 7 for 23; cff_dict_offset takes only the first operand, truncates it
    // and refuses negatives and missing operands.
    const CffDict d = cff_dict(int5(-1) + op(17) + int5(70000) + op(18) +
                               bytes({0x1E, 0x2A, 0x9F}) + op(19) + op(20) + bytes({0x1E, 0xEA, 0x5F}) + op(22) +
                               int5(-1) + int5(7) + op(23));
    EXPECT_FALSE(cff_dict_offset(d, 17));
    EXPECT_EQ(cff_dict_offset(d, 18), 70000u);
    EXPECT_EQ(cff_dict_offset(d, 19), 2u);  // 2.9 truncates
    EXPECT_FALSE(cff_dict_offset(d, 20));   // no operand
    EXPECT_FALSE(cff_dict_offset(d, 21));   // absent
    EXPECT_EQ(cff_dict_offset(d, 22), 0u);  // -0.5 truncates towards zero
    EXPECT_FALSE(cff_dict_offset(d, 23));   // only the first operand counts
}

TEST(CffFdSelect, FormatsZeroAndThree) {
    // Format 3: a range count of 2, ranges (first glyph 0, FD 0) and (first glyph 10, FD 1), then
    // the sentinel 20 that ends the last range, so glyphs 0–9 map to FD 0, 10–19 to FD 1, and 20
    // onwards to nothing.
    const std::string format3 = bytes({3, 0, 2, 0, 0, 0, 0, 10, 1, 0, 20});
    EXPECT_EQ(cff_fd_select(format3, 0, 9), 0);
    EXPECT_EQ(cff_fd_select(format3, 0, 10), 1);
    EXPECT_EQ(cff_fd_select(format3, 0, 19), 1);
    EXPECT_FALSE(cff_fd_select(format3, 0, 20));
    EXPECT_FALSE(cff_fd_select(bytes({3, 0, 1, 0, 5, 0, 0, 9}), 0, 4));  // before the first range
    EXPECT_FALSE(cff_fd_select(bytes({3, 0, 2, 0, 0, 0, 0, 10}), 0, 12));  // ranges cut short
    EXPECT_FALSE(cff_fd_select(bytes({3, 0xFF, 0xFF, 0, 0, 0}), 0, 3));  // a huge range count
    // Format 0 is one FD byte per glyph: reading from position 1 skips the "x", so glyph 2 takes
    // the third byte, 6, and glyph 3 in the next line falls past the array.
    EXPECT_EQ(cff_fd_select("x" + bytes({0, 4, 5, 6}), 1, 2), 6);
    EXPECT_FALSE(cff_fd_select(bytes({0, 4, 5, 6}), 0, 3));
    // A format byte of 1 gives no answer here, nor does a start offset of 2 in a two-byte string.
    EXPECT_FALSE(cff_fd_select(bytes({1, 0, 0}), 0, 0));
    EXPECT_FALSE(cff_fd_select(bytes({0, 1}), 2, 0));
}

TEST(CffFdSelect, TableAgreesWithSingleLookups) {
    const std::string tables[] = {
        bytes({3, 0, 2, 0, 0, 0, 0, 10, 1, 0, 20}),
        bytes({3, 0, 3, 0, 5, 2, 0, 2, 1, 0, 30, 0, 0, 8}),      // an empty and an inverted range
        bytes({3, 0, 3, 0, 0, 1, 0, 20, 2, 0, 5, 3, 0, 25}),     // overlapping: the first range wins
        bytes({3, 0, 4, 0, 0, 0, 0, 10, 1, 0}),                  // ranges cut short
        bytes({3, 0xFF, 0xFF, 0, 3, 4, 0, 6}),
        bytes({0, 1, 2, 3}),
        bytes({3, 0, 0}),
        bytes({7, 1, 2}),
        "",
    };
    for (const std::string& t : tables) {
        // cff_fd_select_table must give one entry per glyph, 40 here even for empty or broken
        // data, with −1 wherever the single lookup for that glyph gives nothing.
        const std::vector<int16_t> table = cff_fd_select_table(t, 0, 40);
        ASSERT_EQ(table.size(), 40u);
        for (uint16_t g = 0; g < 40; ++g) {
            auto single = cff_fd_select(t, 0, g);
            EXPECT_EQ(table[g], single ? int16_t{*single} : int16_t{-1}) << testing::PrintToString(t) << " glyph " << g;
        }
    }
    // Glyph 22 is past the first range, which ends at 20; the second range runs from 20 back down
    // to 5 and does not hold it; the third, from 5 to the sentinel 25, gives FD 3.
    EXPECT_EQ(cff_fd_select(tables[2], 0, 22), 3);
}

TEST(CffCharstringWidth, TheFirstWidthCarryingOperatorDecides) {
    struct Case {
        std::string charstring;
        std::optional<double> width;
    };
    // Calls pass nominal 500 and default 300: an extra leading operand before the first
    // width-carrying operator is added to the nominal, so 100 endchar gives 600, and none gives
    // 300. rmoveto takes two arguments, hmoveto and vmoveto one, endchar zero or four, and hstem
    // pairs, so in 10 20 30 hstem the odd 10 is the width: 510.
    const Case cases[] = {
        {small(100) + op(14), 600},
        {op(14), 300},
        {small(100) + small(-100) + op(21), 300},
        {small(50) + small(100) + small(-100) + op(21), 550},
        {small(100) + op(22), 300},
        {small(50) + small(100) + op(22), 550},
        {small(50) + small(100) + op(4), 550},
        {small(10) + small(20) + small(30) + op(1), 510},
        {small(10) + small(20) + small(30) + small(40) + small(50) + op(14), 510},  // an accent's endchar
        {small(10) + small(20) + small(30) + small(40) + op(14), 300},
        {small(5) + op(5), std::nullopt},          // rlineto before any width-carrying operator
        {small(-100) + op(10), std::nullopt},      // a lone charstring has no subroutines to call
        {small(-100) + op(29), std::nullopt},
        {small(7) + bytes({0xF7}), std::nullopt},  // an operand cut short ends before any operator
        {small(7) + small(8) + bytes({0x1C, 0}), std::nullopt},
        {"", std::nullopt},
        {small(1) + small(2), std::nullopt},
    };
    // An operator like rlineto reached first, a subroutine call, a cut-short operand or running
    // out of bytes each yields nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(cff_charstring_width(c.charstring, 500, 300), c.width) << testing::PrintToString(c.charstring);
}

// ---- Whole programs -----------------------------------------------------------------

CffSpec cid_spec() {
    // Glyph 0 is a bare endchar taking the default width, glyph 1 carries 100 before endchar, and
    // glyph 2 carries 50 before hmoveto's one argument.
    CffSpec spec;
    spec.cid = true;
    spec.charstrings = {op(14), small(100) + op(14), small(50) + small(0) + op(22)};
    spec.charset = charset_format0({7, 7});  // two glyphs share CID 7
    // FDSelect format 3: glyphs 0 and 1 use FD 0, glyph 2 uses FD 1, with sentinel 3.
    spec.fd_select = bytes({3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 3});
    // Each FD's Private DICT holds the default width (operator 20) and nominal width (operator
    // 21): 250 and 400 for FD 0, 900 and 450 for FD 1.
    spec.fd_private_dicts = {int5(250) + op(20) + int5(400) + op(21), int5(900) + op(20) + int5(450) + op(21)};
    return spec;
}

TEST(CffCidGlyphWidth, ScaledByTheTopFontMatrix) {
    CffSpec spec = cid_spec();
    const std::string program = build_cff(spec);
    // Widths come back in thousandths: under the default matrix, scale 0.001, 250 × 0.001 × 1000
    // stays 250.
    EXPECT_EQ(cff_cid_glyph_width(program, 0), 250);   // FD 0 default width
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 500);   // FD 0 nominal + 100
    EXPECT_EQ(cff_cid_glyph_width(program, 2), 500);   // FD 1 nominal + 50
    // Glyph 3 is past the three charstrings.
    EXPECT_FALSE(cff_cid_glyph_width(program, 3));

    // The top DICT's FontMatrix (12 7) becomes the identity, so glyph 1's 500 becomes 500 × 1 ×
    // 1000 = 500000; the next spec sets the x scale to 2E−3, giving 500 × 0.002 × 1000 = 1000.
    spec.top_extra = small(1) + small(0) + small(0) + small(1) + small(0) + small(0) + op(1207);
    EXPECT_EQ(cff_cid_glyph_width(build_cff(spec), 1), 500000);
    spec.top_extra = bytes({0x1E, 0x2C, 0x3F}) + small(0) + small(0) + small(1) + small(0) + small(0) + op(1207);
    EXPECT_NEAR(*cff_cid_glyph_width(build_cff(spec), 1), 1000, 1e-9);  // 2E-3

    CffSpec name_keyed;
    // A default CffSpec is not CID-keyed, so no CID width is given.
    EXPECT_FALSE(cff_cid_glyph_width(build_cff(name_keyed), 0));
}

TEST(CffCidGlyphWidth, FoundThroughTheSubroutinesTheCharstringCalls) {
    CffSpec spec = cid_spec();
    // Global subroutines -107 "60 50 hmoveto 10 rlineto endchar", -106 "1 return" and
    // -105 "30 endchar"; local subroutine -107 (of each FD) "70 10 return".
    spec.global_subrs = {small(60) + small(50) + op(22) + small(10) + op(6) + op(14), small(1) + op(11),
                         small(30) + op(14)};
    spec.local_subrs = {small(70) + small(10) + op(11)};
    spec.charstrings = {
        op(14),                          // FD 0 default
        small(-107) + op(29),            // FD 0: 400 + 60 at the subroutine's hmoveto
        small(-106) + op(29) + op(14),   // FD 1: the operand left by the subroutine, 450 + 1
        small(-107) + op(10) + op(22),   // FD 1: 70 10 hmoveto, 450 + 70
        small(-106) + op(29),            // the glyph ends after the subroutine returns
        small(-105) + op(29),            // FD 1: 450 + 30 at the subroutine's endchar
        small(-104) + op(29),            // no such subroutine
    };
    spec.charset = charset_format0({1, 2, 3, 4, 5, 6});
    // Here glyphs 0 and 1 use FD 0 and glyphs 2 to 6 use FD 1, with sentinel 7.
    spec.fd_select = bytes({3, 0, 2, 0, 0, 0, 0, 2, 1, 0, 7});
    const std::string program = build_cff(spec);
    // An operand of −107 reaches subroutine index 0 under the Type 2 bias of 107 for small
    // subroutine counts; −104 reaches global index 3, past the three global subroutines.
    const std::optional<double> expected[] = {250, 460, 451, 520, std::nullopt, 480, std::nullopt};
    for (uint16_t g = 0; g < 7; ++g) EXPECT_EQ(cff_cid_glyph_width(program, g), expected[g]) << "glyph " << g;
}

TEST(CffCidGlyphWidth, WholeWidthsUnderTheUsualMatrixStayWhole) {
    // 204 × 0.001 × 1000 is 204.00000000000003; the scale times 1000 first is exactly 1.
    CffSpec spec = cid_spec();
    spec.top_extra = bytes({0x1E, 0xA0, 0x01, 0xFF}) + small(0) + small(0) + bytes({0x1E, 0xA0, 0x01, 0xFF}) +
                     small(0) + small(0) + op(1207);  // .001
    spec.charstrings = {op(14), bytes({28, 0xFF, 0x3C}) + op(14), small(0) + op(14)};  // 400 - 196
    const std::string program = build_cff(spec);
    EXPECT_EQ(cff_cid_glyph_width(program, 1), 204.0);
    auto read = read_cff(program);
    ASSERT_TRUE(read);
    // advance_in_thousandths on the raw advance and the matrix x scale must agree exactly with
    // cff_cid_glyph_width, giving a whole 204 on both paths.
    EXPECT_EQ(advance_in_thousandths(*cff_glyph_advance(*read, 1), cff_font_matrix_scale_x(*read)), 204.0);
}

TEST(CffProgramRead, CidKeyedGlyphsCidsAndWidths) {
    // cff_glyph_advance keeps raw charstring widths in font units (500), and
    // cff_font_matrix_scale_x supplies the default matrix's 0.001 for converting them; glyph 0 has
    // CID 0 because charset_format0 lists CIDs only from glyph 1.
    auto program = read_cff(build_cff(cid_spec()));
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->cid_keyed);
    EXPECT_EQ(program->glyph_count, 3);
    EXPECT_EQ(cff_glyph_cid(*program, 0), 0);
    EXPECT_EQ(cff_glyph_cid(*program, 1), 7);
    EXPECT_EQ(cff_glyph_cid(*program, 2), 7);
    EXPECT_FALSE(cff_glyph_cid(*program, 3));
    // CID-keyed programs give no glyph names, no code mapping and no char names.
    EXPECT_FALSE(cff_glyph_name(*program, 1));
    EXPECT_FALSE(cff_glyph_for_code(*program, 0));
    EXPECT_TRUE(type1c_program_char_names(*program).empty());
    EXPECT_EQ(cff_glyph_advance(*program, 1), 500);
    EXPECT_EQ(cff_glyph_advance(*program, 2), 500);
    EXPECT_DOUBLE_EQ(cff_font_matrix_scale_x(*program), 0.001);

    CffSpec bad_select = cid_spec();
    // An FDSelect format of 2 makes read_cff refuse the whole program, not just the lookups.
    bad_select.fd_select = bytes({2, 0, 0});
    EXPECT_FALSE(read_cff(build_cff(bad_select)));
}

TEST(CffProgramRead, CharsetFormatsNameTheGlyphs) {
    CffSpec spec;
    // Custom string SIDs start at 391, after the standard strings, so 391 names custom.one and 392
    // custom.two, while SIDs 34 and 66 are the standard A and a.
    spec.charstrings.assign(5, op(14));
    spec.strings = {"custom.one", "custom.two"};
    struct Case {
        std::string charset;
        std::vector<std::optional<std::string>> names;
    };
    // Format 1 holds (first SID, count of more glyphs) with one-byte counts, format 2 with
    // two-byte counts: 34 plus 1 gives A, B, and 0x0187 = 391 plus 1 gives custom.one, custom.two.
    // In the fourth case the run from 392 reaches SIDs 393 to 395 that no string has, so those
    // glyphs go unnamed.
    const Case cases[] = {
        {charset_format0({34, 391, 392, 66}), {".notdef", "A", "custom.one", "custom.two", "a"}},
        {bytes({1, 0, 34, 1, 1, 0x87, 1}), {".notdef", "A", "B", "custom.one", "custom.two"}},
        {bytes({2, 0, 34, 0, 3}), {".notdef", "A", "B", "C", "D"}},
        {bytes({2, 1, 0x88, 0, 3}), {".notdef", "custom.two", std::nullopt, std::nullopt, std::nullopt}},
        {bytes({1, 0xFF, 0xFE, 5}), {".notdef", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        spec.charset = c.charset;
        auto program = read_cff(build_cff(spec));
        ASSERT_TRUE(program) << testing::PrintToString(c.charset);
        for (uint16_t g = 0; g < 5; ++g) {
            auto name = cff_glyph_name(*program, g);
            EXPECT_EQ(name ? std::optional<std::string>(std::string(*name)) : std::nullopt, c.names[g])
                << testing::PrintToString(c.charset) << " glyph " << g;
        }
    }
    spec.charset = charset_format0({34, 391, 392, 66});
    auto program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    // type1c_program_char_names collects every glyph name as a set, and cff_glyph_by_name maps a
    // name back to its glyph; B is not among these glyphs, and name-keyed glyphs have no CID.
    EXPECT_EQ(type1c_program_char_names(*program),
              (std::set<std::string>{".notdef", "A", "a", "custom.one", "custom.two"}));
    EXPECT_EQ(cff_glyph_by_name(*program, "custom.two"), 3);
    EXPECT_EQ(cff_glyph_by_name(*program, ".notdef"), 0);
    EXPECT_FALSE(cff_glyph_by_name(*program, "B"));
    EXPECT_FALSE(cff_glyph_cid(*program, 1));

    // Without a charset entry the glyphs follow ISOAdobe; the predefined Expert charsets
    // come from their tables.
    spec.charset.clear();
    program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    // Under ISOAdobe glyph g has SID g, so glyph 4 is SID 4; charset_predefined 1 and 2 pick the
    // Expert and Expert Subset tables.
    EXPECT_EQ(cff_glyph_name(*program, 4), "numbersign");
    spec.charset_predefined = 1;
    program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    EXPECT_EQ(cff_glyph_name(*program, 2), "exclamsmall");
    spec.charset_predefined = 2;
    program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    EXPECT_EQ(cff_glyph_name(*program, 2), "dollaroldstyle");

    // A charset that cannot be read makes the program unusable.
    spec.charset_predefined.reset();
    // Broken cases: format 0 with one SID for four named glyphs, an unknown format 3, and a format
    // 1 range whose count byte is missing.
    for (const std::string& broken : {bytes({0, 0, 34}), bytes({3, 0, 0}), bytes({1, 0, 34})}) {
        spec.charset = broken;
        EXPECT_FALSE(read_cff(build_cff(spec))) << testing::PrintToString(broken);
    }
}

TEST(CffProgramRead, EncodingsMapCodesToGlyphs) {
    CffSpec spec;
    // Four glyphs: .notdef, then A, B and a at SIDs 34, 35 and 66.
    spec.charstrings.assign(4, op(14));
    spec.charset = charset_format0({34, 35, 66});  // A B a
    struct Case {
        std::string encoding;
        std::optional<int> predefined;
        std::vector<std::pair<int, std::optional<uint16_t>>> codes;
    };
    // Each case lists (code, expected glyph) pairs, nullopt meaning the code reaches no glyph;
    // predefined 1 selects the Expert encoding, under which 65 and 32 reach nothing in this
    // charset.
    const Case cases[] = {
        // No encoding entry: Standard, through the charset's SIDs.
        {"", std::nullopt, {{65, 1}, {66, 2}, {97, 3}, {67, std::nullopt}, {0, std::nullopt}}},
        {"", 1, {{65, std::nullopt}, {32, std::nullopt}}},
        // Format 0: codes for glyphs 1, 2, 3.
        {bytes({0, 3, 10, 20, 30}), std::nullopt, {{10, 1}, {20, 2}, {30, 3}, {65, std::nullopt}}},
        // Format 1: a range of two codes from 40, then one code 50.
        {bytes({1, 2, 40, 1, 50, 0}), std::nullopt, {{40, 1}, {41, 2}, {50, 3}, {42, std::nullopt}}},
        // A range past code 255 still takes both its glyphs: code 60 names glyph 3.
        {bytes({1, 2, 255, 1, 60, 0}), std::nullopt, {{255, 1}, {60, 3}, {0, std::nullopt}}},
        // Format 0 with supplements: code 200 also names glyph "a" (SID 66).
        {bytes({0x80, 1, 10, 1, 200, 0, 66}), std::nullopt, {{10, 1}, {200, 3}, {11, std::nullopt}}},
        // Cut short: what was read stays.
        {bytes({0, 3, 10}), std::nullopt, {{10, 1}, {20, std::nullopt}}},
        {bytes({5, 3, 10}), std::nullopt, {{10, std::nullopt}}},
    };
    for (const Case& c : cases) {
        spec.encoding = c.encoding;
        spec.encoding_predefined = c.predefined;
        auto program = read_cff(build_cff(spec));
        // Unlike a broken charset, a cut-short or unknown-format encoding still lets read_cff
        // succeed and only leaves codes unmapped.
        ASSERT_TRUE(program) << testing::PrintToString(c.encoding);
        for (auto [code, glyph] : c.codes)
            EXPECT_EQ(cff_glyph_for_code(*program, static_cast<uint8_t>(code)), glyph)
                << testing::PrintToString(c.encoding) << " code " << code;
    }
    // Expert encoding: code 33 is exclamsmall (SID 229).
    CffSpec expert;
    expert.charstrings.assign(2, op(14));
    expert.charset = charset_format0({229});
    // The charset gives glyph 1 SID 229, so the Expert encoding's code 33 reaches it.
    expert.encoding_predefined = 1;
    auto program = read_cff(build_cff(expert));
    ASSERT_TRUE(program);
    EXPECT_EQ(cff_glyph_for_code(*program, 33), 1);
}

TEST(CffProgramRead, AdvanceFollowsSubroutinesToTheFirstStackClearingOperator) {
    CffSpec spec;
    // Private DICT: default width 300 (operator 20) and nominal width 500 (operator 21).
    spec.private_dict = int5(300) + op(20) + int5(500) + op(21);
    spec.local_subrs = {small(40) + op(11), small(60) + small(0) + op(11)};  // indexes -107, -106
    // Global subroutine 0 calls local subroutine 1 (operand −106) and returns, so a callgsubr of
    // −107 leaves 60 0 on the stack.
    spec.global_subrs = {small(-106) + op(10) + op(11)};
    spec.charstrings = {
        op(14),                                                   // default
        small(100) + op(14),                                      // nominal + 100
        small(-107) + op(10) + small(5) + op(22),                 // width 40 from a subroutine
        small(-107) + op(29) + op(22),                            // through a global subroutine
        small(1) + small(2) + small(3) + small(4) + op(14),       // endchar with four arguments
        small(1) + small(2) + op(21),                             // rmoveto without width
        small(1) + small(2) + small(3) + op(19) + bytes({0xFF}),  // hintmask after an odd count
        small(5) + op(5),                                         // rlineto first: no width
        small(-100) + op(10),                                     // no such subroutine
    };
    auto program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    // Traces: glyph 2 gets 40 from local subroutine 0, and 40 5 before hmoveto's single argument
    // makes 40 the width, 540; glyph 3 gets 60 0 through the global call, 560; glyph 6 has three
    // hint operands before hintmask, an odd count, so 1 is the width, 501; glyph 9 is past the
    // nine charstrings.
    const std::optional<double> expected[] = {300, 600, 540, 560, 300, 300, 501, std::nullopt, std::nullopt};
    for (uint16_t g = 0; g < 9; ++g) EXPECT_EQ(cff_glyph_advance(*program, g), expected[g]) << "glyph " << g;
    EXPECT_FALSE(cff_glyph_advance(*program, 9));
}

TEST(CffProgramRead, HostileSubroutinesEndTheWidthWalk) {
    CffSpec spec;
    // Subroutine 0 calls itself; subroutines 1 to 8 each call the next one twenty times,
    // a fan of 20^8 calls within the nesting limit.
    spec.local_subrs = {small(-107) + op(10)};
    for (int k = 1; k <= 8; ++k) {
        std::string calls;
        // Subroutine k, for k from 1 to 8, calls subroutine k + 1 twenty times, the operand k + 1
        // − 107 undoing the bias; the trailing return pushed next ends the chain at subroutine 9.
        for (int c = 0; c < 20; ++c) calls += small(k + 1 - 107) + op(10);
        spec.local_subrs.push_back(calls + op(11));
    }
    spec.local_subrs.push_back(op(11));
    // Glyph 0 enters the self-call and glyph 1 the fan from subroutine 1; both must give no
    // advance, though glyph 1 would reach hmoveto with 5 if every call ran.
    spec.charstrings = {small(-107) + op(10), small(-106) + op(10) + small(5) + op(22)};
    auto program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    EXPECT_FALSE(cff_glyph_advance(*program, 0));
    EXPECT_FALSE(cff_glyph_advance(*program, 1));

    // More operands than a Type 2 stack holds.
    std::string many;
    // Sixty operands before endchar exceed the Type 2 argument stack, so no advance is given.
    for (int k = 0; k < 60; ++k) many += small(1);
    spec.charstrings = {many + op(14)};
    program = read_cff(build_cff(spec));
    ASSERT_TRUE(program);
    EXPECT_FALSE(cff_glyph_advance(*program, 0));
}

TEST(CffProgramRead, RefusesWhatDoesNotParseAndSurvivesEveryTruncation) {
    CffSpec spec;
    // A small name-keyed program with a charset, an encoding, a Private DICT and a local
    // subroutine, so cuts and flipped bytes land in each structure.
    spec.charstrings = {op(14), small(10) + op(14)};
    spec.charset = charset_format0({34});
    spec.encoding = bytes({0, 1, 65});
    spec.private_dict = int5(500) + op(21);
    spec.local_subrs = {op(11)};
    const std::string program = build_cff(spec);
    ASSERT_TRUE(read_cff(program));
    // Every prefix, the empty one included, goes through read_cff, and any that parses has each
    // glyph's advance read; the CID width reader gets the same prefixes though the program is not
    // CID-keyed.
    for (size_t n = 0; n < program.size(); ++n) {
        auto cut = read_cff(program.substr(0, n));  // must not crash; may or may not parse
        if (cut) {
            for (uint16_t g = 0; g < cut->glyph_count; ++g) (void)cff_glyph_advance(*cut, g);
        }
        (void)cff_cid_glyph_width(program.substr(0, n), 1);
    }
    // Every byte flipped in turn.
    for (size_t i = 0; i < program.size(); ++i) {
        std::string damaged = program;
        // XOR with 0xFF flips every bit of one byte at a time; whatever still parses is walked as
        // above.
        damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
        if (auto p = read_cff(damaged)) {
            for (uint16_t g = 0; g < p->glyph_count; ++g) (void)cff_glyph_advance(*p, g);
            (void)type1c_program_char_names(*p);
        }
    }
    EXPECT_FALSE(read_cff(""));
    EXPECT_FALSE(read_cff(bytes({2, 0, 4, 4})));            // another major version
    CffSpec empty = spec;
    empty.charstrings.clear();
    EXPECT_FALSE(read_cff(build_cff(empty)));
    CffSpec type1_charstrings = spec;
    type1_charstrings.top_extra = small(1) + op(1206);
    // Operator 12 6 with operand 1 declares Type 1 charstrings, which read_cff refuses, as it
    // refuses a program without charstrings.
    EXPECT_FALSE(read_cff(build_cff(type1_charstrings)));
}

// ---- Smoke test over installed fonts ------------------------------------------------

// The CFF table of an OpenType font file, or nothing.
std::optional<std::string> cff_table_of(const std::string& otf) {
    // An OpenType header is 12 bytes with the big-endian table count at offset 4; each 16-byte
    // table record after it holds the tag, a checksum, the offset at +8 and the length at +12.
    if (otf.size() < 12) return std::nullopt;
    auto u16 = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(otf[i]) << 8 | static_cast<uint8_t>(otf[i + 1]));
    };
    auto u32 = [&](size_t i) { return u16(i) << 16 | u16(i + 2); };
    const uint32_t tables = u16(4);
    // The loop stops at the declared count or at the last record that fits in the file, whichever
    // comes first.
    for (uint32_t t = 0; t < tables && 12 + 16 * (t + 1) <= otf.size(); ++t) {
        const size_t record = 12 + 16 * t;
        if (otf.compare(record, 4, "CFF ") == 0) {
            const uint32_t offset = u32(record + 8), length = u32(record + 12);
            // A table not lying wholly inside the file is passed over, and the search goes on to
            // later records.
            if (offset <= otf.size() && length <= otf.size() - offset) return otf.substr(offset, length);
        }
    }
    return std::nullopt;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string; for an AFM file that leaves nothing to
    // compare, which the count check below catches.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CffSmoke, InstalledOpenTypeFontsMatchTheirMetrics) {
    const std::filesystem::path dir = "/usr/share/fonts/opentype/urw-base35";
    // Without the font directory the test is skipped rather than failed.
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    size_t fonts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".otf") continue;
        auto cff = cff_table_of(read_file(entry.path()));
        ASSERT_TRUE(cff) << entry.path();
        auto program = read_cff(*cff);
        ASSERT_TRUE(program) << entry.path();
        ++fonts;
        // These fonts are name-keyed, with more than 100 glyph names each.
        EXPECT_FALSE(program->cid_keyed);
        EXPECT_GT(type1c_program_char_names(*program).size(), 100u) << entry.path();
        // The Type 1 font's metrics file of the same face gives the widths.
        std::filesystem::path afm = "/usr/share/fonts/type1/urw-base35" / entry.path().stem();
        afm += ".afm";
        std::istringstream lines(read_file(afm));
        std::string line;
        size_t compared = 0;
        while (std::getline(lines, line)) {
            int code = 0;
            double width = 0;
            char name[64] = {};
            // Only char metric lines of the form C code ; WX width ; N name are used; %63s keeps
            // the name within the 64-byte buffer.
            if (std::sscanf(line.c_str(), "C %d ; WX %lf ; N %63s", &code, &width, name) != 3) continue;
            if (std::string_view(name) == ".notdef") continue;  // drawn anew for the OpenType faces
            auto glyph = cff_glyph_by_name(*program, name);
            ASSERT_TRUE(glyph) << entry.path() << " " << name;
            auto advance = cff_glyph_advance(*program, *glyph);
            ASSERT_TRUE(advance) << entry.path() << " " << name;
            // Advances are in font units, so advance × x scale × 1000 gives thousandths to compare
            // with the AFM's WX, within one unit.
            EXPECT_NEAR(*advance * cff_font_matrix_scale_x(*program) * 1000, width, 1.0) << entry.path() << " " << name;
            ++compared;
        }
        // More than 50 widths must be compared per font, and at least one font must be found.
        EXPECT_GT(compared, 50u) << afm;
    }
    EXPECT_GT(fonts, 0u);
}

}  // namespace
}  // namespace tessora::fontfile
