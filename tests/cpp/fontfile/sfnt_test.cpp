/*
 * Tests parse_face on sfnt font data built with the test_support builders. The cases cover which
 * inputs parse, which FaceError each broken input yields, how table lookups treat duplicate and
 * out-of-range records, how a face is picked from a collection by index, and whether installed
 * fonts read from disk parse. The two helpers derive table lists from required_tables by dropping
 * or replacing one tag, and sfnt_directory turns such a list into bytes. Offsets patched with
 * set_u16 rely on that layout: a 12-byte header, then one 16-byte record per table in list order.
 */
#include "fontfile/sfnt.h"

#include "support/sfnt_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace tessora::fontfile::sfnt {
namespace {

using test_support::head_table;
using test_support::hhea_table;
using test_support::maxp_table;
using test_support::minimal_face;
using test_support::required_tables;
using test_support::sfnt_directory;
using test_support::SfntTable;

// Returns the required tables with every table of the given tag left out, so the directory lacks
// that record entirely.
std::vector<SfntTable> without(std::string_view tag) {
    std::vector<SfntTable> tables;
    for (auto& table : required_tables())
        if (table.tag != tag) tables.push_back(table);
    return tables;
}

// Returns the required tables with the data of the table of the given tag swapped for the given
// bytes; the other tables and the order are kept.
std::vector<SfntTable> replacing(std::string_view tag, std::string data) {
    auto tables = required_tables();
    for (auto& table : tables)
        if (table.tag == tag) table.data = std::move(data);
    return tables;
}

TEST(Sfnt, WhatParsesAsAFontFile) {
    std::string cut_directory = minimal_face();
    // 12 header bytes plus two whole 16-byte records plus 8 bytes leaves the third record half
    // present.
    cut_directory.resize(12 + 16 * 2 + 8);  // the third record is cut in half

    std::string head_outside = sfnt_directory(required_tables());
    // A record's 32-bit offset field starts 8 bytes into it. Writing 0x7FFF into that field's
    // upper two bytes in the first record makes the offset about 0x7FFF0000, roughly 2 GB.
    test_support::set_u16(head_outside, 12 + 8, 0x7FFF);  // head's offset points far past the end

    // Each table is cut to a length the cases below expect parse_face to refuse.
    std::string maxp_too_short = maxp_table();
    maxp_too_short.resize(5);
    std::string head_too_short = head_table();
    head_too_short.resize(53);
    std::string hhea_too_short = hhea_table();
    hhea_too_short.resize(35);

    struct Case {
        const char* name;
        std::string data;
        std::optional<FaceError> error;  // none: parses
    };
    // Several distinct faults in head, hhea and maxp fold into a single error per table.
    // unitsPerEm of 15 and of 16385 are both refused, bracketing the accepted range from below and
    // above. Longer tables and padding are accepted.
    const Case cases[] = {
        {"TrueType version", minimal_face(), std::nullopt},
        {"'true' version", minimal_face(tag("true")), std::nullopt},
        {"OpenType with CFF outlines", minimal_face(tag("OTTO")), std::nullopt},
        {"maxp version 1.0 with only six bytes", sfnt_directory(replacing("maxp", maxp_table(0x00010000))),
         std::nullopt},
        {"longer tables than needed", sfnt_directory(replacing("hhea", hhea_table() + "padding")), std::nullopt},
        {"a collection's first face", test_support::collection({required_tables()}), std::nullopt},
        {"empty data", "", FaceError::UnknownMagic},
        {"three bytes", std::string("\x00\x01\x00", 3), FaceError::UnknownMagic},
        {"Type 1 program", "%!PS-AdobeFont-1.0: Foo", FaceError::UnknownMagic},
        {"'typ1' version", minimal_face(tag("typ1")), FaceError::UnknownMagic},
        {"offset table cut short", minimal_face().substr(0, 10), FaceError::Malformed},
        {"truncated table record", cut_directory, FaceError::Malformed},
        {"collection without faces", test_support::collection({}), FaceError::FaceIndexOutOfBounds},
        {"missing head", sfnt_directory(without("head")), FaceError::NoHead},
        {"head outside the data", head_outside, FaceError::NoHead},
        {"head of 53 bytes", sfnt_directory(replacing("head", head_too_short)), FaceError::NoHead},
        {"unitsPerEm 15", sfnt_directory(replacing("head", head_table(15))), FaceError::NoHead},
        {"unitsPerEm 16385", sfnt_directory(replacing("head", head_table(16385))), FaceError::NoHead},
        {"indexToLocFormat 2", sfnt_directory(replacing("head", head_table(1000, 2))), FaceError::NoHead},
        {"missing hhea", sfnt_directory(without("hhea")), FaceError::NoHhea},
        {"hhea of 35 bytes", sfnt_directory(replacing("hhea", hhea_too_short)), FaceError::NoHhea},
        {"missing maxp", sfnt_directory(without("maxp")), FaceError::NoMaxp},
        {"maxp of 5 bytes", sfnt_directory(replacing("maxp", maxp_too_short)), FaceError::NoMaxp},
        {"maxp without glyphs", sfnt_directory(replacing("maxp", maxp_table(0x00005000, 0))), FaceError::NoMaxp},
        {"maxp version 2.0", sfnt_directory(replacing("maxp", maxp_table(0x00020000))), FaceError::NoMaxp},
    };
    for (const auto& c : cases) {
        auto face = parse_face(c.data);
        if (!c.error) {
            EXPECT_TRUE(face) << c.name;
        } else {
            // ASSERT rather than EXPECT, so error() is never read from a result that holds a face.
            ASSERT_FALSE(face) << c.name;
            EXPECT_EQ(face.error(), *c.error) << c.name;
        }
    }
}

TEST(Sfnt, TablesByTagAnswerMissingTablesAsMissing) {
    auto tables = required_tables();
    // Two cmap records, to see which one table() answers with.
    tables.push_back({"cmap", "CMAP"});
    tables.push_back({"cmap", "second"});
    tables.push_back({"glyf", "outside"});
    std::string data = sfnt_directory(tables);
    // glyf is the sixth table of the list, index 5, so its record starts 12 + 16 × 5 = 92 bytes
    // in. Its length field is 12 bytes into the record, and 0x0100 in the field's upper half makes
    // a length of at least 0x01000000.
    const size_t glyf_record = 12 + 16 * 5;
    test_support::set_u16(data, glyf_record + 12, 0x0100);  // length far past the end
    auto face = parse_face(data);
    ASSERT_TRUE(face);
    // A record whose bytes fall outside the data still counts among the records; only table()
    // treats it as missing.
    EXPECT_EQ(face->records.size(), 6u);
    EXPECT_EQ(face->table(tag("cmap")), std::optional<std::string_view>("CMAP"));  // the first record wins
    EXPECT_EQ(face->table(tag("glyf")), std::nullopt);
    EXPECT_EQ(face->table(tag("post")), std::nullopt);
    EXPECT_EQ(face->table(tag("maxp"))->size(), 6u);
}

// Index 1 selects the second face of a two-face collection, and index 2 is out of bounds. Data
// that is not a collection holds only face 0.
TEST(Sfnt, CollectionFacesByIndex) {
    auto second = required_tables();
    second.push_back({"name", "second face"});
    const std::string data = test_support::collection({required_tables(), second});
    auto face = parse_face(data, 1);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->table(tag("name")), std::optional<std::string_view>("second face"));
    EXPECT_EQ(parse_face(data, 2).error(), FaceError::FaceIndexOutOfBounds);
    EXPECT_EQ(parse_face(minimal_face(), 1).error(), FaceError::FaceIndexOutOfBounds);

