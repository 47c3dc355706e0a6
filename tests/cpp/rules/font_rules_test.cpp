/*
 * Tests the font-dictionary and font-embedding rules by filling a font summary with one labelled
 * finding per list and checking which failures come out, in what order, with which messages and
 * object ids. Each failure is built directly through the two rule functions, so it keeps the
 * shared PDFA1B- identifiers whatever profile is passed. The first test feeds the same summaries
 * to a PDF/A-1 and a PDF/A-2 profile to show how the selection and order of rows change. The last
 * test shows how several unembedded fonts fold into one failure.
 */
#include "rules/font_rules.h"

#include "driver_fixtures.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using enum ValidationProfile;
using namespace driver_fixtures;
using Ids = std::vector<std::string>;
using Failures = std::vector<ValidationFailure>;

// The graphics-state nesting rule reads the content summary, in its place
// among the font rules.
TEST(FontDictionaryRules, PdfA1TailReusesIdentifiers) {
    // Only the nesting list is filled here, so any other content-side rule stays silent and the
    // nesting row shows where it sits among the font rows.
    content::ContentExecutionSummary content;
    // Each finding gets its own object number and message, so a row in the output can be traced
    // back to the list it came from.
    content.graphics_state_nesting = {finding(PdfObjectId{2, 0}, "nesting depth 29")};
    fonts::FontSummary f;
    f.cid_subset_cidset = {finding(PdfObjectId{3, 0}, "CIDSet incomplete")};
    f.cid_subset_without_cidset = {finding(PdfObjectId{4, 0}, "subset without CIDSet")};
    f.truetype_nonsymbolic_cmap = {finding(PdfObjectId{5, 0}, "no 3,1 cmap")};
    f.cmap_embedding = {finding(PdfObjectId{6, 0}, "CMap not embedded")};
    f.cmap_embedding_pdfa1 = {finding(PdfObjectId{7, 0}, "CMap not embedded (PDF/A-1)")};
    f.cmap_reference = {finding(PdfObjectId{8, 0}, "UseCMap")};
    // Under PDF/A-1 the PDF/A-1 CMap message is used and UseCMap is not reported. Under PDF/A-2
    // the plain CMap message and UseCMap lead, the subset-without-CIDSet finding is dropped, and
    // the TrueType row takes its cmap identifier.
    const struct {
        ValidationProfile profile;
        Ids expected;
        std::vector<std::string> messages;
    } cases[] = {
        {PdfA1b,
         {"PDFA1B-CID-SUBSET-CIDSET-001", "PDFA1B-GRAPHICS-STATE-NESTING-001", "PDFA1B-CID-SUBSET-CIDSET-001",
          "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "PDFA1B-CMAP-EMBEDDING-001"},
         {"CIDSet incomplete", "nesting depth 29", "subset without CIDSet", "no 3,1 cmap", "CMap not embedded (PDF/A-1)"}},
        {PdfA2b,
         {"PDFA1B-CMAP-EMBEDDING-001", "PDFA1B-CMAP-REFERENCE-001", "PDFA1B-CID-SUBSET-CIDSET-001",
          "PDFA1B-GRAPHICS-STATE-NESTING-001", "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001"},
         {"CMap not embedded", "UseCMap", "CIDSet incomplete", "nesting depth 29", "no 3,1 cmap"}},
    };
    for (const auto& c : cases) {
        Failures out;
        rules::font_rules::validate_font_dictionaries(c.profile, f, content, out);
        EXPECT_EQ(ids(out), c.expected) << profile_display_name(c.profile);
        std::vector<std::string> messages;
        // ids() gives only rule identifiers, so messages are gathered separately to tell apart
        // rows that share an identifier.
        for (const auto& failure : out) messages.push_back(failure.message);
        EXPECT_EQ(messages, c.messages) << profile_display_name(c.profile);
    }
}

// Under PdfA1a only the without-CharSet finding is reported, and its object id is dropped. Later
// profiles report only the rendered-glyph finding and keep its object id.
TEST(FontDictionaryRules, MissingType1CharSetsCountOnlyUnderPdfA1) {
    fonts::FontSummary f;
    f.type1_subset_without_charset = {finding(PdfObjectId{9, 0}, "subset without CharSet")};
    f.type1_subset_charset = {finding(PdfObjectId{3, 0}, "rendered glyph absent")};
    const struct {
        ValidationProfile profile;
        std::optional<PdfObjectId> object_id;
        std::string message;
    } cases[] = {
        {PdfA1a, std::nullopt, "subset without CharSet"},
        {PdfA2b, PdfObjectId{3, 0}, "rendered glyph absent"},
        {PdfA3a, PdfObjectId{3, 0}, "rendered glyph absent"},
    };
    for (const auto& c : cases) {
        Failures out;
        rules::font_rules::validate_font_dictionaries(c.profile, f, content::ContentExecutionSummary{}, out);
        EXPECT_EQ(out, (Failures{{c.object_id, "PDFA1B-TYPE1-SUBSET-CHARSET-001", c.message,
                                  FailureCategory::Conformance}}))
            << profile_display_name(c.profile);
    }
    // With the rendered-glyph list emptied, a PDF/A-2 profile reports nothing, which shows that
    // the without-CharSet finding is ignored after PDF/A-1.
    f.type1_subset_charset.clear();
    Failures pdfa2;
    rules::font_rules::validate_font_dictionaries(PdfA2u, f, content::ContentExecutionSummary{}, pdfa2);
    EXPECT_TRUE(pdfa2.empty());
}

// A single unembedded font keeps its object id. With two fonts there is still one failure, its
// object id is cleared, and its message names only the first font. An empty list yields nothing.
TEST(FontEmbeddingRule, NamesTheFirstFontAndBlamesOnlyASoleOne) {
    std::vector<RuleFailure> fonts = {finding(PdfObjectId{12, 0}, "font object 12 0 (Helvetica)")};
    Failures one;
    rules::font_rules::validate_font_embedding(fonts, one);
    EXPECT_EQ(one, (Failures{{PdfObjectId{12, 0}, "PDFA1B-FONT-EMBEDDING-001",
                              "font program is not embedded for font object 12 0 (Helvetica)",
                              FailureCategory::Conformance}}));

    fonts.push_back(finding(PdfObjectId{13, 0}, "font object 13 0 (Times)"));
    Failures two;
    rules::font_rules::validate_font_embedding(fonts, two);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].object_id, std::nullopt);
    EXPECT_EQ(two[0].message, "font program is not embedded for font object 12 0 (Helvetica)");

    Failures none;
    rules::font_rules::validate_font_embedding({}, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tessora
