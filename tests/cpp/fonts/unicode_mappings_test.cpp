/*
 * Checks the ToUnicode findings of the font inspection: when a rendered font must carry a
 * ToUnicode CMap, whether its entries cover the shown codes, whether they hold reserved values,
 * and whether they map text to the Private Use Area outside /ActualText. add_shared_objects writes
 * the CMap streams, CIDFonts and descriptors that the cases point at. Each case adds font 5 from
 * text, finishes the document, and inspects one indirect use of the font with given bytes, a
 * rendering mode and, for the Private Use checks, text runs. Expected findings are compared as
 * whole ordered vectors of RuleFailure.
 */
#include "cpp/fonts/font_test_support.h"
#include "support/cff_builder.h"
#include "support/object_text.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessora::fonts {
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// The font texts below may name these objects.
void add_shared_objects(pdf::Document& doc) {
    // Maps the one-byte codes 41 and 42 to A and B.
    add_text_stream(doc, 20, "<< >>", "2 beginbfchar <41> <0041> <42> <0042> endbfchar");
    // Maps only code 41, so a shown B is unmapped.
    add_text_stream(doc, 21, "<< >>", "1 beginbfchar <41> <0041> endbfchar");
    // Ends inside a bfchar entry, without its closing bracket or endbfchar; the cases expect it to
    // be reported as malformed.
    add_text_stream(doc, 22, "<< >>", "1 beginbfchar <41> <0041");
    // Code 41 maps to U+0000, a reserved value, while code 42 is valid.
    add_text_stream(doc, 23, "<< >>", "2 beginbfchar <41> <0000> <42> <0042> endbfchar");
    // A two-byte range: 0041 maps to U+4E00 and 0042 to U+4E01, and 0043 has no entry.
    add_text_stream(doc, 24, "<< >>", "1 beginbfrange <0041> <0042> <4E00> endbfrange");
    // Destinations that are not UTF-16BE: one-byte ones for C5 to D6, a high
    // surrogate before a unit that is no low one, D800 alone for 0043.
    add_text_stream(doc, 25, "<< >>", "1 beginbfchar <41> <0041> endbfchar 1 beginbfrange <C5> <D6> <C5> endbfrange");
    add_text_stream(doc, 26, "<< >>", "1 beginbfchar <41> <D835 3538> endbfchar");
    // Destinations step up from D7FE: 0041 gives D7FE and 0042 gives D7FF, both valid, and only
    // 0043 reaches the lone D800.
    add_text_stream(doc, 27, "<< >>", "1 beginbfrange <0041> <0043> <D7FE> endbfrange");
    // Code 41's four-byte destination holds the reserved 0000 followed by a lone D800, so it is
    // both reserved and invalid; code 42 is valid.
    add_text_stream(doc, 28, "<< >>", "2 beginbfchar <41> <0000D800> <42> <0042> endbfchar");
    // CIDFonts of Adobe-Japan1, Adobe-Identity and Adobe-Japan2; in the cases only Japan1 lets a
    // Type 0 font go without a CMap.
    add_text_object(doc, 30, "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>");
    add_text_object(doc, 31, "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>");
    add_text_object(doc, 32, "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan2) /Supplement 0 >> >>");
    // One /CharSet of Latin names only, and one that includes the MacExpert name ff.
    add_text_object(doc, 40, "<< /Type /FontDescriptor /CharSet (/A/B) >>");
    add_text_object(doc, 41, "<< /Type /FontDescriptor /CharSet (/A/ff) >>");
}

struct Expected {
    std::vector<std::string> mapping;  // texts after the label
    // When true, unicode_mapping_type3_exempt must hold the same findings as unicode_mapping;
    // otherwise it must be empty.
    bool type3_exempt = false;
    bool reserved = false;       // `unicode_value`
    // Whether the reserved-value finding must appear in unicode_value_pdfua1.
    bool reserved_pdfua1 = false;
};

