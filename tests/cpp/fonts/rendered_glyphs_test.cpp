/*
 * Checks the glyphs that rendered bytes reach in an embedded TrueType or Type 1 program:
 * references to .notdef, glyphs the program lacks, and program widths that disagree with /Widths.
 * Most tests build a program with the support builders and wrap it as font 5, with descriptor 6
 * and program stream 7. Each then records one use of font 5 showing a few bytes and compares the
 * findings with the "font object 5 0 " label removed by texts. One test charges cmap lookups
 * against the object-count limit, one covers Type 0 CIDs and PDF/UA operations, and two read
 * installed system fonts and skip when those are absent.
 */
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "support/truetype_builder.h"
#include "support/type1_program_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;
using test_fonts::texts;


// Reported once per font, however many rendered bytes reach .notdef: the first TrueType test shows
// C and D twice each yet expects this message once.
const std::string kNotdefByte = "references the .notdef glyph for a rendered byte";

// Font 5, descriptor 6 and the program 7 under `program_key`.
pdf::Document simple_font_document(const std::string& subtype, const std::string& font_entries, int flags,
                                   const std::string& program_key, const std::string& program) {
    pdf::Document doc;
    // The program stream takes an empty dictionary. program_key is FontFile for the Type 1 tests
    // and FontFile2 for the TrueType ones, and flags goes into /Flags unchanged: 32 for
    // non-symbolic, 4 for symbolic.
    add_text_stream(doc, 7, "<< >>", program);
    add_text_object(doc, 6,
                    "<< /Type /FontDescriptor /Flags " + std::to_string(flags) + " /" + program_key + " 7 0 R >>");
    // font_entries is pasted into font 5's dictionary as is, so each test supplies /Encoding,
    // /FirstChar, /LastChar and /Widths itself or leaves them out.
    add_text_object(doc, 5,
                    "<< /Type /Font /Subtype /" + subtype + " /BaseFont /F /FontDescriptor 6 0 R " + font_entries +
                        " >>");
    test_support::finish_document(doc);
    return doc;
}

TEST(RenderedTrueTypeGlyphs, MissingGlyphsAndWidthMismatches) {
    // A and B map to glyphs 1 and 2, C to nothing, D to glyph 5 past the glyph count.
    const std::string program = test_support::truetype_face(
        {{3, 1, test_support::cmap_format_4({{0x41, 1}, {0x42, 2}, {0x44, 5}})}}, 3, {1000, 500, 602});
    const pdf::Document doc = simple_font_document(
        "TrueType", "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 67 /Widths [500 600 700]", 32, "FontFile2",
        program);
    // Each missing byte appears once in the presence list even though it is shown twice.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "ABCDDCBA")});
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->notdef_glyph), std::vector<std::string>{kNotdefByte});
    const std::vector<std::string> presence = {"has no embedded TrueType glyph for rendered byte 67",
                                               "has no embedded TrueType glyph for rendered byte 68"};
    EXPECT_EQ(texts(summary->truetype_glyph_presence), presence);
    // Only B is reported, because its advance of 602 differs from 600 by more than one unit; A's
    // 500 agrees, and C and D, which have no glyph, get no width finding at all.
    EXPECT_EQ(texts(summary->glyph_width),
              std::vector<std::string>{
                  "has rendered byte 66 width 602.000 in its embedded TrueType program but 600.000 in /Widths"});
}

