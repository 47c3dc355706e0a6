/*
 * Tests the check of Info dictionary entries against their XMP counterparts, which runs only under
 * PDF/A-1 profiles. The check helper always validates under PdfA1b. The tests compare rule
 * identifiers in output order and the exact messages, which print XMP value lists in a quoted,
 * bracketed form and the creator list as None or Some(...). Each test builds a DocumentSummary,
 * and some attach an XmpMetadata whose fields are changed between calls.
 */
#include "rules/info_rules.h"

#include "metadata/xmp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tessora {

using inspection::DocumentSummary;
namespace {

using Ids = std::vector<std::string>;

std::vector<ValidationFailure> check(const DocumentSummary& d) {
    std::vector<ValidationFailure> out;
    rules::info_rules::validate_info_consistency(ValidationProfile::PdfA1b, d, out);
    return out;
}

Ids ids(const std::vector<ValidationFailure>& failures) {
    Ids out;
    for (const auto& f : failures) out.push_back(f.rule_id);
    return out;
}

// Every test below uses this fixture, so the time zone is set before any date row is compared.
class InfoRules : public ::testing::Test {
protected:
    // Dates with an offset name one instant whatever the host's zone.
    void SetUp() override { ::setenv("TZ", "UTC", 1); }
};

// With no XMP attached, the Title and Author rows fail against empty values and the CreationDate
// row is skipped. The failures carry the Info object id and the Metadata category.
TEST_F(InfoRules, WithoutXmpTextEntriesFailAndDatesAreSkipped) {
    DocumentSummary d;
    d.info = {{"Title", "Report"}, {"Author", "Ann"}, {"CreationDate", "D:20200101120000Z"}};
    d.info_id = PdfObjectId{3, 0};
    const auto out = check(d);
    ASSERT_EQ(ids(out), (Ids{"PDFA1B-INFO-TITLE-001", "PDFA1B-INFO-AUTHOR-001"}));
    EXPECT_EQ(out[0], (ValidationFailure{PdfObjectId{3, 0}, "PDFA1B-INFO-TITLE-001",
                                         "Info Title \"Report\" is not equivalent to dc:title['x-default'] []",
                                         FailureCategory::Metadata}));
    EXPECT_EQ(out[1].message, "Info Author \"Ann\" does not equal the sole dc:creator entry None");

    // PDF/A-2 and later leave the Info dictionary to the metadata rules.
    for (ValidationProfile later : {ValidationProfile::PdfA2b, ValidationProfile::PdfA3u}) {
        std::vector<ValidationFailure> none;
        rules::info_rules::validate_info_consistency(later, d, none);
        EXPECT_TRUE(none.empty());
    }
}

// Subject, Creator and CreationDate pass. 12:00 at +05'00' is 07:00Z, which equals xmp:CreateDate
// but not xmp:ModifyDate at 12:00Z. Keywords fail because "K" and "k" differ in case, Producer
// fails against an empty list, and Trapped yields no row.
TEST_F(InfoRules, EveryRowInOrder) {
    DocumentSummary d;
    d.info = {{"Title", "T"}, {"Author", "A"}, {"Subject", "S"}, {"Keywords", "K"},
              {"Creator", "C"}, {"Producer", "P"}, {"CreationDate", "D:20200101120000+05'00'"},
              {"ModDate", "D:20200101120000+05'00'"}, {"Trapped", "/False"}};
    auto xmp = std::make_shared<metadata::XmpMetadata>();
    xmp->dc_title_values = {"T", "T"};  // two titles fail even when both are equal
    // One dc:creator property holding two values still fails, and the whole list is printed as
    // Some([...]).
    xmp->dc_creator_property_count = 1;
    xmp->dc_creator_values = {"A", "B"};
    xmp->dc_description_values = {"S"};
    xmp->pdf_keywords_values = {"k"};
    xmp->xmp_creator_tool_values = {"C"};
    xmp->pdf_producer_values = {};
    xmp->xmp_create_date_values = {"2020-01-01T07:00:00Z"};
    xmp->xmp_modify_date_values = {"2020-01-01T12:00:00Z"};
    d.xmp = xmp;
    const auto out = check(d);
    ASSERT_EQ(ids(out), (Ids{"PDFA1B-INFO-TITLE-001", "PDFA1B-INFO-AUTHOR-001", "PDFA1B-INFO-KEYWORDS-001",
                             "PDFA1B-INFO-PRODUCER-001", "PDFA1B-INFO-MODDATE-001"}));
    EXPECT_EQ(out[0].message, "Info Title \"T\" is not equivalent to dc:title['x-default'] [\"T\", \"T\"]");
    EXPECT_EQ(out[1].message, "Info Author \"A\" does not equal the sole dc:creator entry Some([\"A\", \"B\"])");
    EXPECT_EQ(out[2].message, "Info Keywords \"K\" is not equivalent to pdf:Keywords [\"k\"]");
    EXPECT_EQ(out[3].message, "Info Producer \"P\" is not equivalent to pdf:Producer []");
    EXPECT_EQ(out[4].message,
              "Info ModDate \"D:20200101120000+05'00'\" is not equivalent to xmp:ModifyDate [\"2020-01-01T12:00:00Z\"]");
    EXPECT_EQ(out[4].object_id, std::nullopt);  // /Info was direct
}

// A single matching creator value passes only while the property count is 1. A count of 2 fails
// even though the values are unchanged.
TEST_F(InfoRules, AuthorNeedsOneCreatorProperty) {
    DocumentSummary d;
    d.info = {{"Author", "A"}};
    auto xmp = std::make_shared<metadata::XmpMetadata>();
    xmp->dc_creator_property_count = 1;
    xmp->dc_creator_values = {"A"};
    d.xmp = xmp;
    EXPECT_TRUE(check(d).empty());
    xmp->dc_creator_property_count = 2;
    EXPECT_EQ(ids(check(d)), (Ids{"PDFA1B-INFO-AUTHOR-001"}));
}

// A date row is skipped while its XMP value is listed as a type mismatch or is absent, and
// ModifyDate is absent throughout. Once the mismatch entry is cleared, "yesterday" is compared and
// the CreationDate row fails.
TEST_F(InfoRules, DateRowsSkipMissingOrInvalidXmpDates) {
    DocumentSummary d;
    d.info = {{"CreationDate", "D:20200101120000Z"}, {"ModDate", "D:20200101120000Z"}};
    auto xmp = std::make_shared<metadata::XmpMetadata>();
    xmp->xmp_create_date_values = {"yesterday"};
    xmp->predefined_value_type_mismatches = {"{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
    d.xmp = xmp;  // no xmp:ModifyDate at all
    EXPECT_TRUE(check(d).empty());
    xmp->predefined_value_type_mismatches.clear();
    EXPECT_EQ(ids(check(d)), (Ids{"PDFA1B-INFO-CREATIONDATE-001"}));
}

}  // namespace
}  // namespace tessora
