/*
 * Checks how the font inspection judges a subset Type 1 font's descriptor /CharSet against the
 * glyphs it renders and the glyphs its embedded program holds, and how the program's own encoding
 * is read. subset_document writes font 5, descriptor 6 and an optional program stream 7 from a
 * Font record whose defaults pass every check, and each case changes one field. cff_program and
 * the CffSpec builder produce the CFF programs for the /FontFile3 cases. program_encoding_of calls
 * embedded_type1_program_encoding directly on the built document.
 */
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "fontfile/cff.h"
#include "fonts/font_checks.h"
#include "fonts/font_resources.h"
#include "fonts/font_model.h"
#include "fonts/type1_program.h"
#include "support/cff_builder.h"
#include "support/type1_program_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// Message texts after the "font object 5 0 " label.
const std::string kNoCharSet = "is a Type1 subset without a descriptor /CharSet string";
const std::string kRenderedAbsent = "has a rendered Type1 glyph absent from its descriptor /CharSet";
const std::string kOmits = "has a descriptor /CharSet that omits a glyph from its embedded Type1 program";

// Cuts the label by length only, so it relies on every message beginning with "font object 5 0 ",
// which is 16 characters.
std::vector<std::string> texts(const std::vector<RuleFailure>& list) {
    const std::string label = "font object 5 0 ";
    std::vector<std::string> out;
    for (const RuleFailure& failure : list) out.push_back(failure.message.substr(label.size()));
    return out;
}

// A name-keyed CFF program with one glyph per standard-string SID after .notdef.
std::string cff_program(const std::vector<int>& sids) {
    // Builds a CFF INDEX: a two-byte big-endian count, then, for a non-empty list, an offset size
    // of 4 and count + 1 four-byte offsets starting at 1, then the data. index({"Test"}) is 2 + 1
    // + 8 + 4 = 15 bytes, and an empty list is the count alone, 2 bytes.
    auto index = [](const std::vector<std::string>& items) {
        std::string out{char(items.size() >> 8), char(items.size() & 0xFF)};
        if (items.empty()) return out;
        out.push_back(4);
        uint32_t offset = 1;
        auto put = [&](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char(v >> shift & 0xFF));
        };
        put(offset);
        std::string data;
        for (const std::string& item : items) {
            data += item;
            put(offset += uint32_t(item.size()));
        }
        return out + data;
    };
    // Writes a DICT integer operand as the byte 29 followed by four big-endian bytes. It is always
    // 5 bytes, so the Top DICT's length does not depend on the offsets it holds.
    auto int5 = [](uint32_t v) {
        return std::string{29, char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    // Glyph 0 is .notdef and each SID adds one more glyph; all of them share the same two-byte
    // charstring.
    const std::vector<std::string> charstrings(sids.size() + 1, std::string{char(139), 14});
    // Charset format 0: the byte 0, then a two-byte big-endian SID for each glyph after .notdef.
    std::string charset(1, '\0');
    for (int sid : sids) charset += std::string{char(sid >> 8), char(sid & 0xFF)};
    // The four header bytes, then a Name INDEX holding the single font name.
    const std::string head = std::string{1, 0, 4, 4} + index({"Test"});
    // The Top DICT is two 5-byte operands for CharStrings and charset, two for Private, and three
    // operator bytes: 5 + 1 + 5 + 1 + 5 + 5 + 1 = 23. A placeholder of that length gives the size
    // of its INDEX (2 + 1 + 8 + 23 = 34) before the offsets it must hold are known.
    const size_t top_size = index({std::string(23, ' ')}).size();
    const size_t charstrings_at = head.size() + top_size + 4;  // empty String and Global Subr INDEXes
    const std::string charstrings_index = index(charstrings);
    // For cff_program({34, 35}), head is 19 bytes, so CharStrings start at 19 + 34 + 4 = 57. The
    // three-item CharStrings INDEX is 2 + 1 + 16 + 6 = 25 bytes, which puts the charset at 82 and
    // the Private offset at 82 + 5 = 87.
    const size_t charset_at = charstrings_at + charstrings_index.size();
    const size_t private_at = charset_at + charset.size();
    // Operators 17, 15 and 18 take the CharStrings offset, the charset offset, and the Private
    // size and offset. The Private DICT is empty: size 0, at the end of the data.
    const std::string top = int5(uint32_t(charstrings_at)) + char(17) + int5(uint32_t(charset_at)) + char(15) +
                            int5(0) + int5(uint32_t(private_at)) + char(18);
    // The pieces are joined in exactly the order the offsets above assume; moving one would shift
    // every offset after it.
    return head + index({top}) + index({}) + index({}) + charstrings_index + charset;
}

// The defaults describe a subset font that passes every CharSet check: a six-capital tag, a
// /CharSet naming A and B, and a program holding .notdef, A and B.
struct Font {
    std::string base_font = "ABCDEF+Test";
    std::string charset = "(/A/B)";  // the descriptor's /CharSet entry; empty: none
    std::string program_key = "FontFile";  // empty: no program
    std::string program = test_support::type1_program({{".notdef", 0}, {"A", 500}, {"B", 500}});
    // Pasted verbatim into the font dictionary. An empty value leaves no /Encoding, and the cases
    // then expect rendered bytes to carry no glyph name.
    std::string encoding = "/Encoding /WinAnsiEncoding";
};

// Writes program stream 7 only when program_key is set. A FontFile3 program gets the Type1C
// subtype and any other key gets an empty dictionary; descriptor 6 then points at the stream under
// that key.
pdf::Document subset_document(const Font& font) {
    pdf::Document doc;
    std::string descriptor = "<< /Type /FontDescriptor /Flags 32";
    if (!font.charset.empty()) descriptor += " /CharSet " + font.charset;
    if (!font.program_key.empty()) {
        add_text_stream(doc, 7, font.program_key == "FontFile3" ? "<< /Subtype /Type1C >>" : "<< >>", font.program);
        descriptor += " /" + font.program_key + " 7 0 R";
    }
    add_text_object(doc, 6, descriptor + " >>");
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type1 /BaseFont /" + font.base_font +
                                " /FontDescriptor 6 0 R " + font.encoding + " >>");
    test_support::finish_document(doc);
    return doc;
}

