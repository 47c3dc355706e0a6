/*
 * Tests the report module and rule rows. These cover how a rule's list of findings becomes one
 * failure, how a location prefixes it, and how finding lists are subtracted. They also cover how
 * finish_report rewrites rule-id prefixes for the profile, sorts failures and counts checks, and
 * how a report maps to an exit code and to text. Most tests reach the functions through report(),
 * which appends to a caller-owned vector; the last test drives a small table of rule rows gated by
 * profile.
 */
#include "rules/report.h"
#include "rules/rule_row.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using enum ValidationProfile;

// Builds a RuleFailure from an optional object id and a message.
RuleFailure finding(std::optional<PdfObjectId> id, std::string message) { return RuleFailure{id, std::move(message)}; }

// kObj1 and kObj1Gen1 differ only in generation; the cases below treat them as different objects.
constexpr PdfObjectId kObj1{1, 0};
constexpr PdfObjectId kObj1Gen1{1, 1};
constexpr PdfObjectId kObj2{2, 0};

// Reports `findings` as a rule row's finding list does, appending to `out`.
void report(std::span<const RuleFailure> findings, std::string_view location, std::vector<ValidationFailure>& out) {
    // Every finding list is reported under rule id "R" as a conformance failure and appended to
    // out.
    rules::rule_row::report_findings(findings, location,
                                     {"R", FailureCategory::Conformance, std::nullopt, std::nullopt, out});
}

// An object id survives only when every finding has the same id and the same message; the message
// is always the first finding's.
TEST(Aggregation, ObjectIdChoice) {
    struct Case {
        const char* name;
        std::vector<RuleFailure> findings;
        std::optional<PdfObjectId> id;
        const char* message;
    };
    const Case cases[] = {
        {"single with id", {finding(kObj1, "m")}, kObj1, "m"},
        {"single without id", {finding(std::nullopt, "m")}, std::nullopt, "m"},
        {"two copies", {finding(kObj1, "m"), finding(kObj1, "m")}, kObj1, "m"},
        {"same object, other message", {finding(kObj1, "m"), finding(kObj1, "n")}, std::nullopt, "m"},
        {"other generation", {finding(kObj1, "m"), finding(kObj1Gen1, "m")}, std::nullopt, "m"},
        {"other object", {finding(kObj1, "m"), finding(kObj2, "m")}, std::nullopt, "m"},
        {"later entry without id", {finding(kObj1, "m"), finding(std::nullopt, "m")}, std::nullopt, "m"},
        {"first without id", {finding(std::nullopt, "m"), finding(kObj1, "m")}, std::nullopt, "m"},
        {"three copies, last differs", {finding(kObj2, "a"), finding(kObj2, "a"), finding(kObj2, "b")}, std::nullopt, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The direct join and the reported failure below must agree for every case.
        auto [id, message] = rules::report::joined_failure(c.findings);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(message, c.message);

        std::vector<ValidationFailure> out;
        report(c.findings, {}, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], (ValidationFailure{c.id, "R", c.message, FailureCategory::Conformance}));
    }
}

// An empty list appends nothing, with or without a location, and leaves entries already in out as
// they were.
TEST(Aggregation, EmptyListAppendsNothing) {
    std::vector<ValidationFailure> out = {rules::report::failure("A", "kept", std::nullopt, FailureCategory::Metadata)};
    report({}, {}, out);
    report({}, "direct profile", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, "kept");
}

// Joining an empty list aborts, so callers must skip empty lists, as report_findings does above.
TEST(AggregationDeathTest, JoinedFailureOfEmptyListIsAProgrammingError) {
    EXPECT_DEATH((void)rules::report::joined_failure({}), "failure aggregation requires at least one entry");
}

