/*
 * Tests the TrueType cmap parser and lookup for each subtable format, and the RawTrueType face
 * reader built on it. The test faces and tables are built in memory by the support builders. Each
 * cmap case wraps one subtable in a single (3,1) record, parses it and looks a code up in that
 * record. The face tests check which subtables glyph_index and non_symbolic_glyph ask and in what
 * order, how advances come from hmtx, and how a missing or short table leaves its field absent. A
 * last test parses installed DejaVu and Liberation fonts and skips when there are none.
 */
#include "fontfile/truetype.h"

#include "support/truetype_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tessora::fontfile {
namespace {

using test_support::CmapEncoding;
using test_support::put_u16;
using test_support::put_u32;

// Format 2: one-byte codes 0x20 and 0x21 through subheader 0, two-byte codes
// 0x8140 and 0x8141 through subheader 1 (high byte 0x81), with idDelta 1.
std::string cmap_format_2() {
    // The header is format 2, then length and language, both 0, so the 256 subHeaderKeys start at
    // byte 6 and end at 518.
    std::string out;
    put_u16(out, 2);
    put_u16(out, 0);
    put_u16(out, 0);
    // A key is the byte offset of a subheader, 8 bytes each, so 8 picks subheader 1 for high byte
    // 0x81. Every other high byte picks subheader 0, the one for one-byte codes.
    for (int high = 0; high < 256; ++high) put_u16(out, high == 0x81 ? 8 : 0);
    // Subheaders at 518; glyph arrays at 534 (subheader 0) and 538 (subheader 1).
    put_u16(out, 0x20);  // subheader 0: firstCode, entryCount, idDelta, idRangeOffset
    put_u16(out, 2);
    put_u16(out, 0);
    // idRangeOffset counts from its own field. Subheader 0's field sits at 518 + 6 = 524, so 534 -
    // 524 = 10 reaches its glyph array.
    put_u16(out, uint16_t(534 - 524));
    // For two-byte codes firstCode is the low byte, so 0x40 with entryCount 2 covers 0x8140 and
    // 0x8141.
    put_u16(out, 0x40);  // subheader 1
    put_u16(out, 2);
    put_u16(out, 1);
    // Subheader 1 starts at 526, so its idRangeOffset field is at 532, and 538 - 532 = 6.
    put_u16(out, uint16_t(538 - 532));
    put_u16(out, 5);  // 0x20
    put_u16(out, 6);  // 0x21
    put_u16(out, 7);  // 0x8140, plus idDelta
    put_u16(out, 0);  // 0x8141: no glyph
    return out;
}

// Format 6 maps codes 0x30 to 0x32 to glyphs 4, 0 and 9 by firstCode and entryCount. That gives
// 0x32 glyph 9, and 0x33 lies one past the entries.
std::string cmap_format_6() {
    std::string out;
    put_u16(out, 6);
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, 0x30);
    put_u16(out, 3);
    for (uint16_t glyph : {4, 0, 9}) put_u16(out, glyph);
    return out;
}

// Format 10 takes 32-bit fields: startCharCode 0x10000 and two glyphs, so 0x10001 gives glyph 12.
std::string cmap_format_10() {
    std::string out;
    put_u16(out, 10);
    put_u16(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, 0x10000);
    put_u32(out, 2);
    put_u16(out, 11);
    put_u16(out, 12);
    return out;
}

// Formats 12 and 13 share their layout: groups of start, end and glyph.
std::string cmap_groups(uint16_t format, const std::vector<std::array<uint32_t, 3>>& groups) {
    // The header is 16 bytes, with the 32-bit group count at offset 12. Each group then adds three
    // 32-bit values.
    std::string out;
    put_u16(out, format);
    put_u16(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);
    put_u32(out, uint32_t(groups.size()));
    for (const auto& group : groups)
        for (uint32_t value : group) put_u32(out, value);
    return out;
}

// Gives a format number with 64 zero bytes of body, enough for any header, for formats the lookup
// passes over.
std::string bare_format(uint16_t format) {
    std::string out;
    put_u16(out, format);
    out.append(64, '\0');
    return out;
}