// kNoCharSet appears only for a name with a six-capital tag and a plus sign. kOmits appears
// whenever the /CharSet and the program's glyph names differ in either direction, not counting
// .notdef. kRenderedAbsent needs a rendered glyph name that the /CharSet lacks, and a rendered
// glyph the program lacks is not reported.
TEST(Type1Subset, CharSetRules) {
    struct Case {
        const char* name;
        Font font;
        // Bytes shown with font 5; under WinAnsiEncoding each capital letter selects the glyph of
        // the same name.
        std::string shown;
        // type1_subset_without_charset, then type1_subset_charset, as PDF/A-1 reads them
        std::vector<std::string> charset_findings;
        std::vector<std::string> pdfua_findings;    // type1_charset_pdfua1
    };
    // Starts from the default Font and applies one change, so each row states only what differs.
    const auto with = [](auto change) {
        Font font;
        change(font);
        return font;
    };
    // Clears /CharSet and renames the font, so a kNoCharSet finding would show the name was taken
    // as a subset tag.
    const auto without_charset = [](std::string base_font) {
        Font font;
        font.charset.clear();
        font.base_font = std::move(base_font);
        return font;
    };
    const std::vector<Case> cases = {
        {"CharSet names the program", Font{}, "AB", {}, {}},
        {"no CharSet, nothing shown", with([](Font& f) { f.charset.clear(); }), "", {kNoCharSet}, {}},
        {"CharSet not a string", with([](Font& f) { f.charset = "/A"; }), "A", {kNoCharSet}, {}},
        {"five capitals are no subset", without_charset("ABCDE+Test"), "A", {}, {}},
        {"lower case is no subset", without_charset("abcdef+Test"), "A", {}, {}},
        {"no plus sign is no subset", without_charset("ABCDEFGTest"), "A", {}, {}},
        {"CharSet with a glyph the program lacks", with([](Font& f) { f.charset = "(/A /B /C)"; }), "", {}, {kOmits}},
        {"CharSet differing only in .notdef", with([](Font& f) { f.charset = "(/.notdef/A/B)"; }), "", {}, {}},
        {"rendered glyph absent from the CharSet", with([](Font& f) { f.charset = "(/A)"; }), "AB",
         {kRenderedAbsent}, {kOmits}},
        {"rendered byte without a glyph name passes", with([](Font& f) { f.charset = "(/A)"; f.encoding.clear(); }),
         "B", {}, {kOmits}},
        {"rendered byte naming a glyph the program lacks passes", with([](Font& f) { f.charset = "(/A/B)"; }), "AC", {},
         {}},
        {"charstrings read with -|", with([](Font& f) {
             f.program = test_support::type1_program({{"A", 500, "-|"}, {"B", 500, "-|"}});
         }),
         "AB", {}, {}},
        {"charstring data holding a slash", with([](Font& f) {
             f.program = test_support::type1_program({{"A", 500, "RD", "/Z 1 RD x"}, {"B", 500}});
         }),
         "AB", {}, {}},
        {"a glyph name with an underscore", with([](Font& f) {
             f.program = test_support::type1_program({{"A", 500}, {"a_b", 500}});
             f.charset = "(/A/a_b)";
             f.encoding = "/Encoding << /Differences [66 /a_b] >>";
         }),
         "AB", {}, {}},
        {"a glyph name that is not UTF-8, in the program and the CharSet", with([](Font& f) {
             f.program = test_support::type1_program({{"A", 500}, {"a\x80", 500}});
             f.charset = "(/A/a\x80)";
             f.encoding = "/Encoding << /Differences [66 /a#80] >>";
         }),
         "AB", {}, {}},
        {"a program whose charstrings cannot be read", with([](Font& f) {
             f.program = "%!PS-AdobeFont-1.0: Test\ncurrentfile eexec\n0000\n";
         }),
         "A", {}, {}},
        {"no program", with([](Font& f) { f.program_key.clear(); }), "A", {kRenderedAbsent}, {}},
        {"Type1C program", with([](Font& f) {
             f.program_key = "FontFile3";
             f.program = cff_program({34, 35});  // A, B
             f.charset = "(/A)";
         }),
         "AB", {kRenderedAbsent}, {kOmits}},
        {"Type1C program that does not parse", with([](Font& f) {
             f.program_key = "FontFile3";
             f.program = "not a CFF program";
         }),
         "A", {kRenderedAbsent}, {}},
    };
    for (const Case& c : cases) {
        const pdf::Document doc = subset_document(c.font);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, c.shown)});
        ASSERT_TRUE(summary) << c.name;
        // Every without-charset message must be kNoCharSet. The subset_charset texts are then
        // appended, giving the order the Case comment names.
        std::vector<std::string> charset_findings = texts(summary->type1_subset_without_charset);
        for (const std::string& text : charset_findings) EXPECT_EQ(text, kNoCharSet) << c.name;
        for (const std::string& text : texts(summary->type1_subset_charset)) charset_findings.push_back(text);
        EXPECT_EQ(charset_findings, c.charset_findings) << c.name;
        EXPECT_EQ(texts(summary->type1_charset_pdfua1), c.pdfua_findings) << c.name;
    }
}

