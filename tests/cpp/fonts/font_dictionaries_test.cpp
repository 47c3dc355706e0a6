/*
 * Tests the font dictionary checks, the test for an embedded program, and the small readers and
 * labels that these checks share. Each case writes font 5 and a fixed set of helper objects, runs
 * inspect_fonts on one indirect use of font 5 and compares findings: dictionary_findings flattens
 * the dictionary lists to "list: message" lines, while the embedded test reads unembedded_fonts.
 * The reader test calls first_descendant_dictionary, font_descriptor_dictionary, resolved_float
 * and the key and label helpers directly on a FreshResolver. The last test repeats the embedded
 * test on installed font files and is skipped when any of them is missing.
 */
#include "fonts/font_dictionaries.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "fontfile/sfnt.h"
#include "support/pdf_writer.h"
#include "support/sfnt_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::finding_lines;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// "list: message" for every finding of the dictionary checks.
std::vector<std::string> dictionary_findings(const FontSummary& summary) {
    return finding_lines(summary, {"font_type", "base_font", "first_char", "last_char", "widths", "font_file_subtype"});
}

TEST(FontDictionaries, FindingsOfTheDictionaryChecks) {
    // Expected lines, each prefixed by the name of its list.
    const std::string type = "font_type: font object 5 0 has a missing or invalid /Type instead of /Font";
    const std::string base = "base_font: font object 5 0 has a missing or invalid /BaseFont";
    const std::string first = "first_char: font object 5 0 has a missing or invalid /FirstChar";
    const std::string last = "last_char: font object 5 0 has a missing or invalid /LastChar";
    const std::string widths =
        "widths: font object 5 0 has a missing /Widths array or a size different from /LastChar - /FirstChar + 1";
    // Message for an unsupported embedded subtype, under either font_file_subtype list.
    auto file = [](const char* list, const char* name) {
        return std::string(list) + ": font object 5 0 uses unsupported embedded font subtype /" + name;
    };
    // 95 widths fit /FirstChar 32 /LastChar 126, since 126 - 32 + 1 = 95; the 94-entry array is
    // one short.
    std::string w95 = "[";
    for (int i = 0; i < 95; ++i) w95 += "500 ";
    w95 += "]";
    std::string w94 = "[";
    for (int i = 0; i < 94; ++i) w94 += "500 ";
    w94 += "]";
    const std::string range = " /FirstChar 32 /LastChar 126 /Widths " + w95;

    // The two extreme /FirstChar and /LastChar pairs make LastChar - FirstChar + 1 exceed the
    // int64 range (for example 9223372036854775807 - 0 + 1); they are expected to report only a
    // /Widths mismatch.
    struct Case {
        std::string font;  // object 5
        std::vector<std::string> expected;
    };
    // Standard 14 names such as Helvetica and Times-Roman need no widths, but a subset prefix, as
    // in ABCDEF+Helvetica, makes them required. Type 3 needs no /BaseFont, and Type 0 and CID
    // fonts need no range. /FirstChar 5 /LastChar 4 asks for 4 - 5 + 1 = 0 widths, so [] passes. A
    // real 32.0, whether direct or through object 9, or a dangling 99 0 R fails /FirstChar, and
    // the width count then fails too. Values resolve through references: 7 0 R is 126 and 8 0 R is
    // the 95 widths.
    const std::vector<Case> cases = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", {}},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica >>", {first, last, widths}},
        {"<< /Type /Font /Subtype /MMType1 /BaseFont /Times-Roman >>", {}},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /helvetica" + range + " >>", {}},
        {"<< /Type /Font /Subtype /Type1" + range + " >>", {base}},
        {"<< /Type /Font /Subtype /Type1 >>", {base, first, last, widths}},
        {"<< /Type /Font /Subtype /Type3" + range + " >>", {}},
        {"<< /Type /Font /Subtype /Type3 /FirstChar 32 /LastChar 126 >>", {widths}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial" + range + " >>", {}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 126 /Widths " + w94 + " >>",
         {widths}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 5 /LastChar 4 /Widths [] >>", {}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32.0 /LastChar 126 /Widths " + w95 + " >>",
         {first, widths}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 7 0 R /Widths 8 0 R >>", {}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 9 0 R /LastChar 126 /Widths " + w95 + " >>",
         {first, widths}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 99 0 R /LastChar 126 >>",
         {first, widths}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar -9223372036854775807 "
         "/LastChar 9223372036854775807 /Widths [] >>",
         {widths}},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 0 /LastChar 9223372036854775807 "
         "/Widths [] >>",
         {widths}},
        {"<< /Subtype /Type0 /BaseFont /Foo >>", {type}},
        {"<< /Type /Fonts /Subtype /Type0 >>", {type, base}},
        {"<< /Type (Font) /Subtype /CIDFontType2 /BaseFont /Foo >>", {type}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont 99 0 R >>", {base}},
        // The subtype of an embedded program: every font-file key is looked at,
        // in order, and the first unsupported subtype is the one finding.
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 10 0 R >> >>",
         {file("font_file_subtype_pdfa1", "OpenType")}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 11 0 R >> >>",
         {file("font_file_subtype_pdfa1", "Type1"), file("font_file_subtype", "Type1")}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor 12 0 R >>", {}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F "
         "/FontDescriptor << /FontFile 13 0 R /FontFile2 10 0 R /FontFile3 11 0 R >> >>",
         {file("font_file_subtype_pdfa1", "OpenType")}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile2 14 0 R >> >>",
         {file("font_file_subtype_pdfa1", "Bad\xEF\xBF\xBD"), file("font_file_subtype", "Bad\xEF\xBF\xBD")}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 << /Subtype /X >> >> >>",
         {}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor 10 0 R >>", {}},
        // A /Subtype is read through a reference; one that is no name names nothing.
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile3 16 0 R >> >>",
         {file("font_file_subtype_pdfa1", "OpenType")}},
        {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F /FontDescriptor << /FontFile2 17 0 R >> >>", {}},
    };
    // Every case gets the same helper objects 7 to 18, so references in any font text resolve: 10,
    // 11, 15 and 14 are font-file streams with /Subtype OpenType, Type1, Type1C and an invalid
    // name; 13 has none; 12 is a descriptor; 16 takes its subtype from object 18, and 17 has a
    // string.
    for (const auto& c : cases) {
        pdf::Document doc;
        add_text_object(doc, 5, c.font);
        add_text_object(doc, 7, "126");
        add_text_object(doc, 8, w95);
        add_text_object(doc, 9, "32.0");
        add_text_stream(doc, 10, "<< /Subtype /OpenType >>", "x");
        add_text_stream(doc, 11, "<< /Subtype /Type1 >>", "x");
        add_text_object(doc, 12, "<< /FontFile3 15 0 R /FontFile 13 0 R >>");
        add_text_stream(doc, 13, "<< >>", "x");
        add_text_stream(doc, 14, "<< /Subtype /Bad#ff >>", "x");
        add_text_stream(doc, 15, "<< /Subtype /Type1C >>", "x");
        add_text_stream(doc, 16, "<< /Subtype 18 0 R >>", "x");
        add_text_stream(doc, 17, "<< /Subtype (Type1) >>", "x");
        add_text_object(doc, 18, "/OpenType");
        test_support::finish_document(doc);
        // OpenType is reported only in the PDF/A-1 list, while Type1 and the #ff name appear in
        // both; the invalid byte shows as the UTF-8 replacement character. Type1C, a program
        // without /Subtype, a non-stream /FontFile3 and a string /Subtype give nothing.
        auto summary = inspect_fonts(doc, {indirect_use(5)});
        ASSERT_TRUE(summary) << c.font;
        EXPECT_EQ(dictionary_findings(*summary), c.expected) << c.font;
        // Each /Type finding carries font 5's object id, not just its label.
        for (const auto& f : summary->font_type) EXPECT_EQ(f.object_id, (PdfObjectId{5, 0}));
    }
}