TEST(RenderedTrueTypeGlyphs, CmapQuestionsAreAskedOncePerProgramAndChargedToTheStepBudget) {
    // Two thousand encoding records that find no glyph: every question asks
    // them all. Ten characters shown by each of fifty fonts cost 20,000
    // lookups per program, about 312 steps.
    const std::string program = test_support::truetype_face(
        std::vector<test_support::CmapEncoding>(2000, {3, 1, test_support::cmap_format_0({})}), 3, {500, 500, 500});
    const std::string widths = "/FirstChar 65 /LastChar 74 /Widths [500 500 500 500 500 500 500 500 500 500]";
    // The same fifty fonts are built twice: once all sharing program stream 7, once each with its
    // own copy of the same program.
    for (const bool shared : {true, false}) {
        pdf::Document doc;
        std::vector<content::FontUse> uses;
        for (uint32_t font = 0; font < 50; ++font) {
            // Font numbers run 10, 13, ... 157, each with its descriptor at number + 1 and, when
            // not shared, its program at number + 2, so no two objects collide.
            const uint32_t number = 10 + 3 * font;
            const uint32_t stream = shared ? 7 : number + 2;
            if (!shared || font == 0) add_text_stream(doc, stream, "<< >>", program);
            add_text_object(doc, number + 1,
                            "<< /Type /FontDescriptor /Flags 32 /FontFile2 " + std::to_string(stream) + " 0 R >>");
            add_text_object(doc, number,
                            "<< /Type /Font /Subtype /TrueType /BaseFont /F /Encoding /WinAnsiEncoding " + widths +
                                " /FontDescriptor " + std::to_string(number + 1) + " 0 R >>");
            uses.push_back(indirect_use(number, 0, "ABCDEFGHIJ"));
        }
        test_support::finish_document(doc);
        SafetyLimits limits;
        // With fifty programs the cmap lookups pass the 2000 limit, while one shared program keeps
        // them within it; the expected error shows the steps counted against max_object_count.
        limits.max_object_count = 2000;
        auto summary = inspect_fonts(doc, uses, limits);
        if (shared) {
            ASSERT_TRUE(summary);
            // The empty format 0 subtables find no glyph for any byte, so each of the fifty fonts
            // reports .notdef once.
            EXPECT_EQ(summary->notdef_glyph.size(), 50u);
        } else {
            ASSERT_FALSE(summary);
            EXPECT_EQ(summary.error(), PdfError::object_count_exceeded(2031, 2000));  // a batch of 31 steps passed it
        }
    }
}

TEST(RenderedTrueTypeGlyphs, WidthsWithinOneUnitAgree) {
    struct Case {
        uint16_t advance;  // of 10000 units per em
        const char* widths;
        std::vector<std::string> findings;
    };
    // Advances are in 10000 units per em, so 5009 is 500.9 and 5012 is 501.2 in text space. Only
    // the difference of 1.2, 501.2 against 500, is reported; 0.9 and 0.7 pass.
    const std::vector<Case> cases = {
        {5009, "[500]", {}},
        {5012, "[500]", {"has rendered byte 65 width 501.200 in its embedded TrueType program but 500.000 in /Widths"}},
        {5012, "[500.5]", {}},
        {5012, "[/x]", {}},  // no number in /Widths: nothing to compare
    };
    for (const Case& c : cases) {
        const std::string program =
            test_support::truetype_face({{3, 1, test_support::cmap_format_4({{0x41, 1}})}}, 2, {0, c.advance}, 10000);
        const pdf::Document doc = simple_font_document(
            "TrueType", std::string("/Encoding /MacRomanEncoding /FirstChar 65 /LastChar 65 /Widths ") + c.widths, 32,
            "FontFile2", program);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, "A")});
        ASSERT_TRUE(summary);
        EXPECT_EQ(texts(summary->glyph_width), c.findings) << c.advance << " " << c.widths;
    }
}

TEST(RenderedTrueTypeGlyphs, SymbolicFontsAskTheSymbolAreaFirst) {
    const std::string program = test_support::truetype_face(
        {{3, 0, test_support::cmap_format_4({{0xF041, 1}})}, {1, 0, test_support::cmap_format_0({{0x42, 2}})}}, 3,
        {0, 500, 500});
    const pdf::Document doc =
        simple_font_document("TrueType", "/FirstChar 65 /LastChar 67 /Widths [500 500 500]", 4, "FontFile2", program);
    // Symbolic with no /Encoding: A is found at 0xF041 in the (3,0) subtable, B falls through to
    // the (1,0) subtable, and C is in neither, so only byte 67 is missing. The two found glyphs
    // advance 500, as /Widths says.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "ABC")});
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->truetype_glyph_presence),
              std::vector<std::string>{"has no embedded TrueType glyph for rendered byte 67"});
    EXPECT_EQ(texts(summary->notdef_glyph), std::vector<std::string>{kNotdefByte});
    EXPECT_TRUE(summary->glyph_width.empty());
}