// Reading the hand-built fixture back confirms that SIDs 34 and 35 give A and B, which the Type1C
// rows rely on.
TEST(Type1Subset, TheCffFixtureParsesWithItsNames) {
    const auto program = fontfile::read_cff(cff_program({34, 35}));
    ASSERT_TRUE(program);
    EXPECT_EQ(fontfile::type1c_program_char_names(*program), (std::set<std::string>{".notdef", "A", "B"}));
}

// Builds the document, then a FontModel of object 5 as a Type 1 font, and asks for the embedded
// program's encoding. The outer Result carries errors; in the cases the inner optional is empty
// for a missing or unparsable program.
Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> program_encoding_of(const Font& font) {
    const pdf::Document doc = subset_document(font);
    test_support::TestInspection inspection;
    FontResources resources(inspection.context(doc));
    FontModel model(*doc.find(PdfObjectId{5, 0})->as_dictionary(), FontKind::Type1, "font", PdfObjectId{5, 0});
    return embedded_type1_program_encoding(resources, model);
}

// The program's encoding array fills all 256 codes with .notdef and then puts B at 65. Only that
// one entry comes back, so .notdef codes are not listed.
TEST(EmbeddedType1ProgramEncoding, TheType1ProgramsEncoding) {
    Font font;
    font.program = test_support::type1_program({{"A", 500}}, "256 array 0 1 255 {1 index exch /.notdef put} for "
                                                             "dup 65 /B put readonly");
    auto encoding = program_encoding_of(font);
    ASSERT_TRUE(encoding && *encoding);
    EXPECT_EQ((*encoding)->entries, (std::map<uint8_t, std::string>{{65, "B"}}));
    EXPECT_FALSE((*encoding)->uses_standard_encoding);
}