// The programs a font descriptor may hold, and which of them count as embedded.
TEST(FontDictionaries, ValidEmbeddedPrograms) {
    // The second face differs only in carrying the OTTO sfnt version tag.
    const std::string face = test_support::minimal_face();
    const std::string cff_face = test_support::minimal_face(fontfile::sfnt::tag("OTTO"));
    // Has head and hhea but no maxp, which leaves the face unparsable for these checks.
    std::string face_without_maxp = test_support::sfnt_directory({{"head", test_support::head_table()},
                                                                {"hhea", test_support::hhea_table()}});
    // Header, Name INDEX ("F"), Top DICT INDEX (CharStrings at 25), empty
    // String and Global Subr INDEXes, a CharStrings INDEX of one endchar.
    const std::string bare_cff("\x01\x00\x04\x01"
                               "\x00\x01\x01\x01\x02" "F"
                               "\x00\x01\x01\x01\x07\x1d\x00\x00\x00\x19\x11"
                               "\x00\x00" "\x00\x00"
                               "\x00\x01\x01\x01\x02\x0e",
                               31);
    // A PFB text segment followed by the marker that opens a binary segment; cutting the last two
    // bytes leaves no binary segment.
    const std::string pfb = std::string("\x80\x01\x10\x00\x00\x00", 6) + "%!PS" + std::string("\x80\x02", 2);

    struct Program {
        const char* key;
        std::string dictionary;
        std::string data;
    };
    struct Case {
        const char* name;
        std::vector<Program> programs;
        bool embedded;
    };
    const std::string flate_face = test_support::flate_compress(face);
    // A Type 1 text program needs a %!PS-AdobeFont or %!FontType1 header and an eexec. An sfnt
    // counts only in FontFile2 or in a FontFile3 of /OpenType, and a bare CFF only in a FontFile3
    // of /Type1C or /CIDFontType0C. Cut at 4 or 25 bytes, the CFF stops before its CharStrings. A
    // raw face behind /FlateDecode fails. One valid program among invalid ones is enough.
    const std::vector<Case> cases = {
        {"no program", {}, false},
        {"Type 1 text with eexec", {{"FontFile", "<< >>", "%!PS-AdobeFont-1.0: Foo 001\ncurrentfile eexec\n"}}, true},
        {"Type 1 text without eexec", {{"FontFile", "<< >>", "%!PS-AdobeFont-1.0: Foo 001\n"}}, false},
        {"%!FontType1 text with eexec", {{"FontFile", "<< >>", "%!FontType1-1.0: Foo\ncurrentfile eexec\n"}}, true},
        {"%!FontType1 text without eexec", {{"FontFile", "<< >>", "%!FontType1-1.0: Foo\n"}}, false},
        {"another PostScript header", {{"FontFile", "<< >>", "%!PS-Adobe-3.0 Resource-Font\ncurrentfile eexec\n"}}, false},
        {"PFB segments", {{"FontFile", "<< >>", pfb}}, true},
        {"PFB without a binary segment", {{"FontFile", "<< >>", pfb.substr(0, pfb.size() - 2)}}, false},
        {"an sfnt face in FontFile", {{"FontFile", "<< >>", face}}, false},
        {"TrueType face", {{"FontFile2", "<< >>", face}}, true},
        {"compressed TrueType face", {{"FontFile2", "<< /Filter /FlateDecode >>", flate_face}}, true},
        {"face with a broken filter", {{"FontFile2", "<< /Filter /FlateDecode >>", face}}, false},
        {"face missing maxp", {{"FontFile2", "<< >>", face_without_maxp}}, false},
        {"OpenType face in FontFile2", {{"FontFile2", "<< >>", cff_face}}, true},
        {"OpenType in FontFile3", {{"FontFile3", "<< /Subtype /OpenType >>", cff_face}}, true},
        {"OpenType that does not parse", {{"FontFile3", "<< /Subtype /OpenType >>", face_without_maxp}}, false},
        {"bare CFF as Type1C", {{"FontFile3", "<< /Subtype /Type1C >>", bare_cff}}, true},
        {"bare CFF as CIDFontType0C", {{"FontFile3", "<< /Subtype /CIDFontType0C >>", bare_cff}}, true},
        {"CFF header alone", {{"FontFile3", "<< /Subtype /Type1C >>", bare_cff.substr(0, 4)}}, false},
        {"CFF without its CharStrings", {{"FontFile3", "<< /Subtype /Type1C >>", bare_cff.substr(0, 25)}}, false},
        {"an sfnt face as Type1C", {{"FontFile3", "<< /Subtype /Type1C >>", face}}, false},
        {"FontFile3 without subtype", {{"FontFile3", "<< >>", cff_face}}, false},
        {"FontFile3 of another subtype", {{"FontFile3", "<< /Subtype /TrueType >>", face}}, false},
        {"a valid program after an invalid one",
         {{"FontFile", "<< >>", "junk"}, {"FontFile2", "<< >>", "junk"}, {"FontFile3", "<< /Subtype /OpenType >>", face}},
         true},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        std::string descriptor = "<< /Type /FontDescriptor";
        // Programs take numbers from 20 in list order and enter the descriptor in that same key
        // order.
        uint32_t number = 20;
        for (const auto& program : c.programs) {
            add_text_stream(doc, number, program.dictionary, program.data);
            descriptor += " /" + std::string(program.key) + " " + std::to_string(number) + " 0 R";
            ++number;
        }
        add_text_object(doc, 6, descriptor + " >>");
        // Font 5 is CIDFontType2 whatever program it carries, so only the program decides; a Type
        // 1 text program still counts as embedded here.
        add_text_object(doc, 5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /FontDescriptor 6 0 R >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5)});
        ASSERT_TRUE(summary) << c.name;
        // When the program is not embedded, exactly one finding is expected for font 5, and its
        // text is the label alone.
        const std::vector<RuleFailure> unembedded = {{PdfObjectId{5, 0}, "font object 5 0"}};
        EXPECT_EQ(summary->unembedded_fonts, c.embedded ? std::vector<RuleFailure>{} : unembedded) << c.name;
    }
}