TEST(TrueTypeCmap, EachFormatFindsItsGlyphsAndAnswersNoneElsewhere) {
    struct Case {
        const char* name;
        std::string subtable;
        uint32_t code;
        std::optional<uint16_t> glyph;
    };
    // 0x102 is mapped to glyph 0 so the lookup must report it as unmapped. 0x10041 shares its low
    // 16 bits with 0x41, so it would hit if the code were truncated.
    const std::string format_4 = test_support::cmap_format_4({{0x41, 3}, {0x42, 4}, {0x100, 8}, {0x102, 0}});
    // Group 1 starts at glyph 0xFFFF, so 0x1F601 would be glyph 0x10000, which does not fit in 16
    // bits. 0x43 steps from 10 to 12.
    const std::string format_12 = cmap_groups(12, {{0x41, 0x43, 10}, {0x1F600, 0x1F601, 0xFFFF}});
    std::string overcounted_12 = format_12;
    // Writing both halves of the count at offset 12 gives 0xFFFFFFFF groups against the two held.
    // The lookup must still find 0x42 as 10 + 1 = 11 without reading past the data.
    test_support::set_u16(overcounted_12, 12, 0xFFFF);
    test_support::set_u16(overcounted_12, 14, 0xFFFF);
    const std::vector<Case> cases = {
        {"format 0", test_support::cmap_format_0({{65, 3}}), 65, 3},
        {"format 0 glyph 0 is unmapped", test_support::cmap_format_0({{65, 3}}), 66, std::nullopt},
        {"format 0 code past the array", test_support::cmap_format_0({}), 256, std::nullopt},
        {"format 2 one byte", cmap_format_2(), 0x21, 6},
        {"format 2 two bytes with delta", cmap_format_2(), 0x8140, 8},
        {"format 2 two-byte glyph 0", cmap_format_2(), 0x8141, std::nullopt},
        {"format 2 high byte of one-byte codes", cmap_format_2(), 0x2040, std::nullopt},
        {"format 4 first run", format_4, 0x42, 4},
        {"format 4 second run", format_4, 0x100, 8},
        {"format 4 gap", format_4, 0x101, std::nullopt},
        {"format 4 mapped to glyph 0", format_4, 0x102, std::nullopt},
        {"format 4 past 16 bits", format_4, 0x10041, std::nullopt},
        {"format 6", cmap_format_6(), 0x32, 9},
        {"format 6 glyph 0", cmap_format_6(), 0x31, std::nullopt},
        {"format 6 past the entries", cmap_format_6(), 0x33, std::nullopt},
        {"format 10", cmap_format_10(), 0x10001, 12},
        {"format 12 steps through the group", format_12, 0x43, 12},
        {"format 12 glyph past 16 bits", format_12, 0x1F601, std::nullopt},
        {"format 12 between groups", format_12, 0x44, std::nullopt},
        {"format 13 maps the group to one glyph", cmap_groups(13, {{0x2000, 0x2FFF, 7}}), 0x2ABC, 7},
        {"format 8 is passed over", bare_format(8), 0x41, std::nullopt},
        {"format 14 is passed over", bare_format(14), 0x41, std::nullopt},
        {"format 4 cut short", format_4.substr(0, 20), 0x41, std::nullopt},
        {"format 12 declaring more groups than it holds", overcounted_12, 0x42, 11},
        {"format 12 declaring more groups, code past the held ones", overcounted_12, 0x1F602, std::nullopt},
    };
    for (const Case& c : cases) {
        // The table is declared inside the loop body, so it outlives the cmap that borrows it for
        // each case.
        const std::string table = test_support::cmap_table({{3, 1, c.subtable}});
        const auto cmap = parse_truetype_cmap(table);  // borrows the table
        ASSERT_TRUE(cmap) << c.name;
        EXPECT_EQ(truetype_cmap_lookup(cmap->at(0), c.code), c.glyph) << c.name;
    }
}

TEST(TrueTypeCmap, RecordsOutsideTheTableMakeNoTable) {
    std::string table = test_support::cmap_table({{3, 1, test_support::cmap_format_0({})}});
    // Ten bytes cut the first record, which runs from byte 4 to 11, before its subtable offset
    // ends.
    EXPECT_FALSE(parse_truetype_cmap(table.substr(0, 10)));
    // A record whose subtable lies past the table keeps its ids but has no format.
    test_support::set_u16(table, 10, 0x7FFF);
    const auto cmap = parse_truetype_cmap(table);
    ASSERT_TRUE(cmap);
    ASSERT_EQ(cmap->size(), 1u);
    EXPECT_EQ(cmap->at(0).platform_id, 3);
    EXPECT_FALSE(cmap->at(0).format);
}