// No CMap is needed for WinAnsi or MacExpert without differences, for a Latin /CharSet, or for an
// Adobe-Japan1 collection. Differences naming other glyphs, StandardEncoding on TrueType,
// Adobe-Identity and Adobe-Japan2 all need one. A Type 3 font needs one even when its names give
// text; that only adds the type3-exempt copy of the finding.
TEST(UnicodeMappings, RenderedTextNeedsAToUnicodeValue) {
    const std::string missing = "does not define a ToUnicode CMap for rendered text";
    const std::string incomplete = "has rendered character codes missing from or invalid in its ToUnicode CMap";
    struct Case {
        const char* name;
        std::string font;
        std::string shown;
        // The text rendering mode of the use; 3 is invisible text.
        int64_t render_mode;
        Expected expected;
    };
    const std::string type1 = "/Type /Font /Subtype /Type1 /BaseFont /F ";
    // Names that are neither Latin nor Symbol names.
    const std::string differences = "/Encoding << /Differences [65 /ff /a136] >> ";
    // Identity-H reads two-byte codes, so the shown strings for these fonts pair a zero byte with
    // each letter.
    const std::string type0 = "/Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H ";
    // Coverage is judged only on shown codes: stream 25's invalid C5 to D6 range matters only when
    // a shown byte such as C6 falls in it. Reserved values are found anywhere in a carried CMap,
    // shown or not, and even in an exempt font. An exempt font's malformed, unresolved or
    // incomplete CMap gives no mapping finding.
    const Case cases[] = {
        {"WinAnsi with no differences needs no CMap", type1 + "/Encoding /WinAnsiEncoding", "AB", 0, {}},
        {"MacExpert with an empty /Differences",
         type1 + "/Encoding << /BaseEncoding /MacExpertEncoding /Differences [] >>",
         "AB", 0, {}},
        {"differences need a CMap", type1 + differences, "AB", 0, {{missing}}},
        {"TrueType with StandardEncoding", "/Type /Font /Subtype /TrueType /Encoding /StandardEncoding", "A", 0,
         {{missing}}},
        {"a Latin /CharSet exempts a Type 1 font", type1 + differences + "/FontDescriptor 40 0 R", "AB", 0, {}},
        {"a /CharSet with a MacExpert name does not", type1 + differences + "/FontDescriptor 41 0 R", "AB", 0,
         {{missing}}},
        {"Latin names through the base encoding, an unrendered odd name",
         type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [67 /square] >>", "AB", 0, {}},
        {"Type 3 Latin glyph names from /Differences",
         "/Type /Font /Subtype /Type3 /Encoding << /Differences [65 /a] >>", "AB", 0, {{missing}, true}},
        {"Type 3 names that give no text", "/Type /Font /Subtype /Type3 /Encoding << /Differences [65 /square /triangle] >>",
         "AB", 0, {{missing}}},
        {"Type 3 with a base encoding behind /Differences",
         "/Type /Font /Subtype /Type3 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /square] >>",
         "AB", 0, {{missing}}},
        {"Type 3 whose rendered bytes have no name",
         "/Type /Font /Subtype /Type3 /Encoding << /Differences [97 /a] >>", "AB", 0, {{missing}}},
        {"Type 3 without an encoding dictionary", "/Type /Font /Subtype /Type3", "A", 0, {{missing}}},
        {"an unresolved entry", type1 + differences + "/ToUnicode 99 0 R", "A", 0,
         {{"has an unresolved ToUnicode entry"}}},
        {"a name instead of a stream", type1 + differences + "/ToUnicode /Identity-H", "A", 0,
         {{"has a ToUnicode entry that is not a CMap stream"}}},
        {"a malformed CMap", type1 + differences + "/ToUnicode 22 0 R", "A", 0, {{"has a malformed ToUnicode CMap"}}},
        {"every rendered code mapped", type1 + differences + "/ToUnicode 20 0 R", "ABAB", 0, {}},
        {"a rendered code unmapped", type1 + differences + "/ToUnicode 21 0 R", "AB", 0, {{incomplete}}},
        {"an invalid destination for a code not shown", type1 + differences + "/ToUnicode 25 0 R", "A", 0, {}},
        {"a shown code inside a range of invalid destinations", type1 + differences + "/ToUnicode 25 0 R",
         "A\xC6", 0, {{incomplete}}},
        {"a broken surrogate pair", type1 + differences + "/ToUnicode 26 0 R", "A", 0, {{incomplete}}},
        {"a reserved unit in an invalid destination not shown", type1 + differences + "/ToUnicode 28 0 R", "B",
         0, {{}, false, true, true}},
        {"a reserved unit in an invalid destination shown", type1 + differences + "/ToUnicode 28 0 R", "AB", 0,
         {{incomplete}, false, true, true}},
        {"a reserved value with every code mapped", type1 + differences + "/ToUnicode 23 0 R", "AB", 0,
         {{}, false, true, true}},
        // Content hands over no bytes for text shown only in rendering mode 3.
        {"invisible text: only the PDF/UA-1 value check", type1 + differences + "/ToUnicode 23 0 R", "", 3,
         {{}, false, false, true}},
        {"invisible text needs no CMap", type1 + differences, "", 3, {}},
        {"first invisible, then visible text", type1 + differences, "AB", 3, {{missing}}},
        // A font that needs no CMap is still held to the values of the one it carries,
        // and nothing else about that CMap is judged.
        {"an exempt TrueType font with a reserved value",
         "/Type /Font /Subtype /TrueType /Encoding /WinAnsiEncoding /ToUnicode 23 0 R", "AB", 0,
         {{}, false, true, true}},
        {"an exempt font's CMap need not cover the text", type1 + "/Encoding /WinAnsiEncoding /ToUnicode 21 0 R",
         "AB", 0, {}},
        {"an exempt font's malformed CMap", type1 + "/Encoding /WinAnsiEncoding /ToUnicode 22 0 R", "A", 0, {}},
        {"an exempt font's unresolved CMap", type1 + "/Encoding /WinAnsiEncoding /ToUnicode 99 0 R", "A", 0, {}},
        {"an exempt font's CMap that is a name", type1 + "/Encoding /WinAnsiEncoding /ToUnicode /Identity-H", "A",
         0, {}},
        {"Adobe-Japan1 needs no CMap", type0 + "/DescendantFonts [30 0 R]", std::string("\0A", 2), 0, {}},
        {"Adobe-Identity does", type0 + "/DescendantFonts [31 0 R]", std::string("\0A", 2), 0, {{missing}}},
        {"Adobe-Japan2 does", type0 + "/DescendantFonts [32 0 R]", std::string("\0A", 2), 0, {{missing}}},
        {"two-byte codes mapped by a range", type0 + "/DescendantFonts [31 0 R] /ToUnicode 24 0 R",
         std::string("\0A\0B", 4), 0, {}},
        {"a two-byte code outside the range", type0 + "/DescendantFonts [31 0 R] /ToUnicode 24 0 R",
         std::string("\0A\0C", 4), 0, {{incomplete}}},
        {"one-byte codes against two-byte sources", type0 + "/DescendantFonts [31 0 R] /ToUnicode 20 0 R",
         std::string("\0A", 2), 0, {{incomplete}}},
        {"two-byte codes before a range's invalid end", type0 + "/DescendantFonts [31 0 R] /ToUnicode 27 0 R",
         std::string("\0A\0B", 4), 0, {}},
        {"a two-byte code at a range's invalid end", type0 + "/DescendantFonts [31 0 R] /ToUnicode 27 0 R",
         std::string("\0A\0C", 4), 0, {{incomplete}}},
    };
    // Each case gets its own document holding the shared objects and its own font 5.
    for (const auto& c : cases) {
        pdf::Document doc;
        add_shared_objects(doc);
        add_text_object(doc, 5, "<< " + c.font + " >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, c.render_mode, c.shown)});
        ASSERT_TRUE(summary) << c.name;
        std::vector<RuleFailure> mapping;
        // Expected texts get the font's label, so an empty mapping list in Expected means no
        // findings at all.
        for (const auto& text : c.expected.mapping) mapping.push_back({PdfObjectId{5, 0}, "font object 5 0 " + text});
        EXPECT_EQ(summary->unicode_mapping, mapping) << c.name;
        EXPECT_EQ(summary->unicode_mapping_type3_exempt, c.expected.type3_exempt ? mapping : std::vector<RuleFailure>{})
            << c.name;
        // One message serves both reserved-value lists; the flags decide which lists must hold it.
        const std::vector<RuleFailure> reserved = {
            {PdfObjectId{5, 0}, "font object 5 0 has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"}};
        EXPECT_EQ(summary->unicode_value, c.expected.reserved ? reserved : std::vector<RuleFailure>{}) << c.name;
        EXPECT_EQ(summary->unicode_value_pdfua1, c.expected.reserved_pdfua1 ? reserved : std::vector<RuleFailure>{})
            << c.name;
    }
}

// The same text as `missing` in the test above, for the tests that follow.
const std::string kMissing = "does not define a ToUnicode CMap for rendered text";

// Gives no finding when exempt, otherwise the single missing-CMap finding for font 5.
std::vector<RuleFailure> missing_unless(bool exempt) {
    if (exempt) return {};
    return {{PdfObjectId{5, 0}, "font object 5 0 " + kMissing}};
}

// One name test serves a Type 1 font's /CharSet, its rendered glyph names and
// a Type 3 font's rendered glyph names: every name is one of the Latin or the
// Symbol set, in any mix.
TEST(UnicodeMappings, GlyphNamesThatGiveTheText) {
    struct Case {
        std::string names;
        bool exempt;
    };
    // Each row is tried as a /CharSet, as rendered names, and as a Type 3 font's rendered names;
    // exempt says whether the names give the text.
    const Case cases[] = {
        {"/A/eacute/icircumflex", true},
        {"/A/minus", true},
        {"/periodcentered/asteriskmath", true},
        {"/multiply/braceleft/one", true},
        {"/epsilon/x", true},
        {"/alpha/A", true},
        {"/Euro/therefore/Scaron", true},
        {"/A/ff", false},  // a MacExpert name
        {"/A/uni1D538", false},
        {"/a136", false},
        {"/alpha/apple", false},  // a Symbol font glyph outside the Symbol encoding
        {"/A/.notdef", false},
    };
    for (const auto& c : cases) {
        // One shown letter per name. /A/minus has two slashes, so "AB" renders codes 65 and 66,
        // the two names /Differences puts there. No row has more than three names.
        const auto count = size_t(std::count(c.names.begin(), c.names.end(), '/'));
        const std::string shown = std::string("ABC").substr(0, count);
        const std::string differences = "/Encoding << /Differences [65 " + c.names + "] >>";
        struct Font {
            std::string kind;
            std::string text;
        };
        const Font fonts[] = {
            // The rendered names give nothing, so the /CharSet decides.
            {"/CharSet", "/Subtype /Type1 /Encoding << /Differences [65 /ff /a136 /g3] >> /FontDescriptor 6 0 R"},
            {"rendered names", "/Subtype /Type1 " + differences},
            {"Type 3", "/Subtype /Type3 " + differences},
        };
        for (const Font& font : fonts) {
            pdf::Document doc;
            // Descriptor 6 is written for every font, but only the /CharSet font points at it.
            add_text_object(doc, 6, "<< /Type /FontDescriptor /CharSet (" + c.names + ") >>");
            add_text_object(doc, 5, "<< /Type /Font " + font.text + " >>");
            test_support::finish_document(doc);
            auto summary = inspect_fonts(doc, {indirect_use(5, 0, shown)});
            ASSERT_TRUE(summary) << c.names << " " << font.kind;
            // A Type 3 font always needs a CMap; PDF/A-2 and 3 drop the finding
            // when its names give the text.
            const bool type3 = font.kind == "Type 3";
            // Outside Type 3, unicode_mapping follows the names and unicode_mapping_type3_exempt
            // stays empty. For Type 3, unicode_mapping always holds the finding, and
            // unicode_mapping_type3_exempt holds it only when the names give the text.
            EXPECT_EQ(summary->unicode_mapping, missing_unless(c.exempt && !type3)) << c.names << " " << font.kind;
            EXPECT_EQ(summary->unicode_mapping_type3_exempt, missing_unless(!(c.exempt && type3)))
                << c.names << " " << font.kind;
        }
    }
}

// Without /Encoding and /CharSet, a Type 1 font whose program is CFF names
// its rendered bytes by the glyphs the program's own encoding selects. SIDs:
// 34 A, 207 eacute, 391 on: the program's strings.
TEST(UnicodeMappings, Type1CProgramsNameTheRenderedBytes) {
    using namespace test_support;
    struct Case {
        const char* name;
        std::vector<std::string> strings;
        std::string charset;
        std::string encoding;
        bool exempt;
    };
    // Encoding bytes {0, 2, 65, 66} give code 65 to glyph 1 and code 66 to glyph 2 in charset
    // order. {0, 1, 65} covers only glyph 1, so B has no glyph and is passed over. {0, 1, 67}
    // gives C the first glyph, so rendering AB names nothing and the font is not exempt.
    const Case cases[] = {
        {"Latin names", {}, charset_format0({34, 207}), bytes({0, 2, 65, 66}), true},
        {"names outside both sets", {"g1", "uni1D538"}, charset_format0({391, 392}), bytes({0, 2, 65, 66}), false},
        {"a byte without a glyph is passed over", {"uni1D538"}, charset_format0({34, 391}), bytes({0, 1, 65}), true},
        {"no byte with a glyph", {}, charset_format0({34, 207}), bytes({0, 1, 67}), false},
    };
    for (const auto& c : cases) {
        // Three charstrings: .notdef plus the two glyphs the charset names. Custom strings take
        // SIDs 391 and 392 in the order listed.
        CffSpec spec;
        spec.charstrings = {op(14), op(14), op(14)};
        spec.strings = c.strings;
        spec.charset = c.charset;
        spec.encoding = c.encoding;
        pdf::Document doc;
        add_text_stream(doc, 7, "<< /Subtype /Type1C >>", build_cff(spec));
        add_text_object(doc, 6, "<< /Type /FontDescriptor /FontFile3 7 0 R >>");
        add_text_object(doc, 5, "<< /Type /Font /Subtype /Type1 /BaseFont /F /FontDescriptor 6 0 R >>");
        test_support::finish_document(doc);
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, "AB")});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->unicode_mapping, missing_unless(c.exempt)) << c.name;
    }
}

