// From the font inspection to the PDF/UA-1 rule rows: a Type 0 font whose
// ToUnicode CMap omits a shown code fails the Unicode mapping rule.
#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"
#include "inspection/pipeline.h"
#include "rules/pdfua_structure_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessora::fonts {

using inspection::InspectionSummary;
namespace {

using test_support::add_text_object;
using test_support::add_text_stream;
using test_fonts::indirect_use;
using test_fonts::inspect_fonts;

// Puts the font summary into an otherwise default inspection summary and runs only the PDF/UA
// structure content-font rules, returning their rule ids in report order.
std::vector<std::string> pdfua_rule_ids(const FontSummary& fonts) {
    InspectionSummary inspections;
    inspections.fonts = fonts;
    std::vector<ValidationFailure> failures;
    rules::pdfua_structure_rules::validate_structure_content_fonts(inspections, failures);
    std::vector<std::string> ids;
    for (const auto& failure : failures) ids.push_back(failure.rule_id);
    return ids;
}

TEST(UnicodeRules, AShownCodeMissingFromToUnicodeFailsPdfUa1) {
    struct Case {
        const char* name;
        const char* to_unicode;
        bool fails;
    };
    // The bfrange maps codes 0001 through 0002, covering both shown codes; the bfchar maps only
    // 0001, leaving 0002 without a Unicode value.
    const Case cases[] = {
        {"complete", "1 beginbfrange <0001> <0002> <0041> endbfrange", false},
        {"code 0002 missing", "1 beginbfchar <0001> <0041> endbfchar", true},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        add_text_stream(doc, 20, "<< >>", c.to_unicode);
        add_text_object(doc, 6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F "
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>");
        add_text_object(doc, 5, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                                "/DescendantFonts [6 0 R] /ToUnicode 20 0 R >>");
        test_support::finish_document(doc);
        // Font 5 0 shows the two two-byte codes 0001 and 0002 under Identity-H; the length 4 keeps
        // the zero bytes in the string.
        auto summary = inspect_fonts(doc, {indirect_use(5, 0, std::string("\0\1\0\2", 4))});
        ASSERT_TRUE(summary) << c.name;
        const auto ids = pdfua_rule_ids(*summary);
        // A case counts as failing only when the mapping rule appears exactly once, so a
        // duplicated row would also break the expectation.
        const bool fails = std::count(ids.begin(), ids.end(), "PDFUA1-FONT-UNICODE-MAPPING-001") == 1;
        EXPECT_EQ(fails, c.fails) << c.name;
    }
}

}  // namespace
}  // namespace tessora::fonts