TEST(RawTrueType, GlyphIndexSkipsTheSymbolSubtableAndGlyphZero) {
    // The arguments are the cmap records, the glyph count, the advances and, where given, units
    // per em.
    const std::string face = test_support::truetype_face(
        {{3, 0, test_support::cmap_format_4({{0xF041, 5}})},
         {1, 0, test_support::cmap_format_0({{65, 0}, {66, 2}})},
         {3, 1, test_support::cmap_format_4({{0x41, 3}})}},
        6, {500});
    const auto font = RawTrueType::parse(face);
    ASSERT_TRUE(font);
    // The Mac Roman subtable sits ahead of (3,1) in table order.
    EXPECT_EQ(font->glyph_index(65), 3);  // format 0 gives glyph 0, the Unicode subtable decides
    EXPECT_EQ(font->glyph_index(66), 2);
    EXPECT_EQ(font->glyph_index(0xF041), std::nullopt);  // only the Microsoft Symbol subtable maps it

    // With only the (3,0) subtable, glyph_index finds nothing even for a code that subtable maps.
    const std::string symbol_face =
        test_support::truetype_face({{3, 0, test_support::cmap_format_4({{0x41, 5}})}}, 6, {500});
    const auto symbol_only = RawTrueType::parse(symbol_face);
    ASSERT_TRUE(symbol_only);
    EXPECT_EQ(symbol_only->glyph_index(0x41), std::nullopt);
}

TEST(RawTrueType, WithoutAUnicodeSubtableAMacRomanOneIsAskedByItsOwnCode) {
    // quotedblleft: U+201C, Mac OS Roman 0xD2; A: U+0041 and 0x41 alike.
    const auto mac_roman = test_support::cmap_format_0({{0xD2, 1}, {0x41, 2}});
    const std::string mac_only = test_support::truetype_face({{1, 0, mac_roman}}, 4, {500});
    const auto font = RawTrueType::parse(mac_only);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->has_unicode_cmap);
    EXPECT_EQ(font->non_symbolic_glyph(0x201C, 0xD2), 1);
    EXPECT_EQ(font->non_symbolic_glyph(0x41, 0x41), 2);
    // With no Mac OS Roman code the subtable is not asked, although it maps 0xD2.
    EXPECT_EQ(font->non_symbolic_glyph(0xD2, std::nullopt), std::nullopt);  // a name Mac OS Roman lacks
    // glyph_index asks by the character itself, and 0x201C lies past format 0's 256 entries.
    EXPECT_EQ(font->glyph_index(0x201C), std::nullopt);
}

TEST(RawTrueType, WithAUnicodeSubtableOnlyUnicodeSubtablesAreAsked) {
    // eacute: U+00E9, Mac OS Roman 0x8E. The Mac Roman subtable maps 0xE9
    // (Egrave there) to glyph 1 and 0x8E to glyph 2, the Unicode ones U+00E9
    // to glyph 3 or 4.
    const auto mac_roman = test_support::cmap_format_0({{0xE9, 1}, {0x8E, 2}});
    const auto unicode_3 = test_support::cmap_format_4({{0xE9, 3}});
    const auto unicode_4 = test_support::cmap_format_4({{0xE9, 4}});
    const auto other = test_support::cmap_format_4({{0x41, 5}});
    struct Case {
        const char* name;
        std::vector<test_support::CmapEncoding> records;
        bool unicode;
        std::optional<uint16_t> glyph;
    };
    // The Unicode lookup is by U+00E9 and the Mac Roman one by 0x8E. In the last case (3,2) comes
    // first and is asked by the character, giving 3 before Mac Roman is reached.
    const Case cases[] = {
        {"Mac Roman before (3,1)", {{1, 0, mac_roman}, {3, 1, unicode_3}}, true, 3},
        {"Mac Roman before (3,10)", {{1, 0, mac_roman}, {3, 10, unicode_3}}, true, 3},
        {"Mac Roman before platform 0", {{1, 0, mac_roman}, {0, 3, unicode_3}}, true, 3},
        {"Unicode subtables in table order", {{0, 3, unicode_4}, {3, 1, unicode_3}}, true, 4},
        {"no fallback to Mac Roman", {{1, 0, mac_roman}, {3, 1, other}}, true, std::nullopt},
        {"nor to another platform 3 encoding", {{3, 2, unicode_3}, {3, 1, other}}, true, std::nullopt},
        {"without Unicode: the Mac Roman code", {{3, 0, unicode_4}, {1, 0, mac_roman}}, false, 2},
        {"without Unicode: other subtables by the character", {{3, 2, unicode_3}, {1, 0, mac_roman}}, false, 3},
    };
    for (const Case& c : cases) {
        const std::string face = test_support::truetype_face(c.records, 6, {500});
        const auto font = RawTrueType::parse(face);
        ASSERT_TRUE(font) << c.name;
        EXPECT_EQ(font->has_unicode_cmap, c.unicode) << c.name;
        EXPECT_EQ(font->non_symbolic_glyph(0xE9, 0x8E), c.glyph) << c.name;
    }
}

