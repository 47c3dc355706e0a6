/*
 * Tests the CID-font pieces: parsing /W into width groups with /DW, mapping CIDs to glyphs through
 * /CIDToGIDMap, recognising subset names, and the /CIDToGIDMap and /CIDSet checks that
 * inspect_fonts makes on composite fonts. The width tests parse a font dictionary straight from
 * text and call parse_cid_widths through a FreshResolver. The composite tests build a Type 0 font
 * with one descendant and read counts or exact findings from the summary. Uses in render mode 3
 * separate the general /CIDToGIDMap finding from its PDF/A-1 counterpart.
 */
#include "fonts/cid_fonts.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "fonts/font_resources.h"
#include "support/sfnt_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// Parses the text into doc, finishes the document so references resolve, and returns the parsed
// widths, or nullopt when parse_cid_widths fails.
std::optional<CidWidths> widths_of(std::string_view cid_font_text) {
    pdf::Document doc;
    const pdf::Object font = test_support::parse_object(doc, cid_font_text);
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    auto widths = parse_cid_widths(resolver, *font.as_dictionary());
    if (!widths) return std::nullopt;
    return *widths;
}

TEST(CidWidths, ReadsBothFormsOfW) {
    using Expected = std::vector<std::pair<uint16_t, std::optional<double>>>;
    struct Case {
        const char* name;
        const char* font;
        Expected widths;
    };
    const std::optional<double> none;
    // In the first case, /x leaves CID 2 without a width, and CIDs 4, 21 and 0 fall back to /DW
    // 900. Once reading stops early, at 3.5, at 70000 or at a range missing its width, CIDs
    // outside the groups already read get no width even with /DW. In the overlap case, CID 15
    // takes 300 from the earlier range, 21 is the list's seventh entry (7), and 22 falls to
    // 0..65535 with 9. 16777217 rounds to 16777216 in float.
    const Case cases[] = {
        {"list and range forms", "<< /W [1 [500 /x 700] 10 20 300] /DW 900 >>",
         {{1, 500}, {2, none}, {3, 700}, {4, 900}, {10, 300}, {20, 300}, {21, 900}, {0, 900}}},
        {"reading stops at a real first CID: outside the groups no width, /DW or not",
         "<< /W [1 [500] 3.5 4 600] /DW 900 >>", {{1, 500}, {4, none}, {2, none}}},
        {"a backward range holds no CID", "<< /W [5 2 100] /DW 7 >>", {{2, 7}, {5, 7}}},
        {"no /DW and no group: no width", "<< /W [1 1 100] >>", {{1, 100}, {2, none}}},
        {"the first group that holds a CID decides", "<< /W [10 20 300 15 [1 2 3 4 5 6 7] 0 65535 9] >>",
         {{10, 300}, {15, 300}, {20, 300}, {21, 7}, {22, 9}, {9, 9}, {65535, 9}}},
        {"a list runs to the last CID and no further", "<< /W [65534 [1 2 3]] /DW 4 >>", {{65534, 1}, {65535, 2}}},
        {"widths are read in single precision", "<< /W [0 [0.1] 1 1 16777217] >>",
         {{0, double(0.1f)}, {1, 16777216.0}}},
        {"a CID beyond 16 bits stops reading", "<< /W [1 70000 5] /DW 3 >>", {{1, none}, {0, none}}},
        {"a range without its width stops reading", "<< /W [1 2] /DW 3 >>", {{1, none}}},
        {"/W that is no array: /DW everywhere", "<< /W 5 /DW 3 >>", {{1, 3}}},
    };
    for (const auto& c : cases) {
        const auto widths = widths_of(c.font);
        ASSERT_TRUE(widths) << c.name;
        // Each expected CID is looked up on its own, so a case lists only the CIDs it tests.
        for (const auto& [cid, width] : c.widths) EXPECT_EQ(widths->width_for(cid), width) << c.name << " CID " << cid;
    }
}

// A /W array of many overlapping full ranges is indexed, never expanded.
TEST(CidWidths, HugeRangesAreNotExpanded) {
    std::string text = "<< /W [";
    // Expanded, 20,000 full ranges would be over a billion CID entries, so the test expects one
    // group per range instead.
    for (int i = 0; i < 20000; ++i) text += "0 65535 " + std::to_string(i) + " ";
    text += "] >>";
    const auto widths = widths_of(text);
    ASSERT_TRUE(widths);
    EXPECT_EQ(widths->groups().size(), 20000u);
    // CID 40000 lies in every range and takes the first range's width, 0.
    EXPECT_EQ(widths->width_for(40000), 0.0);
}