TEST(RenderedTrueTypeGlyphs, EncodingsTheProgramCannotAnswerForAreNotChecked) {
    const std::string program = test_support::truetype_face({{3, 1, test_support::cmap_format_4({{0x41, 1}})}}, 2, {0, 9});
    // Only A has a glyph, yet under each of these encodings the presence list stays empty for both
    // B and C.
    for (const std::string entries : {"/Encoding /MacExpertEncoding", "/Encoding << /Differences [66 /uniXYZ] >>",
                                      "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /uniXYZ] >>"}) {
        const pdf::Document doc = simple_font_document("TrueType", entries, 32, "FontFile2", program);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, "BC")});
        ASSERT_TRUE(summary) << entries;
        EXPECT_TRUE(summary->truetype_glyph_presence.empty()) << entries;
    }
}

TEST(RenderedTrueTypeGlyphs, AMacintoshCmapIsAskedByTheMacRomanCodeOfTheGlyphName) {
    // quotedblleft is 0xD2 in Mac OS Roman and 0x93 in WinAnsi; fi is 0xDE in Mac OS
    // Roman and has no WinAnsi code. The (1,0) subtable maps 0xD2 to glyph 1 and A to 2.
    const auto mac_roman = test_support::cmap_format_0({{0xD2, 1}, {0x41, 2}});
    struct Case {
        const char* name;
        std::vector<test_support::CmapEncoding> cmap;
        std::string encoding;
        std::string shown;
        std::vector<std::string> notdef;
        std::vector<std::string> presence;
    };
    // The first two cases reach glyph 1 from either encoding through the glyph name quotedblleft
    // and its Mac OS Roman code 0xD2. The third adds a (3,1) subtable, so the (1,0) one is asked
    // for U+201C, which a byte-indexed format 0 table cannot hold, and byte 147 is missing. The
    // fourth shows 0xDE, which the subtable does not map.
    const Case cases[] = {
        {"MacRoman byte 0xD2", {{1, 0, mac_roman}}, "/MacRomanEncoding", "\xD2" "A", {}, {}},
        {"WinAnsi byte 0x93", {{1, 0, mac_roman}}, "/WinAnsiEncoding", "\x93" "A", {}, {}},
        {"with a (3,1) subtable the (1,0) one is asked for U+201C",
         {{1, 0, mac_roman}, {3, 1, test_support::cmap_format_4({{0x41, 2}})}}, "/WinAnsiEncoding", "\x93" "A",
         {kNotdefByte}, {"has no embedded TrueType glyph for rendered byte 147"}},
        {"a MacRoman byte whose glyph the subtable lacks", {{1, 0, mac_roman}}, "/MacRomanEncoding", "\xDE",
         {kNotdefByte}, {"has no embedded TrueType glyph for rendered byte 222"}},
    };
    // Widths of codes 65 to 255 that agree with the glyphs: 600 for A, 500 for the quotes.
    std::string widths = "/FirstChar 65 /LastChar 255 /Widths [";
    // Entry i of /Widths is code 65 + i, so the array has 191 entries, and every code but 65, 0x93
    // and 0xD2 gets 0.
    for (int code = 65; code <= 255; ++code) widths += code == 65 ? "600 " : code == 0x93 || code == 0xD2 ? "500 " : "0 ";
    widths += "]";
    for (const Case& c : cases) {
        // Glyph 1, the quote, advances 500 and glyph 2, A, advances 600, matching the widths
        // above.
        const std::string program = test_support::truetype_face(c.cmap, 3, {0, 500, 600});
        const pdf::Document doc =
            simple_font_document("TrueType", "/Encoding " + c.encoding + " " + widths, 32, "FontFile2", program);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, c.shown)});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(texts(summary->notdef_glyph), c.notdef) << c.name;
        EXPECT_EQ(texts(summary->truetype_glyph_presence), c.presence) << c.name;
        // No case yields a width finding: each found glyph agrees with /Widths, and TrueType
        // glyphs that are missing are not compared.
        EXPECT_TRUE(summary->glyph_width.empty()) << c.name;
    }
}