TEST(RawTrueType, AdvancesOfGlyphsPastTheLongMetricsShareTheLast) {
    // Eight glyphs share three long metrics, so glyphs 3 to 7 take the last advance, 300.
    const std::string face = test_support::truetype_face({}, 8, {100, 200, 300}, 2048);
    const auto font = RawTrueType::parse(face);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->number_of_h_metrics, 3);
    EXPECT_EQ(font->units_per_em, 2048);
    EXPECT_EQ(font->glyph_count, 8u);
    // No records are given, so the face has no cmap and glyph_index answers none.
    EXPECT_FALSE(font->cmap);
    EXPECT_EQ(font->glyph_hor_advance(1), 200);
    EXPECT_EQ(font->glyph_hor_advance(7), 300);
    EXPECT_EQ(font->glyph_hor_advance(8), std::nullopt);  // past the glyph count
    EXPECT_EQ(font->glyph_index(65), std::nullopt);
}

TEST(RawTrueType, MissingOrShortTablesLeaveTheirFieldsAbsent) {
    // No hmtx: no advances. An hmtx shorter than its long metrics: none past its end.
    std::vector<test_support::SfntTable> tables = test_support::required_tables();
    const std::string bare = test_support::sfnt_directory(tables);
    auto font = RawTrueType::parse(bare);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->hmtx);
    EXPECT_EQ(font->glyph_hor_advance(0), std::nullopt);

    std::string hhea = test_support::hhea_table();
    // numberOfHMetrics sits at offset 34 of hhea. Setting it to 4 asks for more long metrics than
    // the 6-byte hmtx holds.
    test_support::set_u16(hhea, 34, 4);
    // The hmtx bytes hold metric 0 (advance 0x0102, lsb 0) and only the advance of metric 1. The
    // advance of glyph 2 would start at byte 8, past the end.
    tables = {{"head", test_support::head_table()}, {"hhea", hhea}, {"maxp", test_support::maxp_table(0x00005000, 4)},
              {"hmtx", std::string("\x01\x02\0\0\x03\x04", 6)}};
    const std::string short_hmtx = test_support::sfnt_directory(tables);
    font = RawTrueType::parse(short_hmtx);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyph_hor_advance(1), 0x0304);
    EXPECT_EQ(font->glyph_hor_advance(2), std::nullopt);

    EXPECT_FALSE(RawTrueType::parse("not a font"));
}

// Returns none when the file cannot be opened, otherwise all of its bytes.
std::optional<std::string> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RawTrueType, InstalledDebianFontsParseAndMap) {
    std::vector<std::filesystem::path> paths;
    for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"}) {
        // The error_code overload gives an empty walk for a missing folder instead of throwing.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".ttf") paths.push_back(entry.path());
    }
    // Skips rather than fails when neither folder holds a .ttf.
    if (paths.empty()) GTEST_SKIP() << "no Debian TrueType fonts installed";
    for (const auto& path : paths) {
        const auto bytes = read_file(path.c_str());
        ASSERT_TRUE(bytes) << path;
        const auto font = RawTrueType::parse(*bytes);
        ASSERT_TRUE(font) << path;
        ASSERT_TRUE(font->cmap && font->units_per_em && font->glyph_count) << path;
        // Covers an ASCII letter, a Latin-1 letter and a character past Latin-1. Each must map
        // below the glyph count to a glyph with a positive advance.
        for (char32_t c : {U'A', U'z', U'\u00E9', U'\u20AC'}) {
            const auto glyph = font->glyph_index(c);
            ASSERT_TRUE(glyph) << path << " " << uint32_t(c);
            EXPECT_LT(*glyph, *font->glyph_count);
            const auto advance = font->glyph_hor_advance(*glyph);
            ASSERT_TRUE(advance) << path;
            EXPECT_GT(*advance, 0) << path;
        }
        EXPECT_NE(font->glyph_index(U'A'), font->glyph_index(U'B')) << path;
        // The last code point is expected to be unmapped in these fonts.
        EXPECT_EQ(font->glyph_index(0x10FFFF), std::nullopt) << path;
    }
}

}  // namespace
}  // namespace tessora::fontfile
