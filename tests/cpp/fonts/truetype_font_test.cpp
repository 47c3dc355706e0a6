/*
 * Tests the TrueType rules on /Encoding and the embedded cmap. Font 5 has descriptor 6 and, when a
 * cmap is given, program 7. It is inspected once, and the findings of every truetype_nonsymbolic
 * and truetype_symbolic list are compared as "<list>: <text>" in the order of the summary's table.
 * The descriptor's /Flags decide which family of rules applies, and each case varies the encoding
 * and the platform and encoding IDs of the cmap subtables. Two more tests cover a cmap header that
 * counts zero subtables and a /Flags value whose references loop.
 */
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "support/truetype_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_support::CmapEncoding;
using test_fonts::finding_lines;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// Each subtable maps one code to glyph 1: A in a format 4 table, 0xF041 in the symbol area of a
// format 4 table, and byte 0x41 in a format 0 table. Each case supplies its own platform and
// encoding IDs.
std::string unicode_subtable() { return test_support::cmap_format_4({{0x41, 1}}); }
std::string symbol_subtable() { return test_support::cmap_format_4({{0xF041, 1}}); }
std::string mac_subtable() { return test_support::cmap_format_0({{0x41, 1}}); }

// Font 5 with descriptor 6 and, when a cmap is given, the program 7.
pdf::Document truetype_document(int flags, const std::string& encoding,
                                 std::optional<std::vector<CmapEncoding>> cmap) {
    pdf::Document doc;
    std::string descriptor = "<< /Type /FontDescriptor /Flags " + std::to_string(flags);
    // Without a cmap there is no program at all, and the descriptor has no /FontFile2; the
    // no-program cases rely on this.
    if (cmap) {
        add_text_stream(doc, 7, "<< >>", test_support::truetype_face(*cmap, 2, {500}));
        descriptor += " /FontFile2 7 0 R";
    }
    add_text_object(doc, 6, descriptor + " >>");
    // Only code 65 has a width, and an empty encoding string leaves /Encoding out.
    add_text_object(doc, 5,
                    "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 65 /LastChar 65 /Widths [500] "
                    "/FontDescriptor 6 0 R " +
                        encoding + " >>");
    test_support::finish_document(doc);
    return doc;
}

// Every finding of the TrueType encoding and cmap lists as "<list>: <text
// after the label>".
std::vector<std::string> truetype_findings(const FontSummary& summary) {
    // Besides removing the label, finding_lines requires every such finding to name font object 5
    // 0.
    return finding_lines(summary, {"truetype_nonsymbolic", "truetype_symbolic"}, "font object 5 0 ");
}

// The Symbolic (4) and Nonsymbolic (32) bits of the descriptor's /Flags.
constexpr int kSymbolic = 4;
constexpr int kNonSymbolic = 32;
const std::string kLacks = "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
// Unlike kLacks, this text already begins with its list name, because it comes from a single list.
const std::string kUa =
    "truetype_nonsymbolic_encoding_pdfua1: is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding "
    "mapping to the Adobe Glyph List and Microsoft Unicode cmap";