TEST(RenderedType1Glyphs, NotdefPresenceAndWidths) {
    const std::string program = test_support::type1_program(
        {{".notdef", 250}, {"A", 500}, {"B", 300}, {"F", 700, "-|"}});
    // By /Differences, 67 is C and 68 is .notdef; /Widths gives codes 65 to 70 the widths 500,
    // 400, 0, 0, 0 and 700.
    const pdf::Document doc = simple_font_document(
        "Type1", "/Encoding << /Differences [67 /C /.notdef] >> /FirstChar 65 /LastChar 70 /Widths [500 400 0 0 0 700]",
        32, "FontFile", program);
    // A through the program's StandardEncoding; C is not in the program; D is
    // .notdef by /Differences; E is not in the program; F's charstring is read
    // with -| instead of RD, and is named and measured all the same.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "ABCDEF")});
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->notdef_glyph), std::vector<std::string>{kNotdefByte});
    const std::vector<std::string> presence = {"has no embedded Type1 glyph for rendered byte 67",
                                               "has no embedded Type1 glyph for rendered byte 69"};
    EXPECT_EQ(texts(summary->type1_glyph_presence), presence);
    // B's 300 against 400 and the .notdef width of 250 against 0 for D are reported. C and E,
    // absent from the program, count as width 0 and agree with their zero widths, and F's 700
    // matches.
    const std::vector<std::string> widths = {
        "has rendered byte 66 width 300.000 in its embedded Type1 program but 400.000 in /Widths",
        "has rendered byte 68 width 250.000 in its embedded Type1 program but 0.000 in /Widths"};
    EXPECT_EQ(texts(summary->glyph_width), widths);
}

TEST(RenderedType1Glyphs, GlyphsAfterAnUnderscoredNameOrSlashInDataAreMeasured) {
    // The charstrings after a_b, and after data holding "/", keep their widths.
    const std::string program = test_support::type1_program(
        {{"A", 500}, {"a_b", 600}, {"B", 300, "RD", "/Z 1 RD x"}, {"C", 400}});
    // B's data holds "/Z 1 RD x", text shaped like a name followed by RD; /Differences makes 66
    // a_b, 67 B and 68 C.
    const pdf::Document doc = simple_font_document(
        "Type1", "/Encoding << /Differences [66 /a_b /B /C] >> /FirstChar 65 /LastChar 68 /Widths [500 600 300 400]",
        32, "FontFile", program);
    // Each width equals its glyph's, so both lists stay empty only if every glyph after the
    // underscored name and the slash-bearing data is found and measured.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "ABCD")});
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->type1_glyph_presence.empty());
    EXPECT_TRUE(summary->glyph_width.empty());
}

TEST(RenderedType1Glyphs, AGlyphWhoseWidthIsSetInASubroutineIsNotCompared) {
    // G's charstring is "11 callsubr endchar": the glyph is there, its width is not read.
    using test_support::type1_number;
    const std::string program = test_support::type1_program(
        {{"A", 500}, {"G", 0, "RD", "", type1_number(11) + "\x0a\x0e"}});
    // /Differences makes 66 G and 67 H. No finding names byte 66, so G's 620 is compared with
    // nothing.
    const pdf::Document doc = simple_font_document(
        "Type1", "/Encoding << /Differences [66 /G /H] >> /FirstChar 65 /LastChar 67 /Widths [500 620 630]", 32,
        "FontFile", program);
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "ABC")});
    ASSERT_TRUE(summary);
    // H is not in the program at all: it keeps its comparison against width 0.
    EXPECT_EQ(texts(summary->type1_glyph_presence),
              std::vector<std::string>{"has no embedded Type1 glyph for rendered byte 67"});
    EXPECT_EQ(texts(summary->glyph_width),
              std::vector<std::string>{
                  "has rendered byte 67 width 0.000 in its embedded Type1 program but 630.000 in /Widths"});
}