// "location: " goes in front of the message only when the location is non-empty and the first
// finding has no id.
TEST(Aggregation, LocationPrefixesOnlyAFirstFindingWithoutId) {
    struct Case {
        std::vector<RuleFailure> findings;
        std::string_view location;  // empty for none
        std::optional<PdfObjectId> id;
        const char* message;
    };
    // In the fourth case the joined id is lost because the ids differ, but the first finding had
    // one, so no prefix is added.
    const Case cases[] = {
        {{finding(std::nullopt, "bad header")}, "direct profile", std::nullopt, "direct profile: bad header"},
        {{finding(kObj1, "bad header")}, "direct profile", kObj1, "bad header"},
        {{finding(std::nullopt, "bad header")}, "", std::nullopt, "bad header"},
        // Only the first finding decides the message.
        {{finding(kObj1, "x"), finding(std::nullopt, "y")}, "direct profile", std::nullopt, "x"},
        {{finding(std::nullopt, "x"), finding(kObj1, "y")}, "direct profile", std::nullopt, "direct profile: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<ValidationFailure> out;
        report(c.findings, c.location, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], (ValidationFailure{c.id, "R", c.message, FailureCategory::Conformance}));
    }
}

// Every entry of a that equals any entry of b, by id and by message, is removed, duplicates
// included; the others keep their order.
TEST(Aggregation, FindingDifferenceKeepsOrderAndComparesIdAndMessage) {
    const std::vector<RuleFailure> a = {finding(kObj2, "x"), finding(std::nullopt, "x"), finding(kObj1, "y"),
                                        finding(kObj1, "x"), finding(kObj2, "x")};
    // kObj1Gen1 differs from kObj1 in generation, so kObj1 "y" stays in the difference.
    const std::vector<RuleFailure> b = {finding(kObj2, "x"), finding(kObj1Gen1, "y")};
    const std::vector<RuleFailure> expected = {finding(std::nullopt, "x"), finding(kObj1, "y"), finding(kObj1, "x")};
    EXPECT_EQ(rules::report::finding_difference(a, b), expected);
    EXPECT_EQ(rules::report::finding_difference(a, {}), a);
    EXPECT_TRUE(rules::report::finding_difference({}, b).empty());
}

// Joins rule id and message with "|" so one vector comparison checks both order and content.
std::vector<std::string> ids_of(const ValidationReport& r) {
    std::vector<std::string> ids;
    for (const auto& f : r.failures) ids.push_back(f.rule_id + "|" + f.message);
    return ids;
}

// A conformance failure with no object and message "m" unless one is given.
ValidationFailure conformance(std::string id, std::string message = "m") {
    return rules::report::failure(id, std::move(message), std::nullopt, FailureCategory::Conformance);
}

// Under PDF/A-2 and 3 profiles an id starting with "PDFA1B-" or "PDFA1A-" has those seven bytes
// replaced by the profile's prefix; PDF/A-1, PDF/UA and PDF/A-4 keep it, as do other prefixes,
// lower case and the six-byte id.
TEST(FinishReport, PrefixRewriteByProfile) {
    struct Case {
        ValidationProfile profile;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {PdfA3u, "PDFA1B-STREAM-FILTER-001", "PDFA3U-STREAM-FILTER-001"},
        {PdfA2b, "PDFA1A-LANG-001", "PDFA2B-LANG-001"},
        {PdfA2a, "PDFA1B-X-001", "PDFA2A-X-001"},
        {PdfA2u, "PDFA1A-X-001", "PDFA2U-X-001"},
        {PdfA3b, "PDFA1B-X-001", "PDFA3B-X-001"},
        {PdfA3a, "PDFA1A-X-001", "PDFA3A-X-001"},
        {PdfA1a, "PDFA1B-STREAM-LZW-001", "PDFA1B-STREAM-LZW-001"},
        {PdfA1b, "PDFA1A-LANG-001", "PDFA1A-LANG-001"},
        {PdfUa1, "PDFUA1-HEADER-001", "PDFUA1-HEADER-001"},
        {PdfUa1, "PDFA1B-X-001", "PDFA1B-X-001"},
        {PdfA4, "PDFA1B-X-001", "PDFA1B-X-001"},
        {PdfA2b, "PDFUA1-HEADER-001", "PDFUA1-HEADER-001"},
        {PdfA2b, "PDFA1B-", "PDFA2B-"},  // exactly the seven bytes
        {PdfA2b, "PDFA1B", "PDFA1B"},    // too short
        {PdfA2b, "PDFA1C-X-001", "PDFA1C-X-001"},
        {PdfA2b, "pdfa1b-X-001", "pdfa1b-X-001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " under " + std::string(profile_display_name(c.profile)));
        // The check total of 10 plays no part in the rewrite.
        ValidationReport r = rules::report::finish_report({}, c.profile, {conformance(c.before)}, 10);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].rule_id, c.after);
    }
}

