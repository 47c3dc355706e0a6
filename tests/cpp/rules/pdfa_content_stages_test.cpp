// The PDF/A driver's own aggregates over the colour, name, Unicode and
// language findings, and the stages that hand summaries to the rule tables,
// seen through whole runs and finished reports.
#include "rules/pdfa_driver.h"

#include "driver_fixtures.h"
#include "rules/profiles.h"
#include "rules/rule_driver.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora {

using rules::profiles::implemented_check_count;
using rules::profiles::is_level_a;
using rules::profiles::is_level_u;
using rules::profiles::is_pdfa1;
using rules::profiles::is_pdfa2;

using inspection::InspectionSummary;
namespace {

using enum ValidationProfile;
using namespace driver_fixtures;
using Ids = std::vector<std::string>;

// These two ids are reused across tests so that expected failures can match their findings by
// object.
constexpr PdfObjectId kObj5{5, 0};
constexpr PdfObjectId kObj9{9, 0};

// The XMP part and conformance letters are derived from the profile, so the document claims the
// profile being run. The summary starts from good_inspections, the spoil callback changes only the
// parts a test cares about, and value() assumes validation returns a report.
ValidationReport run(ValidationProfile profile, const std::function<void(InspectionSummary&)>& spoil,
                     bool stop = false) {
    const char* part = is_pdfa1(profile) ? "1" : is_pdfa2(profile) ? "2" : "3";
    const char* conformance = is_level_a(profile) ? "A" : is_level_u(profile) ? "U" : "B";
    InspectionSummary s = good_inspections();
    spoil(s);
    return rules::rule_driver::validate_document(document_with(pdfa_xmp(part, conformance)), std::move(s), profile, stop)
        .value();
}

// A direct ICC profile finding gets the "direct profile: " prefix, and a direct DeviceN finding
// gets "direct DeviceN space: ". A finding with an object id keeps it with no prefix, separation
// findings stay unprefixed, and rule ids take the prefix of the profile being run.
TEST(PdfaColourStage, LocationsPrefixFindingsWithoutObjectId) {
    const struct {
        ValidationProfile profile;
        std::function<void(InspectionSummary&)> spoil;
        ValidationFailure expected;
    } cases[] = {
        {PdfA1b, [](auto& s) { s.colour.icc_pdfa1 = {finding(std::nullopt, "profile version 4.2")}; },
         {std::nullopt, "PDFA1B-ICCBASED-001", "direct profile: profile version 4.2", FailureCategory::Conformance}},
        {PdfA1b, [](auto& s) { s.colour.icc_pdfa1 = {finding(kObj5, "profile version 4.2")}; },
         {kObj5, "PDFA1B-ICCBASED-001", "profile version 4.2", FailureCategory::Conformance}},
        {PdfA2b, [](auto& s) { s.colour.icc_pdfa2 = {finding(std::nullopt, "bad class")}; },
         {std::nullopt, "PDFA2B-ICCBASED-001", "direct profile: bad class", FailureCategory::Conformance}},
        {PdfA3u, [](auto& s) { s.colour.devicen_colourants = {finding(std::nullopt, "no Colorants")}; },
         {std::nullopt, "PDFA3U-DEVICEN-COLORANTS-001", "direct DeviceN space: no Colorants",
          FailureCategory::Conformance}},
        {PdfA2a, [](auto& s) { s.colour.separation_consistency = {finding(std::nullopt, "two tints")}; },
         {std::nullopt, "PDFA2A-SEPARATION-CONSISTENCY-001", "two tints", FailureCategory::Conformance}},
    };
    for (const auto& c : cases) {
        const ValidationReport r = run(c.profile, c.spoil);
        EXPECT_EQ(r.failures, std::vector<ValidationFailure>{c.expected}) << profile_display_name(c.profile);
    }
}

TEST(PdfaClosingStage, UnicodeNamesJoinFontNamesBeforeStructureTypes) {
    // Both findings fold into one failure that carries the font-name message and no object id.
    // Under PdfA1b the Unicode-name finding alone leaves the report compliant.
    const ValidationReport r = run(PdfA2b, [](auto& s) {
        s.unicode_names = {finding(kObj5, "font name is not UTF-8")};
        s.document_features.structure_type_names_not_utf8 = {finding(kObj9, "structure type is not UTF-8")};
    });
    EXPECT_EQ(r.failures, (std::vector<ValidationFailure>{{std::nullopt, "PDFA2B-UNICODE-NAME-001",
                                                           "font name is not UTF-8", FailureCategory::Conformance}}));
    EXPECT_TRUE(run(PdfA1b, [](auto& s) { s.unicode_names = {finding(kObj5, "x")}; }).is_compliant);
}

TEST(PdfaClosingStage, Type3ExemptionAppliesOnlyAfterPdfA1) {
    // When every Unicode-mapping finding is also listed as a Type 3 exemption, PDF/A-2 passes,
    // while PDF/A-1 still reports the finding.
    const auto exempt_only = [](InspectionSummary& s) {
        s.fonts.unicode_mapping = {finding(kObj5, "Type 3 glyph without ToUnicode")};
        s.fonts.unicode_mapping_type3_exempt = s.fonts.unicode_mapping;
    };
    EXPECT_TRUE(run(PdfA2u, exempt_only).is_compliant);
    EXPECT_EQ(rule_ids(run(PdfA1a, exempt_only)), (Ids{"PDFA1A-UNICODE-MAPPING-001"}));

    // A finding added beyond the exempt ones is the only one reported, with its own object id.
    const ValidationReport kept = run(PdfA3a, [&](InspectionSummary& s) {
        exempt_only(s);
        s.fonts.unicode_mapping.push_back(finding(kObj9, "code 7 has no mapping"));
    });
    EXPECT_EQ(kept.failures, (std::vector<ValidationFailure>{{kObj9, "PDFA3A-UNICODE-MAPPING-001",
                                                              "code 7 has no mapping", FailureCategory::Conformance}}));
}

TEST(PdfaClosingStage, UnicodeRulesFollowTheProfileLevel) {
    const auto spoil = [](InspectionSummary& s) {
        s.fonts.unicode_value = {finding(kObj5, "U+FFFE")};
        s.fonts.unicode_pua_actual_text = {finding(kObj5, "private use")};
        s.fonts.notdef_glyph = {finding(kObj9, ".notdef")};
    };
    // Level A reports all three rows, level U drops the private-use row, level B keeps only
    // .notdef, and PDF/A-1 reports none of them.
    const struct {
        ValidationProfile profile;
        Ids expected;
    } cases[] = {
        {PdfA1a, {}},
        {PdfA2b, {"PDFA2B-NOTDEF-GLYPH-001"}},
        {PdfA3b, {"PDFA3B-NOTDEF-GLYPH-001"}},
        {PdfA2u, {"PDFA2U-NOTDEF-GLYPH-001", "PDFA2U-UNICODE-VALUE-001"}},
        {PdfA3a, {"PDFA3A-NOTDEF-GLYPH-001", "PDFA3A-UNICODE-PUA-ACTUALTEXT-001", "PDFA3A-UNICODE-VALUE-001"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rule_ids(run(c.profile, spoil)), c.expected) << profile_display_name(c.profile);
}

TEST(PdfaClosingStage, RunsWholeUnderTheStopFlagWhenNothingFailedBefore) {
    const auto spoil = [](InspectionSummary& s) {
        s.document_features.embedded_file_spec_ef_entries = {finding(kObj5, "spec has /EF")};
        s.fonts.font_type = {finding(kObj9, "no /Type")};
        s.fonts.unembedded_fonts = {finding(kObj9, "font object 9 0")};
    };
    // The stop flag is set, yet all three closing-stage failures are reported because no earlier
    // stage failed. The total still equals the profile's implemented check count.
    const ValidationReport r = run(PdfA1b, spoil, true);
    EXPECT_EQ(rule_ids(r), (Ids{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "PDFA1B-FONT-EMBEDDING-001",
                                "PDFA1B-FONT-TYPE-001"}));
    EXPECT_EQ(r.total, implemented_check_count(PdfA1b));
}

TEST(PdfaFeatureStages, StopAtTheFirstStageThatFails) {
    const auto spoil = [](InspectionSummary& s) {
        s.xobjects.image_alternates = {finding(kObj5, "Alternates")};
        s.forms.need_appearances = {finding(kObj9, "NeedAppearances")};
    };
    // Without stopping, both stages report. With stopping, only the image-alternates failure
    // remains, so that stage runs before the form stage.
    EXPECT_EQ(rule_ids(run(PdfA2b, spoil)), (Ids{"PDFA2B-ACROFORM-NEED-APPEARANCES-001", "PDFA2B-IMAGE-ALTERNATES-001"}));
    EXPECT_EQ(rule_ids(run(PdfA2b, spoil, true)), (Ids{"PDFA2B-IMAGE-ALTERNATES-001"}));
}

TEST(PdfaTaggedStructure, TwoLanguageFailuresKeepTheirOrder) {
    // The summary is marked and has a complete structure tree, so only the language findings
    // should produce failures. Each profile family has its own list of findings.
    InspectionSummary s;
    s.document_features.catalog_id = PdfObjectId{1, 0};
    s.document_features.has_mark_info = s.document_features.has_struct_tree_root = true;
    s.document_features.struct_tree_root_complete = true;
    s.document_features.marked = true;
    s.document_features.lang_pdfa1 = {finding(kObj9, "structure element /Lang xx-")};
    s.document_features.lang_pdfa2 = {finding(kObj9, "structure element /Lang yy-")};
    s.content.marked_content_lang_pdfa1 = {finding(kObj5, "marked content /Lang xx-")};
    s.content.marked_content_lang_pdfa2 = {finding(kObj5, "marked content /Lang yy-")};
    const struct {
        ValidationProfile profile;
        const char* rule;
        const char* first;
        const char* second;
    } cases[] = {
        {PdfA1a, "PDFA1A-LANG-001", "structure element /Lang xx-", "marked content /Lang xx-"},
        {PdfA2a, "PDFA2A-LANG-001", "structure element /Lang yy-", "marked content /Lang yy-"},
    };
    for (const auto& c : cases) {
        std::vector<ValidationFailure> out;
        rules::pdfa_driver::validate_tagged_structure(c.profile, s, out);
        // A failure whose identifier sorts first must not change the order of the two.
        out.insert(out.begin(), ValidationFailure{std::nullopt, "PDFA1B-ZZZ-001", "last", FailureCategory::Conformance});
        const ValidationReport r = rules::report::finish_report({}, c.profile, std::move(out), 1);
        ASSERT_EQ(r.failures.size(), 3u) << c.rule;
        EXPECT_EQ(r.failures[0], (ValidationFailure{kObj9, c.rule, c.first, FailureCategory::Conformance}));
        EXPECT_EQ(r.failures[1], (ValidationFailure{kObj5, c.rule, c.second, FailureCategory::Conformance}));
    }
    std::vector<ValidationFailure> level_b;
    // A level B profile reports no language failures from these findings.
    rules::pdfa_driver::validate_tagged_structure(PdfA2b, s, level_b);
    EXPECT_TRUE(level_b.empty());
}

}  // namespace
}  // namespace tessora