// One list of 65,536 widths named 20,000 times by /W is read once.
TEST(CidWidths, AListNamedManyTimesIsReadOnce) {
    pdf::Document doc;
    std::string list = "[";
    for (int i = 0; i < 65536; ++i) list += "1 ";
    add_text_object(doc, 5, list + "]");
    std::string text = "<< /W [";
    // Each group starts its list at CID i, and a list runs no further than CID 65535.
    for (int i = 0; i < 20000; ++i) text += std::to_string(i) + " 5 0 R ";
    const pdf::Object font = test_support::parse_object(doc, text + "] >>");
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    auto widths = parse_cid_widths(resolver, *font.as_dictionary());
    ASSERT_TRUE(widths);
    ASSERT_EQ(widths->groups().size(), 20000u);
    // Equal pointers show that every group shares one parsed list rather than holding a copy per
    // reference.
    EXPECT_EQ(widths->groups().front().list.get(), widths->groups().back().list.get());
    // CID 65535 is reached through the last entry of group 0, which is 1.
    EXPECT_EQ(widths->width_for(65535), 1.0);
}

TEST(CidToGidMap, GlyphForCid) {
    // Each CID reads two big-endian bytes at offset 2×CID. CID 0 gives 5, CID 2 gives 0x0102 and
    // CID 4 gives 0xFFFF, while CID 5 starts past the 10 bytes and so has no glyph.
    const auto table = std::make_shared<const pdf::ByteBuffer>(pdf::ByteBuffer::copy_of(std::string_view("\x00\x05\x00\x00\x01\x02\x00\x07\xFF\xFF", 10)));
    const CidToGidMap map{CidToGidMap::Kind::Table, table};
    EXPECT_EQ(map.glyph_for(0), 5);
    EXPECT_EQ(map.glyph_for(1), 0);
    EXPECT_EQ(map.glyph_for(2), 0x0102);
    EXPECT_EQ(map.glyph_for(4), 0xFFFF);
    EXPECT_EQ(map.glyph_for(5), std::nullopt);
    // With only three bytes, CID 1 would need bytes 2 and 3, so the trailing half entry yields no
    // glyph.
    const CidToGidMap odd{CidToGidMap::Kind::Table, std::make_shared<const pdf::ByteBuffer>(pdf::ByteBuffer::copy_of(std::string_view("\x00\x05\x00", 3)))};
    EXPECT_EQ(odd.glyph_for(1), std::nullopt);
    // Identity returns the CID itself, while a default-constructed map yields no glyph.
    EXPECT_EQ((CidToGidMap{CidToGidMap::Kind::Identity, nullptr}.glyph_for(700)), 700);
    EXPECT_EQ(CidToGidMap{}.glyph_for(0), std::nullopt);
}

TEST(CidFonts, SubsetNames) {
    // A subset name is exactly six uppercase letters followed by '+', and the rest may be empty.
    EXPECT_TRUE(is_subset_font_name("ABCDEF+Name"));
    EXPECT_TRUE(is_subset_font_name("ABCDEF+"));
    EXPECT_FALSE(is_subset_font_name("ABCDE+Name"));
    EXPECT_FALSE(is_subset_font_name("abcdef+Name"));
    EXPECT_FALSE(is_subset_font_name("ABCDEF-Name"));
}