// The rewrite comes first, then a stable sort on rule-id bytes, so the two INTEGER-RANGE failures
// keep their appended order ahead of LANG.
TEST(FinishReport, StableByteWiseSortAfterRewrite) {
    // Appended: the language rule first, then the two integer-range failures
    // (object level, then content); the last two keep their order.
    std::vector<ValidationFailure> failures = {conformance("PDFA1A-LANG-001", "lang"),
                                               conformance("PDFA1B-INTEGER-RANGE-001", "object"),
                                               conformance("PDFA1B-INTEGER-RANGE-001", "content")};
    ValidationReport r = rules::report::finish_report({}, PdfA2a, std::move(failures), 154);
    EXPECT_EQ(ids_of(r), (std::vector<std::string>{"PDFA2A-INTEGER-RANGE-001|object",
                                                   "PDFA2A-INTEGER-RANGE-001|content", "PDFA2A-LANG-001|lang"}));

    // Byte order: a prefix sorts first, "-" (0x2D) before digits and letters,
    // capitals before lower case, bytes above 0x7F last.
    std::vector<ValidationFailure> mixed = {conformance("PDFUA1-B"),   conformance("PDFA1B-X-001-1"),
                                            conformance("PDFUA1-a"),   conformance("PDFA1B-X-001"),
                                            conformance("PDFA1B-X-0010"), conformance("PDFA1B-X\xC3\xA9"),
                                            conformance("PDFA1B-X-001", "second")};
    ValidationReport m = rules::report::finish_report({}, PdfA1b, std::move(mixed), 134);
    // "PDFA1B-X-001" precedes "PDFA1B-X-001-1" as its prefix, which precedes "PDFA1B-X-0010"
    // because '-' (0x2D) is below '0' (0x30); "PDFUA1-B" precedes "PDFUA1-a" because capitals come
    // first.
    EXPECT_EQ(ids_of(m), (std::vector<std::string>{"PDFA1B-X-001|m", "PDFA1B-X-001|second", "PDFA1B-X-001-1|m",
                                                   "PDFA1B-X-0010|m", "PDFA1B-X\xC3\xA9|m", "PDFUA1-B|m",
                                                   "PDFUA1-a|m"}));
}

// With no failures, passed equals total and the report is compliant and not preliminary; the
// document passed in is kept even when default-built, and no file is set.
TEST(FinishReport, CountsAndVerdict) {
    ValidationReport empty = rules::report::finish_report({}, PdfA1b, {}, 134);
    EXPECT_EQ(empty.total, 134u);
    EXPECT_EQ(empty.passed, 134u);
    EXPECT_EQ(empty.failed, 0u);
    EXPECT_TRUE(empty.is_compliant);
    EXPECT_FALSE(empty.preliminary);
    EXPECT_FALSE(empty.file.has_value());
    EXPECT_TRUE(empty.document.has_value());
    EXPECT_EQ(empty.profile, PdfA1b);

    // 110 failures against 104 checks: failed counts failures, not checks, and passed stops at 0
    // rather than wrapping.
    std::vector<ValidationFailure> many(110, conformance("PDFUA1-X-001"));
    ValidationReport over = rules::report::finish_report({}, PdfUa1, std::move(many), 104);
    EXPECT_EQ(over.total, 104u);
    EXPECT_EQ(over.passed, 0u);
    EXPECT_EQ(over.failed, 110u);
    EXPECT_FALSE(over.is_compliant);

    // 144 checks minus 2 failures leaves 142 passed.
    ValidationReport some = rules::report::finish_report({}, PdfA2b, {conformance("A"), conformance("B")}, 144);
    EXPECT_EQ(some.passed, 142u);
    EXPECT_EQ(some.failed, 2u);
}