TEST(TrueTypeFont, EncodingAndCmapRules) {
    struct Case {
        const char* name;
        int flags;
        std::string encoding;
        std::optional<std::vector<CmapEncoding>> cmap;  // none: no program
        std::vector<std::string> findings;
    };
    // Standard names in /Differences on WinAnsi fail only the PDF/A-1 list, while an unknown name,
    // or no Unicode cmap, also fails the general and PDF/UA-1 lists. /Differences without
    // /BaseEncoding does not count as an /Encoding for a symbolic font.
    const std::vector<Case> cases = {
        {"symbolic with an encoding and two subtables", kSymbolic, "/Encoding /WinAnsiEncoding",
         std::vector<CmapEncoding>{{1, 0, mac_subtable()}, {3, 0, symbol_subtable()}},
         {"truetype_symbolic_encoding: is symbolic but specifies an /Encoding",
          "truetype_symbolic_cmap_pdfa1: is symbolic but its embedded TrueType program contains 2 cmap subtables"}},
        {"symbolic without a Microsoft Symbol subtable", kSymbolic, "",
         std::vector<CmapEncoding>{{1, 0, mac_subtable()}, {3, 1, unicode_subtable()}},
         {"truetype_symbolic_cmap_pdfa1: is symbolic but its embedded TrueType program contains 2 cmap subtables",
          "truetype_symbolic_cmap: is symbolic but its embedded TrueType program contains 2 cmap subtables"}},
        {"symbolic with one Unicode subtable", kSymbolic, "", std::vector<CmapEncoding>{{3, 1, unicode_subtable()}},
         {}},
        {"symbolic with differences alone names no encoding", kSymbolic, "/Encoding << /Differences [65 /A] >>",
         std::vector<CmapEncoding>{{3, 0, symbol_subtable()}}, {}},
        {"non-symbolic WinAnsi with a Unicode cmap", kNonSymbolic, "/Encoding /WinAnsiEncoding",
         std::vector<CmapEncoding>{{3, 1, unicode_subtable()}}, {}},
        {"non-symbolic WinAnsi with a Macintosh cmap only", kNonSymbolic, "/Encoding /WinAnsiEncoding",
         std::vector<CmapEncoding>{{1, 0, mac_subtable()}}, {kUa}},
        {"differences of standard names", kNonSymbolic,
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space] >>",
         std::vector<CmapEncoding>{{3, 1, unicode_subtable()}}, {"truetype_nonsymbolic_encoding_pdfa1: " + kLacks}},
        {"differences of an unknown name", kNonSymbolic,
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /uniXYZ] >>",
         std::vector<CmapEncoding>{{3, 1, unicode_subtable()}},
         {"truetype_nonsymbolic_encoding_pdfa1: " + kLacks, "truetype_nonsymbolic_encoding: " + kLacks, kUa}},
        {"differences of standard names without a Unicode cmap", kNonSymbolic,
         "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [32 /space] >>",
         std::vector<CmapEncoding>{{1, 0, mac_subtable()}},
         {"truetype_nonsymbolic_encoding_pdfa1: " + kLacks, "truetype_nonsymbolic_encoding: " + kLacks, kUa}},
        {"no encoding and no program", kNonSymbolic, "", std::nullopt,
         {"truetype_nonsymbolic_encoding_pdfa1: " + kLacks, "truetype_nonsymbolic_encoding: " + kLacks, kUa}},
        {"WinAnsi and no program", kNonSymbolic, "/Encoding /WinAnsiEncoding", std::nullopt, {}},
        {"one Microsoft Symbol subtable", kNonSymbolic, "/Encoding /WinAnsiEncoding",
         std::vector<CmapEncoding>{{3, 0, symbol_subtable()}},
         {kUa, "truetype_nonsymbolic_cmap: is non-symbolic but its embedded TrueType program has 1 cmap subtables including a "
               "Microsoft Symbol cmap"}},
        {"an empty cmap table", kNonSymbolic, "/Encoding /WinAnsiEncoding", std::vector<CmapEncoding>{},
         {kUa}},  // the face has no cmap table at all: no cmap summary
        {"no flags read as non-symbolic", 0, "/Encoding /MacRomanEncoding",
         std::vector<CmapEncoding>{{3, 1, unicode_subtable()}}, {}},
    };
    // Every case inspects the same single use of font 5, with no rendered bytes.
    for (const Case& c : cases) {
        const pdf::Document doc = truetype_document(c.flags, c.encoding, c.cmap);
        auto summary = inspect_fonts(doc, {indirect_use(5)});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(truetype_findings(*summary), c.findings) << c.name;
    }
}

TEST(TrueTypeFont, AZeroSubtableCmapIsNamedWithoutASymbolCmap) {
    pdf::Document doc;
    std::string face = test_support::truetype_face({{3, 1, unicode_subtable()}}, 2, {500});
    // Empty the cmap table: version 0 with no encoding records.
    const size_t cmap_at = face.find(test_support::cmap_table({{3, 1, unicode_subtable()}}));
    ASSERT_NE(cmap_at, std::string::npos);
    // Offset 2 of the cmap header holds the number of encoding records. Zero leaves the table
    // present but empty, unlike the empty-table case above, where the face has no cmap at all, and
    // the cmap finding then counts 0 subtables.
    test_support::set_u16(face, cmap_at + 2, 0);
    add_text_stream(doc, 7, "<< >>", face);
    add_text_object(doc, 6, "<< /Type /FontDescriptor /Flags 32 /FontFile2 7 0 R >>");
    add_text_object(doc, 5, "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding "
                            "/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 6 0 R >>");
    test_support::finish_document(doc);
    auto summary = inspect_fonts(doc, {indirect_use(5)});
    ASSERT_TRUE(summary);
    const std::vector<std::string> expected = {
        kUa, "truetype_nonsymbolic_cmap: is non-symbolic but its embedded TrueType program has 0 cmap subtables and no "
             "Microsoft Symbol cmap"};
    EXPECT_EQ(truetype_findings(*summary), expected);
}

TEST(TrueTypeFont, AFlagsCycleEndsTheInspection) {
    pdf::Document doc;
    // Objects 8 and 9 refer to each other, so resolving /Flags never reaches a value. The
    // inspection fails with the reference depth error at the default limit instead of giving a
    // summary.
    add_text_object(doc, 8, "9 0 R");
    add_text_object(doc, 9, "8 0 R");
    add_text_object(doc, 6, "<< /Type /FontDescriptor /Flags 8 0 R >>");
    add_text_object(doc, 5, "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor 6 0 R >>");
    test_support::finish_document(doc);
    auto summary = inspect_fonts(doc, {indirect_use(5)});
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth));
}

}  // namespace
}  // namespace tessora::fonts