// A Type 0 font 5 whose descendant 6 (with descriptor 7) is described by
// `descendant_entries`; 20 is an sfnt program, 21 a /CIDSet stream.
pdf::Document composite_document(const std::string& descendant_entries, const std::string& descriptor_entries) {
    pdf::Document doc;
    add_text_stream(doc, 20, "<< >>", test_support::minimal_face());
    // Stream 21 holds one byte and serves as either a /CIDToGIDMap stream or a /CIDSet stream,
    // depending on which entry names it.
    add_text_stream(doc, 21, "<< >>", "\xFF");
    add_text_object(doc, 5,
        "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
    add_text_object(doc, 6, "<< /Type /Font /FontDescriptor 7 0 R " + descendant_entries + " >>");
    add_text_object(doc, 7, "<< /Type /FontDescriptor " + descriptor_entries + " >>");
    test_support::finish_document(doc);
    return doc;
}

// Each case counts the findings in three lists for a single use of font 5 in the given render
// mode.
TEST(CompositeFont, CidToGidMapAndCidSetChecks) {
    struct Case {
        const char* name;
        std::string descendant;
        std::string descriptor;
        int64_t render_mode;
        size_t cid_to_gid_map;
        size_t cid_to_gid_map_pdfa1;
        size_t without_cidset;
    };
    const std::string type2 = "/Subtype /CIDFontType2 /BaseFont /F ";
    // Only /Identity or a stream counts as a valid map, and a descriptor without a program skips
    // the map check. Render mode 3 removes only the PDF/A-1 finding. A subset name needs /CIDSet
    // as a stream, and an array counts as none.
    const Case cases[] = {
        {"Identity", type2 + "/CIDToGIDMap /Identity", "/FontFile2 20 0 R", 0, 0, 0, 0},
        {"a stream, whatever it holds", type2 + "/CIDToGIDMap 21 0 R", "/FontFile2 20 0 R", 0, 0, 0, 0},
        {"another name", type2 + "/CIDToGIDMap /Foo", "/FontFile2 20 0 R", 0, 1, 1, 0},
        {"missing", type2, "/FontFile2 20 0 R", 0, 1, 1, 0},
        {"missing, first used invisibly", type2, "/FontFile2 20 0 R", 3, 1, 0, 0},
        {"a dangling reference", type2 + "/CIDToGIDMap 99 0 R", "/FontFile2 20 0 R", 0, 1, 1, 0},
        {"not embedded: no map check", type2, "", 0, 0, 0, 0},
        {"a CIDFontType0 needs no map", "/Subtype /CIDFontType0 /BaseFont /F", "/FontFile2 20 0 R", 0, 0, 0, 0},
        {"a subset with a /CIDSet stream", "/Subtype /CIDFontType0 /BaseFont /ABCDEF+F", "/CIDSet 21 0 R", 0, 0, 0, 0},
        {"a subset without /CIDSet", "/Subtype /CIDFontType0 /BaseFont /ABCDEF+F", "", 0, 0, 0, 1},
        {"a subset whose /CIDSet is an array", "/Subtype /CIDFontType0 /BaseFont /ABCDEF+F", "/CIDSet [1]", 0, 0, 0, 1},
        {"not a subset name", "/Subtype /CIDFontType0 /BaseFont /ABCDE+F", "", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const pdf::Document doc = composite_document(c.descendant, c.descriptor);
        auto summary = inspect_fonts(doc, {indirect_use(5, c.render_mode)});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->cid_to_gid_map.size(), c.cid_to_gid_map) << c.name;
        EXPECT_EQ(summary->cid_to_gid_map_pdfa1.size(), c.cid_to_gid_map_pdfa1) << c.name;
        EXPECT_EQ(summary->cid_subset_without_cidset.size(), c.without_cidset) << c.name;
    }
    // This last check pins down the exact object and text of the missing-map finding.
    const pdf::Document doc = composite_document(type2, "/FontFile2 20 0 R");
    auto summary = inspect_fonts(doc, {indirect_use(5)});
    ASSERT_TRUE(summary);
    const std::vector<RuleFailure> expected = {
        {PdfObjectId{5, 0}, "font object 5 0 has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap"}};
    EXPECT_EQ(summary->cid_to_gid_map, expected);
}

TEST(CompositeFont, ThePdfA1CidToGidMapFindingFollowsEveryUse) {
    // Type 0 fonts 5 and 8 share an embedded CIDFontType2 without /CIDToGIDMap.
    pdf::Document doc;
    add_text_stream(doc, 20, "<< >>", test_support::minimal_face());
    add_text_object(doc, 7, "<< /Type /FontDescriptor /FontFile2 20 0 R >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /FontDescriptor 7 0 R >>");
    // Both Type 0 fonts name the same descendant 6, so every use is checked against one shared
    // CIDFont.
    for (uint32_t number : {5u, 8u})
        add_text_object(doc, number,
                        "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [6 0 R] >>");
    test_support::finish_document(doc);
    // Builds the expected finding for a Type 0 font number at generation 0.
    const auto finding = [](uint32_t number) {
        const std::string label = "font object " + std::to_string(number) + " 0";
        return RuleFailure{PdfObjectId{number, 0},
                           label + " has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap"};
    };
    struct Case {
        const char* name;
        std::vector<content::FontUse> uses;
        std::vector<RuleFailure> pdfa1;
    };
    const std::vector<Case> cases = {
        // Font 8 is first seen invisibly and keeps the place of that first sight.
        {"shown invisibly, then visibly", {indirect_use(8, 3), indirect_use(5, 0), indirect_use(8, 0)},
         {finding(8), finding(5)}},
        {"shown invisibly only", {indirect_use(8, 3), indirect_use(5, 0), indirect_use(8, 3)}, {finding(5)}},
    };
    for (const Case& c : cases) {
        auto summary = inspect_fonts(doc, c.uses);
        ASSERT_TRUE(summary) << c.name;
        // The general finding follows each font's first sight in any render mode, so 8 comes
        // before 5 in both cases.
        EXPECT_EQ(summary->cid_to_gid_map, (std::vector<RuleFailure>{finding(8), finding(5)})) << c.name;
        // The PDF/A-1 list leaves out fonts shown only in render mode 3. Font 8, once it is also
        // shown visibly, is listed at its first, invisible, position ahead of 5.
        EXPECT_EQ(summary->cid_to_gid_map_pdfa1, c.pdfa1) << c.name;
    }
}

}  // namespace
}  // namespace tessora::fonts