TEST(FontDictionaries, EntryReadersAndLabels) {
    pdf::Document doc;
    // Objects 1 and 2 form a reference loop, 3 is a font dictionary and 4 is a real.
    add_text_object(doc, 1, "2 0 R");
    add_text_object(doc, 2, "1 0 R");
    add_text_object(doc, 3, "<< /Type /Font /Subtype /CIDFontType2 >>");
    add_text_object(doc, 4, "2.5");
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);

    auto font = test_support::parse_object(doc, "<< /DescendantFonts [3 0 R] /FontDescriptor (x) >>");
    // The first /DescendantFonts element resolves to object 3's own dictionary; a /FontDescriptor
    // that is a string gives a null result, not an error.
    EXPECT_EQ(*first_descendant_dictionary(resolver, *font.dictionary), doc.find({3, 0})->dictionary);
    EXPECT_EQ(*font_descriptor_dictionary(resolver, *font.dictionary), nullptr);
    // An empty array, a reference to something that is not an array, and an element that is not a
    // dictionary all give null.
    for (const char* text : {"<< /DescendantFonts [] >>", "<< /DescendantFonts 3 0 R >>", "<< /DescendantFonts [4 0 R] >>"}) {
        auto other = test_support::parse_object(doc, text);
        EXPECT_EQ(*first_descendant_dictionary(resolver, *other.dictionary), nullptr) << text;
    }
    auto looping = test_support::parse_object(doc, "<< /DescendantFonts [1 0 R] >>");
    // Only the reference loop fails outright.
    EXPECT_FALSE(first_descendant_dictionary(resolver, *looping.dictionary));

    EXPECT_EQ(*resolved_float(resolver, test_support::ref(4)), 2.5f);
    // 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
    EXPECT_EQ(*resolved_float(resolver, test_support::integer(16777217)), 16777216.0f);
    // A non-number gives nullopt, while a loop gives an error.
    EXPECT_EQ(*resolved_float(resolver, test_support::ref(3)), std::nullopt);
    EXPECT_FALSE(resolved_float(resolver, test_support::ref(1)));

    // Names match exactly: a subset prefix or a non-standard name is not one of the standard 14.
    EXPECT_TRUE(is_standard_14_font("ZapfDingbats"));
    EXPECT_FALSE(is_standard_14_font("ABCDEF+Helvetica"));
    EXPECT_FALSE(is_standard_14_font("Arial"));

    // Under a direct parent, a referenced descendant is keyed by its own id, and a direct one gets
    // a direct key whose second number goes from 1 to 2 and whose pointer is the descendant
    // dictionary. Under an object parent, a direct descendant gets a text key built from the
    // parent's id.
    const ResourceKey direct_parent = ResourceKey::direct(DirectResource{4, 1, &doc});
    EXPECT_EQ(descendant_key(test_support::ref(7, 1), direct_parent), ResourceKey::object({7, 1}));
    EXPECT_EQ(descendant_key(font, direct_parent), ResourceKey::direct(DirectResource{4, 2, font.dictionary}));
    EXPECT_EQ(descendant_key(font, ResourceKey::object({3, 0})), ResourceKey::text("direct/object 3 0/descendant 0"));
    EXPECT_EQ(describe_descendant(test_support::ref(7, 1), "font object 3 0"), "descendant font object 7 1");
    EXPECT_EQ(describe_descendant(font, "font object 3 0"), "direct descendant font of font object 3 0");
    // Without an object id, the label and the message are joined with a space.
    EXPECT_EQ(font_failure(std::nullopt, "direct font /F1 in page 1", "has x"),
              (RuleFailure{std::nullopt, "direct font /F1 in page 1 has x"}));
}