TEST(RenderedType1Glyphs, WidthsAreScaledByTheProgramsFontMatrix) {
    // Half the usual scale: a program width of 1000 becomes 500 in text space.
    const std::string half = "/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def\n";
    struct Case {
        std::string font_matrix;
        int glyph_width;
        const char* widths;
        std::vector<std::string> findings;
    };
    const Case cases[] = {
        {half, 1000, "[500]", {}},
        {half, 1000, "[400]", {"has rendered byte 65 width 500.000 in its embedded Type1 program but 400.000 in /Widths"}},
        {"", 1000, "[1000]", {}},  // no matrix: the usual 1000 units per em
        // 204 × 0.001 × 1000 would be 204.00000000000003: a difference of exactly one unit passes.
        {"", 204, "[203]", {}},
        {"", 204, "[202]", {"has rendered byte 65 width 204.000 in its embedded Type1 program but 202.000 in /Widths"}},
    };
    for (const Case& c : cases) {
        // The third argument is extra program text that holds the /FontMatrix definition; an empty
        // string leaves the matrix out.
        const std::string program = test_support::type1_program({{"A", c.glyph_width}}, "StandardEncoding", c.font_matrix);
        const pdf::Document doc = simple_font_document(
            "Type1", std::string("/FirstChar 65 /LastChar 65 /Widths ") + c.widths, 32, "FontFile", program);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, "A")});
        ASSERT_TRUE(summary) << c.font_matrix << c.widths;
        EXPECT_EQ(texts(summary->glyph_width), c.findings) << c.font_matrix << c.widths;
    }
}

TEST(RenderedType1Glyphs, CodesOutsideWidthsCompareAgainstZero) {
    const std::string program = test_support::type1_program({{".notdef", 0}, {"A", 500}, {"B", 0}});
    const pdf::Document doc = simple_font_document("Type1", "/FirstChar 66 /LastChar 66 /Widths [0]", 32, "FontFile",
                                                   program);
    // A is 65, below /FirstChar 66, so its program width of 500 is compared with 0; B's 0 agrees
    // with its width of 0.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "AB")});
    ASSERT_TRUE(summary);
    EXPECT_EQ(texts(summary->glyph_width),
              std::vector<std::string>{
                  "has rendered byte 65 width 500.000 in its embedded Type1 program but 0.000 in /Widths"});
}

TEST(NotdefGlyphs, CidZeroAndPdfUaOperationsInEveryRenderingMode) {
    pdf::Document doc;
    // Font 5 is an Identity-H Type 0 font, so each two bytes are one CID; font 8 is an unembedded
    // Helvetica whose /Differences make code 65 .notdef.
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H >>");
    add_text_object(doc, 8,
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                    "/Encoding << /Differences [65 /.notdef] >> >>");
    test_support::finish_document(doc);
    test_fonts::TextRun first;
    first.bytes = std::string("\0\x01", 2);
    test_fonts::TextRun second;
    second.bytes = std::string("\0\0", 2);
    test_fonts::TextRun invisible;
    invisible.bytes = "A";
    // Font 5 renders CIDs 1 and 0 and records them as two operations. Font 8 is used in render
    // mode 3, renders nothing outside that mode, and has one operation showing A.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, std::string("\0\x01\0\0", 4), {first, second}),
                                       indirect_use(8, 3, "", {invisible})});
    ASSERT_TRUE(summary);
    const std::vector<RuleFailure> notdef = {
        {PdfObjectId{5, 0}, "font object 5 0 references the .notdef glyph for a rendered CID"}};
    // Only CID 0 of font 5 is a rendered .notdef, and it is reported once; font 8 renders nothing.
    EXPECT_EQ(summary->notdef_glyph, notdef);
    const std::vector<RuleFailure> pdfua = {
        {PdfObjectId{5, 0}, "font object 5 0 references the .notdef glyph from a PDF/UA-1 text showing operator"},
        {PdfObjectId{8, 0}, "font object 8 0 references the .notdef glyph from a PDF/UA-1 text showing operator"}};
    // Each font's .notdef operation is reported once for PDF/UA-1, in the order of the uses, and
    // font 8's is reported even though it is in render mode 3.
    EXPECT_EQ(summary->notdef_glyph_pdfua1, pdfua);
}