    std::string nested = test_support::collection({required_tables()});
    // A one-face collection has a 12-byte header and one 4-byte offset, so the face's own version
    // tag starts at byte 16. A face that is itself a collection is refused as UnknownMagic rather
    // than read as nested.
    nested.replace(16, 4, "ttcf");  // the face's own version is another collection
    EXPECT_EQ(parse_face(nested).error(), FaceError::UnknownMagic);
}

// Real fonts from the Debian font packages that the bootstrap installs.
TEST(Sfnt, RealFontsParse) {
    const char* paths[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
        "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    };
    size_t found = 0;
    // A path that cannot be opened is skipped; only the fonts found are checked.
    for (const char* path : paths) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        ++found;
        const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto face = parse_face(data);
        ASSERT_TRUE(face) << path;
        for (const char* name : {"cmap", "hmtx", "name", "post"}) {
            // Packs the four characters big-endian, first character in the top byte. Casting
            // through uint8_t keeps a byte above 0x7F from sign-extending into the upper bits.
            uint32_t t = uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                         uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
            EXPECT_TRUE(face->table(t)) << path << " " << name;
        }
        // An OTTO font must carry a CFF table and no glyf table, and any other font the reverse.
        const bool cff_outlines = face->sfnt_version == tag("OTTO");
        EXPECT_EQ(bool(face->table(tag("CFF "))), cff_outlines) << path;
        EXPECT_EQ(bool(face->table(tag("glyf"))), !cff_outlines) << path;
    }
    // The skip comes after the loop, so it applies only when none of the fonts was found.
    if (found == 0) GTEST_SKIP() << "no Debian font package installed";
}

}  // namespace
}  // namespace tessora::fontfile::sfnt