// A ToUnicode stream past the decoded-size limit ends the inspection, whichever
// check reads it first: the rendered-text check, or the value check of a font
// used invisibly only.
TEST(UnicodeMappings, AToUnicodeStreamPastTheLimitEndsTheInspection) {
    // Padded with spaces to exactly 2000 decoded bytes, then Flate-compressed, so only the decoded
    // size meets the limit.
    std::string cmap = "1 beginbfchar <41> <0041> endbfchar";
    cmap.resize(2000, ' ');
    for (int64_t render_mode : {0, 3}) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< /Filter /FlateDecode >>", test_support::flate_compress(cmap));
        add_text_object(doc, 5,
            "<< /Type /Font /Subtype /Type1 /Encoding << /Differences [65 /A] >> /ToUnicode 20 0 R >>");
        test_support::finish_document(doc);
        SafetyLimits limits;
        // One byte under the decoded size, so the inspection fails with
        // font_program_too_large(1999).
        limits.max_decoded_stream_size = 1999;
        auto summary = inspect_fonts(doc, {indirect_use(5, render_mode, "A")}, limits);
        ASSERT_FALSE(summary) << render_mode;
        EXPECT_EQ(summary.error(), PdfError::font_program_too_large(1999));
        // A limit equal to the decoded size is accepted, so only sizes above the limit end the
        // inspection.
        limits.max_decoded_stream_size = 2000;
        EXPECT_TRUE(inspect_fonts(doc, {indirect_use(5, render_mode, "A")}, limits)) << render_mode;
    }
}