std::optional<std::string> read_file(const std::string& path) {
    // Binary mode keeps the file's bytes unchanged. A file that cannot be opened gives nullopt,
    // which the tests below take as not installed.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Glyph name to width from the "C code ; WX width ; N name ;" lines of an AFM file.
std::map<std::string, int> afm_widths(const std::string& afm) {
    std::map<std::string, int> widths;
    std::istringstream lines(afm);
    for (std::string line; std::getline(lines, line);) {
        const size_t wx = line.find("WX ");
        const size_t n = line.find("; N ");
        // Only character metric lines that have both a WX and an N field count. For "C 65 ; WX 667
        // ; N A ; B ..." the name runs from after "; N " to the next space, which gives
        // widths["A"] = 667.
        if (!line.starts_with("C ") || wx == std::string::npos || n == std::string::npos) continue;
        const size_t name_end = line.find(' ', n + 4);
        // std::stoi reads the digits after "WX " and stops at the space before ";". When no space
        // follows the name, substr takes the rest of the line, and a repeated name keeps its last
        // width.
        widths[line.substr(n + 4, name_end - (n + 4))] = std::stoi(line.substr(wx + 3));
    }
    return widths;
}

TEST(RenderedType1Glyphs, AnInstalledUrwFontMatchesItsMetricsFile) {
    // The metrics file next to the program gives the widths that /Widths must carry for this
    // program.
    const std::string base = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular";
    const auto program = read_file(base + ".t1");
    const auto afm = read_file(base + ".afm");
    if (!program || !afm) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    const auto metrics = afm_widths(*afm);
    std::string widths = "[";
    // Codes 101 to 111 are e to o in WinAnsiEncoding, so the array is in code order.
    for (const char* name : {"e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"})
        widths += std::to_string(metrics.at(name)) + " ";
    widths += "]";
    const pdf::Document doc = simple_font_document(
        "Type1", "/Encoding /WinAnsiEncoding /FirstChar 101 /LastChar 111 /Widths " + widths, 32, "FontFile", *program);
    // Hello renders H, e, l and o; all but H lie within /FirstChar and /LastChar.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "Hello")});
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->unembedded_fonts.empty());
    EXPECT_TRUE(summary->notdef_glyph.empty());
    EXPECT_TRUE(summary->type1_glyph_presence.empty());
    // H lies before /FirstChar, so its program width is compared against 0.
    EXPECT_EQ(texts(summary->glyph_width),
              std::vector<std::string>{"has rendered byte 72 width " + std::to_string(metrics.at("H")) +
                                       ".000 in its embedded Type1 program but 0.000 in /Widths"});
}

TEST(RenderedTrueTypeGlyphs, AnInstalledDejaVuFontHasEveryGlyph) {
    const auto program = read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!program) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // No /Widths is given, so the test checks only the presence, .notdef and non-symbolic encoding
    // and cmap lists.
    const pdf::Document doc = simple_font_document(
        "TrueType", "/Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 255",
        32, "FontFile2", *program);
    // The shown bytes include two above 127 as well as plain ASCII.
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, "Hello \xE9\x80")});
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->truetype_glyph_presence.empty());
    EXPECT_TRUE(summary->notdef_glyph.empty());
    EXPECT_TRUE(summary->truetype_nonsymbolic_encoding_pdfua1.empty());
    EXPECT_TRUE(summary->truetype_nonsymbolic_cmap.empty());
}

}  // namespace
}  // namespace tessora::fonts