// Numbers the rule ids R-0, R-1 and so on, so every failure has a distinct id.
ValidationReport report_with(std::vector<FailureCategory> categories) {
    std::vector<ValidationFailure> failures;
    int n = 0;
    for (FailureCategory c : categories) {
        failures.push_back(rules::report::failure("R-" + std::to_string(n++), "m", std::nullopt, c));
    }
    return rules::report::finish_report({}, PdfA1b, std::move(failures), 134);
}

// Exit 0 means no failures and 2 means failures that are all non-operational; any operational
// failure gives 1, whatever else is present.
TEST(Report, OperationalFailureAndExitCode) {
    using enum FailureCategory;
    struct Case {
        std::vector<FailureCategory> categories;
        bool operational;
        int exit;
    };
    const Case cases[] = {
        {{}, false, 0},
        {{Conformance}, false, 2},
        {{Metadata, Conformance}, false, 2},
        {{Parser}, false, 2},
        {{Operational}, true, 1},
        {{Conformance, Parser, Metadata, Operational}, true, 1},
    };
    for (const Case& c : cases) {
        const ValidationReport r = report_with(c.categories);
        EXPECT_EQ(rules::report::has_operational_failure(r), c.operational);
        EXPECT_EQ(rules::report::exit_code(r), c.exit);
    }
}

// A document with only version, page count and object count set, which is all the text report
// prints.
PdfDocument document(std::string version, size_t pages, size_t objects) {
    PdfDocument d;
    d.version = std::move(version);
    d.page_count = pages;
    d.object_count = objects;
    return d;
}

// A compliant report prints the header, profile, result, counts and document lines and nothing
// else.
TEST(TextReport, CompliantReportHasFiveLines) {
    const ValidationReport r = rules::report::finish_report(document("1.4", 3, 12), PdfA1b, {}, 134);
    EXPECT_EQ(rules::report::text_report(r),
              "Preliminary PDF/A validation\n"
              "Profile: PDF/A-1b\n"
              "Result: no failures in implemented checks\n"
              "Checks: 134 passed, 0 failed, 134 total\n"
              "Document: PDF 1.4, 3 page(s), 12 object(s)\n");
}

TEST(TextReport, FailureLinesWithAndWithoutObject) {
    std::vector<ValidationFailure> failures = {
        rules::report::failure("PDFA1B-CATALOG-001", "catalog is missing /Type", PdfObjectId{1, 0},
                        FailureCategory::Conformance),
        rules::report::failure("PDFA1B-XMP-001", "two\nlines", std::nullopt, FailureCategory::Metadata),
        rules::report::failure("PDFA1B-Z-001", "op", PdfObjectId{4294967295u, 65535}, FailureCategory::Operational),
        rules::report::failure("PDFA1B-Z-002", "p", std::nullopt, FailureCategory::Parser),
    };
    // The ids are rewritten to PDFA2U and sorted; 146 checks minus 4 failures gives 142 passed.
    const ValidationReport r = rules::report::finish_report(document("1.7", 0, 5), PdfA2u, std::move(failures), 146);
    // An object id is printed as " (object number generation)" up to the largest 32-bit number and
    // generation 65535, and a newline in a message is printed as it is.
    EXPECT_EQ(rules::report::text_report(r),
              "Preliminary PDF/A validation\n"
              "Profile: PDF/A-2u\n"
              "Result: failed\n"
              "Checks: 142 passed, 4 failed, 146 total\n"
              "Document: PDF 1.7, 0 page(s), 5 object(s)\n"
              "[PDFA2U-CATALOG-001] Conformance: catalog is missing /Type (object 1 0)\n"
              "[PDFA2U-XMP-001] Metadata: two\nlines\n"
              "[PDFA2U-Z-001] Operational: op (object 4294967295 65535)\n"
              "[PDFA2U-Z-002] Parser: p\n");
}