// A text run with its bytes and whether it lies inside /ActualText; the first two fields are left
// empty.
test_fonts::TextRun run(std::string bytes, bool inside_actual_text = false) {
    return test_fonts::TextRun{std::nullopt, std::nullopt, std::move(bytes), inside_actual_text};
}

// Which structure elements cover marked content is decided by content as
// the text is met (core's ActualTextCoverage); the check reads what content
// kept outside every /ActualText.
TEST(UnicodeValues, PrivateUseTextNeedsActualText) {
    // The Private Use ranges run from U+E000 to U+F8FF and, in planes 15 and 16, up to xFFFD. The
    // pairs DBBF DFFD and DBFF DFFD are U+FFFFD and U+10FFFD, while U+FFFFE lies outside them.
    struct Case {
        const char* name;
        std::string to_unicode;  // the destination of code 0x41
        test_fonts::TextRun shown;
        bool finding;
    };
    const Case cases[] = {
        {"U+E000 in plain text", "E000", run("A"), true},
        {"U+F8FF", "F8FF", run("A"), true},
        {"U+F900 is no private use", "F900", run("A"), false},
        {"U+FFFFD", "DBBFDFFD", run("A"), true},
        {"U+FFFFE is no private use", "DBBFDFFE", run("A"), false},
        {"U+10FFFD", "DBFFDFFD", run("A"), true},
        {"inside /ActualText", "E000", run("A", true), false},
        {"a code without an entry", "E000", run("B"), false},
        // Destinations that are not UTF-16BE: an odd last byte is left out,
        // and one with an unpaired surrogate gives no text to judge.
        {"U+E000 before an odd byte", "E00041", run("A"), true},
        {"a single byte", "E0", run("A"), false},
        {"U+E000 after an unpaired high surrogate", "D800E000", run("A"), false},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        // Maps only code 0x41, so a shown B has no entry and gives no text.
        add_text_stream(doc, 20, "<< >>", "1 beginbfchar <41> <" + c.to_unicode + "> endbfchar");
        add_text_object(doc, 5,
            "<< /Type /Font /Subtype /Type1 /Encoding << /Differences [65 /A] >> /ToUnicode 20 0 R >>");
        test_support::finish_document(doc);
        // Rendered invisibly: the check reads every text-showing operation.
        auto summary = inspect_fonts(doc, {indirect_use(5, 3, {}, {run("B"), c.shown})});
        ASSERT_TRUE(summary) << c.name;
        const std::vector<RuleFailure> expected = {
            {PdfObjectId{5, 0},
             "font object 5 0 maps rendered text to the Unicode Private Use Area without enclosing /ActualText"}};
        EXPECT_EQ(summary->unicode_pua_actual_text, c.finding ? expected : std::vector<RuleFailure>{}) << c.name;
    }
}