// Installed Debian fonts embedded as a PDF producer would embed them.
TEST(FontDictionaries, RealProgramsCountAsEmbedded) {
    // A file that fails to open reads as an empty string, which triggers the skip.
    auto read = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::string truetype = read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const std::string opentype = read("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    const std::string pfb = read("/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb");
    if (truetype.empty() || opentype.empty() || pfb.empty()) GTEST_SKIP() << "Debian font packages not installed";
    auto face = fontfile::sfnt::parse_face(opentype);
    ASSERT_TRUE(face);
    // The bare CFF table taken from the OpenType face, for the Type1C case.
    const std::string cff(*face->table(fontfile::sfnt::tag("CFF ")));

    struct Case {
        const char* key;
        const char* dictionary;
        const std::string& data;
    };
    // Each program is flate-compressed and carried by a standard-14 Type1 font, and every one of
    // the four keys is expected to count as embedded.
    const Case cases[] = {
        {"FontFile", "<< /Filter /FlateDecode >>", pfb},
        {"FontFile2", "<< /Filter /FlateDecode >>", truetype},
        {"FontFile3", "<< /Subtype /OpenType /Filter /FlateDecode >>", opentype},
        {"FontFile3", "<< /Subtype /Type1C /Filter /FlateDecode >>", cff},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        add_text_stream(doc, 7, c.dictionary, test_support::flate_compress(c.data));
        add_text_object(doc, 6, std::string("<< /Type /FontDescriptor /") + c.key + " 7 0 R >>");
        add_text_object(doc, 5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 6 0 R >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5)});
        ASSERT_TRUE(summary) << c.key;
        EXPECT_TRUE(summary->unembedded_fonts.empty()) << c.key << " " << c.dictionary;
    }
}

}  // namespace
}  // namespace tessora::fonts
