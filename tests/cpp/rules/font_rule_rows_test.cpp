// The font findings through the rule rows that read them.
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "inspection/pipeline.h"
#include "rules/font_rules.h"
#include "rules/pdfua_structure_rules.h"
#include "support/truetype_builder.h"
#include "support/type1_program_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tessora::fonts {

using inspection::InspectionSummary;
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;

// Collects rule ids into a set, so the tests below check which rules fired regardless of order or
// of how many rows each rule produced.
std::set<std::string> rule_ids(const std::vector<ValidationFailure>& failures) {
    std::set<std::string> ids;
    for (const ValidationFailure& failure : failures) ids.insert(failure.rule_id);
    return ids;
}

// Builds four fonts, each meant to trip particular checks, and inspects them once. The same
// summary then feeds both the PDF/A-1 font rows and the PDF/UA rows, showing the findings reach
// both rule families.
TEST(FontRuleRows, FindingsOfTheseChecksReachTheirRules) {
    pdf::Document doc;
    // 5: TrueType showing a code without a glyph and a glyph of another width.
    add_text_stream(doc, 7, "<< >>",
                    test_support::truetype_face({{3, 1, test_support::cmap_format_4({{0x41, 1}})}}, 2, {0, 500}));
    add_text_object(doc, 6, "<< /Type /FontDescriptor /Flags 32 /FontFile2 7 0 R >>");
    // The run AB shows codes 65 and 66, but the cmap maps only 0x41, so code 66 finds no glyph;
    // code 65 is the one whose declared /Widths entry of 400 is meant to disagree with its glyph.
    add_text_object(doc, 5, "<< /Type /Font /Subtype /TrueType /BaseFont /T /Encoding /WinAnsiEncoding "
                            "/FirstChar 65 /LastChar 66 /Widths [400 500] /FontDescriptor 6 0 R >>");
    // 14: symbolic TrueType with an /Encoding and two cmap subtables.
    add_text_stream(doc, 16, "<< >>",
                    test_support::truetype_face({{1, 0, test_support::cmap_format_0({{0x41, 1}})},
                                               {3, 1, test_support::cmap_format_4({{0x41, 1}})}},
                                              2, {0, 500}));
    add_text_object(doc, 15, "<< /Type /FontDescriptor /Flags 4 /FontFile2 16 0 R >>");
    // indirect_use(14) passes no text, so this font's findings come from its dictionary and
    // embedded program, not from rendered codes.
    add_text_object(doc, 14, "<< /Type /Font /Subtype /TrueType /BaseFont /S /Encoding /WinAnsiEncoding "
                             "/FirstChar 65 /LastChar 65 /Widths [500] /FontDescriptor 15 0 R >>");
    // 8: Type 0 font with a CMap outside the predefined set; 10: an embedded CMap with a large CID.
    add_text_object(doc, 8, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Foo-H >>");
    add_text_stream(doc, 10, "<< /CMapName /Big >>", "1 begincidchar <01> 70000 endcidchar");
    // 11: Type 1 subset whose /CharSet omits a glyph it renders; the program names .notdef for byte 68.
    add_text_stream(doc, 13, "<< >>", test_support::type1_program({{".notdef", 0}, {"A", 500}, {"B", 500}}));
    add_text_object(doc, 12, "<< /Type /FontDescriptor /Flags 32 /CharSet (/A) /FontFile 13 0 R >>");
    // The run ABCD goes past /LastChar 66, and /Differences maps code 68 to .notdef while the
    // /CharSet lists only /A.
    add_text_object(doc, 11, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+S /FirstChar 65 /LastChar 66 "
                             "/Widths [500 500] /Encoding << /Differences [68 /.notdef] >> /FontDescriptor 12 0 R >>");
    test_support::finish_document(doc);

    // This run, holding code 68, is attached only to font 11's use, so a notdef finding can come
    // from that font alone.
    test_fonts::TextRun notdef_run;
    notdef_run.bytes = "ABCD";
    auto summary = test_fonts::inspect_fonts(doc, {indirect_use(5, 0, "AB"), indirect_use(8, 0, "A"),
                                                   indirect_use(11, 0, "ABCD", {notdef_run}), indirect_use(14)});
    ASSERT_TRUE(summary);

    std::vector<ValidationFailure> pdfa1;
    // An empty ContentExecutionSummary is passed, so every row here comes from the font summary.
    rules::font_rules::validate_font_dictionaries(ValidationProfile::PdfA1b, *summary, content::ContentExecutionSummary{}, pdfa1);
    // PDF/A-1 wants every CMap but Identity embedded, /Foo-H included.
    const std::set<std::string> expected = {
        "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001",
        "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001",    "PDFA1B-TRUETYPE-GLYPH-WIDTH-001",
        "PDFA1B-CMAP-MAX-CID-001",               "PDFA1B-TYPE1-SUBSET-CHARSET-001",
        "PDFA1B-TYPE1-GLYPH-PRESENCE-001",       "PDFA1B-CMAP-EMBEDDING-001"};
    // Set equality: these eight rules fire under PDF/A-1 and no others.
    EXPECT_EQ(rule_ids(pdfa1), expected);

    InspectionSummary inspections;
    // The PDF/UA rows read fonts out of an InspectionSummary, so only its fonts member is filled,
    // from the same inspection.
    inspections.fonts = *summary;
    std::vector<ValidationFailure> pdfua;
    rules::pdfua_structure_rules::validate_structure_content_fonts(inspections, pdfua);
    const std::set<std::string> ua = rule_ids(pdfua);
    // Only containment is checked, because the PDF/UA rows may report more ids than these from the
    // same fonts.
    for (const char* id : {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", "PDFUA1-FONT-GLYPH-PRESENCE-001",
                           "PDFUA1-FONT-GLYPH-WIDTH-001", "PDFUA1-CMAP-EMBEDDING-001", "PDFUA1-FONT-TYPE1-CHARSET-001",
                           "PDFUA1-NOTDEF-GLYPH-001"})
        EXPECT_TRUE(ua.contains(id)) << id;
    // Only a subtable count other than one without a Microsoft Symbol subtable fails the symbolic cmap rule.
    EXPECT_TRUE(ua.contains("PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001"));
}

// An unknown /Subtype and a missing one give the same single row naming object 5 0; the exact
// comparison shows neither call adds any other row for this font.
TEST(FontRuleRows, AFontWithoutARecognisedSubtypeFailsTheSubtypeRule) {
    // The empty string leaves out the /Subtype entry altogether, because the dictionary text is
    // built by concatenation.
    for (const std::string subtype : {"/Subtype /OpenType ", ""}) {
        pdf::Document doc;
        add_text_object(doc, 5, "<< /Type /Font " + subtype + "/BaseFont /Helvetica >>");
        test_support::finish_document(doc);
        auto summary = test_fonts::inspect_fonts(doc, {indirect_use(5, 0, "A")});
        ASSERT_TRUE(summary) << subtype;
        std::vector<ValidationFailure> out;
        rules::font_rules::validate_font_dictionaries(ValidationProfile::PdfA2b, *summary, content::ContentExecutionSummary{}, out);
        rules::font_rules::validate_font_embedding(summary->unembedded_fonts, out);
        EXPECT_EQ(out, (std::vector<ValidationFailure>{{PdfObjectId{5, 0}, "PDFA1B-FONT-SUBTYPE-001",
                                                         "font object 5 0 has a missing or unknown /Subtype",
                                                         FailureCategory::Conformance}}))
            << subtype;
    }
}

// Fonts 5 and 8 share the program in object 7; font 5 has no /CharSet, while font 8 lists only /A
// yet renders AB, so B is absent from its /CharSet.
TEST(FontRuleRows, OnlyPdfA1DemandsTheCharSetOfAType1Subset) {
    pdf::Document doc;
    // 5: a subset without /CharSet; 8: a subset whose /CharSet omits a glyph it renders.
    add_text_stream(doc, 7, "<< >>", test_support::type1_program({{"A", 500}, {"B", 500}}));
    add_text_object(doc, 6, "<< /Type /FontDescriptor /Flags 32 /FontFile 7 0 R >>");
    add_text_object(doc, 5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+S /FirstChar 65 /LastChar 66 "
                            "/Widths [500 500] /FontDescriptor 6 0 R >>");
    add_text_object(doc, 9, "<< /Type /FontDescriptor /Flags 32 /CharSet (/A) /FontFile 7 0 R >>");
    add_text_object(doc, 8, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+T /FirstChar 65 /LastChar 66 "
                            "/Widths [500 500] /Encoding /WinAnsiEncoding /FontDescriptor 9 0 R >>");
    test_support::finish_document(doc);

    struct Case {
        std::vector<content::FontUse> uses;
        ValidationProfile profile;
        std::vector<ValidationFailure> expected;
    };
    // Fixes the rule id, since after filtering every compared row belongs to the CharSet rule.
    const auto failure = [](std::optional<PdfObjectId> id, std::string message) {
        return ValidationFailure{id, "PDFA1B-TYPE1-SUBSET-CHARSET-001", std::move(message),
                                 FailureCategory::Conformance};
    };
    const std::string missing = "font object 5 0 is a Type1 subset without a descriptor /CharSet string";
    const std::string absent = "font object 8 0 has a rendered Type1 glyph absent from its descriptor /CharSet";
    // Font 5 alone fails only under PdfA1b. With both fonts, PdfA1b gives a single row with no
    // object id because the two fonts differ, while PdfA2b reports only font 8's absent glyph with
    // its id.
    const std::vector<Case> cases = {
        {{indirect_use(5, 0, "AB")}, ValidationProfile::PdfA1b, {failure(PdfObjectId{5, 0}, missing)}},
        {{indirect_use(5, 0, "AB")}, ValidationProfile::PdfA2b, {}},
        {{indirect_use(5, 0, "AB")}, ValidationProfile::PdfA3u, {}},
        // PDF/A-1 reads the findings in the order they were made: the missing
        // /CharSet at the first sight, before any rendered glyph is judged.
        {{indirect_use(8, 0, "AB"), indirect_use(5, 0, "AB")}, ValidationProfile::PdfA1b,
         {failure(std::nullopt, missing)}},
        {{indirect_use(8, 0, "AB"), indirect_use(5, 0, "AB")}, ValidationProfile::PdfA2b,
         {failure(PdfObjectId{8, 0}, absent)}},
    };
    for (const Case& c : cases) {
        auto summary = test_fonts::inspect_fonts(doc, c.uses);
        ASSERT_TRUE(summary);
        std::vector<ValidationFailure> out;
        rules::font_rules::validate_font_dictionaries(c.profile, *summary, content::ContentExecutionSummary{}, out);
        // Removes every other rule's rows, so the other findings for these fonts do not affect the
        // comparison.
        std::erase_if(out, [](const ValidationFailure& f) { return f.rule_id != "PDFA1B-TYPE1-SUBSET-CHARSET-001"; });
        EXPECT_EQ(out, c.expected) << profile_display_name(c.profile) << " " << c.uses.size();
    }
}

}  // namespace
}  // namespace tessora::fonts