// Two-byte codes are split by the font's CMap before the ToUnicode lookup.
TEST(UnicodeValues, PrivateUseTextOfCompositeFonts) {
    // Font 5 reads two-byte codes through Identity-H, and 0x0042 maps by the range to E000 + 1 =
    // U+E001, a Private Use value. Font 6 has the same CIDFont and ToUnicode stream but no
    // /Encoding, and only font 5 is reported.
    pdf::Document doc;
    add_text_stream(doc, 20, "<< >>", "1 beginbfrange <0041> <0042> <E000> endbfrange");
    add_text_object(doc, 31, "<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>");
    add_text_object(doc, 5,
                    "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [31 0 R] "
                    "/ToUnicode 20 0 R >>");
    add_text_object(doc, 6, "<< /Type /Font /Subtype /Type0 /DescendantFonts [31 0 R] /ToUnicode 20 0 R >>");
    test_support::finish_document(doc);
    // One two-byte code, the bytes 00 42.
    const std::string shown("\0B", 2);
    auto summary = inspect_fonts(doc, {indirect_use(5, 0, shown, {run(shown)}), indirect_use(6, 0, shown,
        {run(shown)})});
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->unicode_pua_actual_text.size(), 1u);
    EXPECT_EQ(summary->unicode_pua_actual_text[0].object_id, (PdfObjectId{5, 0}));
}

}  // namespace
}  // namespace tessora::fonts