TEST(TextReport, WithoutDocumentAndUnderPdfUa) {
    ValidationReport r = rules::report::finish_report({}, PdfUa1, std::vector<ValidationFailure>(110, conformance("PDFUA1-X")), 104);
    // Without a document the "Document:" line is dropped and the failure lines follow the counts
    // directly.
    r.document.reset();
    const std::string text = rules::report::text_report(r);
    // The first line reads the same under PDF/UA-1.
    EXPECT_TRUE(text.starts_with("Preliminary PDF/A validation\nProfile: PDF/UA-1\nResult: failed\n"
                                 "Checks: 0 passed, 110 failed, 104 total\n[PDFUA1-X] Conformance: m\n"));
    EXPECT_EQ(text.find("Document:"), std::string::npos);

    // A profile with no implemented checks still reports no failures, with every count at 0.
    const ValidationReport a4 = rules::report::finish_report(document("2.0", 1, 1), PdfA4, {}, 0);
    EXPECT_EQ(rules::report::text_report(a4),
              "Preliminary PDF/A validation\nProfile: PDF/A-4\nResult: no failures in implemented checks\n"
              "Checks: 0 passed, 0 failed, 0 total\nDocument: PDF 2.0, 1 page(s), 1 object(s)\n");
}

// A toy summary to show that drivers can walk rows of data.
struct ToySummary {
    // Findings for the first toy row.
    std::vector<RuleFailure> catalog;
    // Findings for the second toy row, which only level A profiles report.
    std::vector<RuleFailure> xmp;
};

// Each row pairs a rule id with the set of profiles it applies to, a selector for one finding list
// of the summary and a category.
constexpr rules::rule_row::RuleRow<ToySummary> kToyRows[] = {
    {"PDFA1B-CATALOG-001", rules::profiles::kPdfA1To3, rules::rule_row::findings<&ToySummary::catalog>(),
     FailureCategory::Conformance},
    {"PDFA1A-XMP-001", rules::profiles::kLevelA, rules::rule_row::findings<&ToySummary::xmp>(), FailureCategory::Metadata},
};

// The rows one by one: reporting the table itself would add the toy rows to
// the catalogue of the program's rules.
void report_toy_rows(const ToySummary& summary, ValidationProfile profile, std::vector<ValidationFailure>& out) {
    // The profile is passed as an optional, so each row is gated on it before its findings are
    // reported.
    for (const auto& row : kToyRows) rules::rule_row::report_gated_row(row, summary, std::optional(profile), out, {});
}

// PdfA1a takes both rows, and the two equal catalog findings join into one failure on kObj1;
// PdfA2b is not level A, so it takes only the catalog row; PdfUa1 takes neither row.
TEST(RuleRows, RowsReportTheirFindingsUnderTheirProfiles) {
    ToySummary summary;
    summary.catalog = {finding(kObj1, "catalog"), finding(kObj1, "catalog")};
    summary.xmp = {finding(std::nullopt, "xmp")};

    std::vector<ValidationFailure> out;
    report_toy_rows(summary, PdfA1a, out);
    EXPECT_EQ(out, (std::vector<ValidationFailure>{
                       {kObj1, "PDFA1B-CATALOG-001", "catalog", FailureCategory::Conformance},
                       {std::nullopt, "PDFA1A-XMP-001", "xmp", FailureCategory::Metadata}}));

    out.clear();
    report_toy_rows(summary, PdfA2b, out);  // not level a
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rule_id, "PDFA1B-CATALOG-001");

    out.clear();
    report_toy_rows(summary, PdfUa1, out);
    EXPECT_TRUE(out.empty());

    out.clear();
    report_toy_rows(ToySummary{}, PdfA1a, out);  // nothing found, nothing reported
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace tessora