// A Type1C program names a code by the glyph its own encoding selects. SIDs:
// 13 comma, 34 A, 36 C, 207 eacute, 266 ff; the Expert encoding has comma at
// 44 and ff at 86.
TEST(EmbeddedType1ProgramEncoding, TheCffProgramsOwnEncoding) {
    using namespace test_support;
    struct Case {
        const char* name;
        std::string program;  // empty: no /FontFile3
        std::optional<std::map<uint8_t, std::string>> entries;
    };
    // Three charstrings give .notdef and the two glyphs the charset names. predefined selects a
    // built-in encoding, 0 for Standard and 1 for Expert as the cases use it, with the encoding
    // bytes left empty.
    const auto program = [](std::string charset, std::string encoding, std::optional<int> predefined = {}) {
        CffSpec spec;
        spec.charstrings = {op(14), op(14), op(14)};
        spec.charset = std::move(charset);
        spec.encoding = std::move(encoding);
        spec.encoding_predefined = predefined;
        return build_cff(spec);
    };
    const std::string a_and_eacute = charset_format0({34, 207});
    // Format 0 bytes {0, 2, 66, 65} give code 66 to glyph 1 (A) and code 65 to glyph 2 (eacute).
    // Format 1 bytes {1, 1, 97, 1} are one range from 97 that covers two glyphs. The 0x80 flag
    // adds one supplement entry, code 200 for SID 207.
    const Case cases[] = {
        {"the Standard encoding, of the glyphs the subset has", program(charset_format0({34, 36}), "", 0),
         std::map<uint8_t, std::string>{{65, "A"}, {67, "C"}}},
        // The Standard encoding has no code for eacute.
        {"no Encoding entry is the Standard encoding", program(a_and_eacute, ""),
         std::map<uint8_t, std::string>{{65, "A"}}},
        {"the Expert encoding", program(charset_format0({13, 266}), "", 1),
         std::map<uint8_t, std::string>{{44, "comma"}, {86, "ff"}}},
        {"a table of format 0", program(a_and_eacute, bytes({0, 2, 66, 65})),
         std::map<uint8_t, std::string>{{65, "eacute"}, {66, "A"}}},
        {"a table of format 1", program(a_and_eacute, bytes({1, 1, 97, 1})),
         std::map<uint8_t, std::string>{{97, "A"}, {98, "eacute"}}},
        {"a supplement names a glyph by its SID", program(a_and_eacute, bytes({0x80, 1, 65, 1, 200, 0, 207})),
         std::map<uint8_t, std::string>{{65, "A"}, {200, "eacute"}}},
        {"a program that does not parse", "not a CFF program", std::nullopt},
        {"no program", "", std::nullopt},
    };
    for (const auto& c : cases) {
        Font font;
        // An empty program leaves the font without /FontFile3, giving the no-program row.
        font.program_key = c.program.empty() ? "" : "FontFile3";
        font.program = c.program;
        auto encoding = program_encoding_of(font);
        ASSERT_TRUE(encoding) << c.name;
        ASSERT_EQ(encoding->has_value(), c.entries.has_value()) << c.name;
        if (!c.entries) continue;
        EXPECT_EQ((*encoding)->entries, *c.entries) << c.name;
        // Rows that use a predefined encoding also come back as listed entries, with
        // uses_standard_encoding false.
        EXPECT_FALSE((*encoding)->uses_standard_encoding) << c.name;
    }
}

}  // namespace
}  // namespace tessora::fonts
