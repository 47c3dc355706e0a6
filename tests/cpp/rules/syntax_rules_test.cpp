/*
 * Tests how the syntax rule functions turn header, object-limit, stream-syntax and
 * content-execution summaries into ValidationFailure rows appended to a caller's vector. Each test
 * fills only the summary fields it needs. It often runs the same summary under a PDF/A-1 profile
 * and a PDF/A-2/3 profile, then compares the rule ids, messages and object ids produced. The
 * expectations fix the order in which rows are appended, which rows each profile group emits, and
 * when a row names an object. For most lists, exactly one entry gives the row that object's id,
 * while a longer list leaves the id empty. Rule ids keep the PDFA1B prefix whichever profile runs.
 */
#include "rules/syntax_rules.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using enum ValidationProfile;
using content::ContentExecutionSummary;
using core::object_limits::ObjectLimitsSummary;
using core::stream_syntax::StreamSyntaxSummary;

// Keeps only the rule ids, in order, so a test can check the whole sequence of rows in one
// expectation.
std::vector<std::string> ids(const std::vector<ValidationFailure>& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures) out.push_back(f.rule_id);
    return out;
}

// A header summary that passes every header check, so a test can clear one flag to trigger a
// single rule.
core::syntax::HeaderSummary good_header() {
    core::syntax::HeaderSummary h;
    h.header_valid = h.header_1x_valid = h.binary_comment = true;
    return h;
}

TEST(HeaderRules, HeaderFormDependsOnTheProfileGroup) {
    core::syntax::HeaderSummary version_2 = good_header();
    // header_valid stays true while header_1x_valid is false; PDF/A-1b reports nothing for this
    // summary, while PDF/A-2b reports HEADER-001 with no object id.
    version_2.header_1x_valid = false;  // "%PDF-2.0"
    std::vector<ValidationFailure> a1, a2;
    rules::syntax_rules::validate_header(PdfA1b, version_2, a1);
    rules::syntax_rules::validate_header(PdfA2b, version_2, a2);
    EXPECT_TRUE(a1.empty());
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(a2[0], (ValidationFailure{std::nullopt, "PDFA1B-HEADER-001",
                                        "the file must start with a PDF header in the form %PDF-n.m",
                                        FailureCategory::Conformance}));
}

TEST(HeaderRules, AllThreeInOrder) {
    // A default summary leaves every header flag false, and post_eof_data adds the third rule; the
    // rows come as header, binary comment, then trailing data.
    core::syntax::HeaderSummary h;  // nothing right, and data after %%EOF
    h.post_eof_data = true;
    std::vector<ValidationFailure> out;
    rules::syntax_rules::validate_header(PdfA3u, h, out);
    EXPECT_EQ(ids(out), (std::vector<std::string>{"PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                                                  "PDFA1B-POST-EOF-DATA-001"}));
    EXPECT_EQ(out[1].message, "the PDF header must be immediately followed by a comment with four bytes above 127");
    EXPECT_EQ(out[2].message, "data follows the last %%EOF marker");
}

// One out-of-range integer gives the row the object id 4 0, while two such integers still give a
// single row, now with no object id.
TEST(ObjectLimitRules, ObjectListsBlameOnlyASoleEntry) {
    ObjectLimitsSummary one, two;
    one.integers_out_of_range = {{4, 0}};
    two.integers_out_of_range = {{4, 0}, {5, 0}};
    std::vector<ValidationFailure> a, b;
    rules::syntax_rules::validate_object_limits(PdfA1b, one, {}, a);
    rules::syntax_rules::validate_object_limits(PdfA1b, two, {}, b);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(a[0].message, "an integer is outside the inclusive PDF/A-1 range");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].object_id, std::nullopt);
}

// Each list belongs to one profile group: PDF/A-1 reports the PDF/A-1 real list, then arrays, then
// dictionaries, while PDF/A-2 ignores those and reports only the 32767 string list.
TEST(ObjectLimitRules, ProfileGroupsChooseTheirLists) {
    ObjectLimitsSummary limits;
    limits.arrays_over_8191 = {{12, 0}};
    limits.dictionaries_over_4095 = {{13, 0}};
    limits.reals_out_of_pdfa1_range = {{14, 0}};
    limits.strings_over_32767 = {{15, 0}};
    std::vector<ValidationFailure> a1, a2;
    rules::syntax_rules::validate_object_limits(PdfA1b, limits, {}, a1);
    rules::syntax_rules::validate_object_limits(PdfA2b, limits, {}, a2);
    EXPECT_EQ(ids(a1), (std::vector<std::string>{"PDFA1B-REAL-RANGE-001", "PDFA1B-ARRAY-LENGTH-001",
                                                 "PDFA1B-DICTIONARY-LENGTH-001"}));
    // a1[1] is the array row; its list held only 12 0, so that id is kept.
    EXPECT_EQ(a1[1].object_id, (PdfObjectId{12, 0}));
    EXPECT_EQ(ids(a2), (std::vector<std::string>{"PDFA1B-STRING-LENGTH-001"}));
}

// The object-list row comes first with its fixed message; the content row follows under the same
// rule id, carrying the content summary's text and object id unchanged.
TEST(ObjectLimitRules, ContentFindingsReportAfterObjectListsUnderTheSameIdentifier) {
    ObjectLimitsSummary limits;
    limits.integers_out_of_range = {{3, 0}};
    ContentExecutionSummary content;
    content.integer_range = {{PdfObjectId{8, 0}, "page 1 contains integer value 2147483648 outside the PDF/A range"}};
    std::vector<ValidationFailure> out;
    rules::syntax_rules::validate_object_limits(PdfA1b, limits, content, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, "an integer is outside the inclusive PDF/A-1 range");
    EXPECT_EQ(out[1].rule_id, "PDFA1B-INTEGER-RANGE-001");
    EXPECT_EQ(out[1].message, "page 1 contains integer value 2147483648 outside the PDF/A range");
    EXPECT_EQ(out[1].object_id, (PdfObjectId{8, 0}));
}

// Content holds both the PDF/A-1 and PDF/A-2/3 variants of the real and string findings, and each
// group picks its own; name length is reported for both groups, but real minimum only for
// PDF/A-2/3.
TEST(ObjectLimitRules, ContentOrderFollowsTheProfileGroup) {
    ContentExecutionSummary content;
    content.real_range_pdfa1 = {{std::nullopt, "real"}};
    content.real_range_pdfa2 = {{std::nullopt, "real beyond the PDF/A-2/3 range"}};
    content.string_length_pdfa1 = {{std::nullopt, "long string"}};
    content.string_length_pdfa2 = {{std::nullopt, "string over 32767"}};
    content.name_length = {{std::nullopt, "name"}};
    content.real_minimum = {{PdfObjectId{9, 0}, "tiny"}};
    std::vector<ValidationFailure> a1, a3;
    // An empty object summary leaves only the rows that come from content.
    rules::syntax_rules::validate_object_limits(PdfA1a, {}, content, a1);
    rules::syntax_rules::validate_object_limits(PdfA3b, {}, content, a3);
    EXPECT_EQ(ids(a1), (std::vector<std::string>{"PDFA1B-REAL-RANGE-001", "PDFA1B-STRING-LENGTH-001",
                                                 "PDFA1B-NAME-LENGTH-001"}));
    EXPECT_EQ(a1[0].message, "real");
    EXPECT_EQ(ids(a3), (std::vector<std::string>{"PDFA1B-REAL-RANGE-001", "PDFA1B-STRING-LENGTH-001",
                                                 "PDFA1B-NAME-LENGTH-001", "PDFA1B-REAL-MINIMUM-001"}));
    // The PDF/A-2/3 run takes its message from real_range_pdfa2 and string_length_pdfa2, not from
    // the PDF/A-1 fields.
    EXPECT_EQ(a3[0].message, "real beyond the PDF/A-2/3 range");
    EXPECT_EQ(a3[1].message, "string over 32767");
    // The content finding decides the object id when no object-level real is below the minimum.
    EXPECT_EQ(a3[3].object_id, (PdfObjectId{9, 0}));
}

// Unlike the other lists, three reals below the minimum still blame the first of them, 21 0; the
// indirect-object-count flag then adds its own row after it.
TEST(ObjectLimitRules, RealMinimumBlamesTheFirstObjectHoweverManyThereAre) {
    ObjectLimitsSummary limits;
    limits.reals_below_minimum = {{21, 0}, {22, 0}, {23, 0}};
    limits.indirect_object_count_exceeded = true;
    std::vector<ValidationFailure> out;
    rules::syntax_rules::validate_object_limits(PdfA3b, limits, {}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rule_id, "PDFA1B-REAL-MINIMUM-001");
    EXPECT_EQ(out[0].message, "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum");
    EXPECT_EQ(out[0].object_id, (PdfObjectId{21, 0}));
    EXPECT_EQ(out[1].rule_id, "PDFA1B-INDIRECT-OBJECT-COUNT-001");

    // Under PDF/A-1 the reals below the minimum give no row, so only the count row remains.
    std::vector<ValidationFailure> a1;
    rules::syntax_rules::validate_object_limits(PdfA1b, limits, {}, a1);
    EXPECT_EQ(ids(a1), (std::vector<std::string>{"PDFA1B-INDIRECT-OBJECT-COUNT-001"}));
}

TEST(StreamRules, ExternalDataMessageNamesEveryStream) {
    StreamSyntaxSummary one;
    // Each entry lists the offending keys, then the object number and generation, giving the
    // message "stream object 7 0 contains F, FFilter".
    one.external_data = {{{"F", "FFilter"}, 7, 0}};
    std::vector<ValidationFailure> a;
    rules::syntax_rules::validate_stream_syntax(PdfA1b, one, {}, a);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].rule_id, "PDFA1B-STREAM-EXTERNAL-DATA-001");
    EXPECT_EQ(a[0].message, "stream object 7 0 contains F, FFilter");
    EXPECT_EQ(a[0].object_id, (PdfObjectId{7, 0}));

    StreamSyntaxSummary two = one;
    two.external_data.push_back({{"FDecodeParms"}, 9, 2});
    std::vector<ValidationFailure> b;
    rules::syntax_rules::validate_stream_syntax(PdfA1b, two, {}, b);
    ASSERT_EQ(b.size(), 1u);
    // Entries are joined with "; " in list order; with two streams, no single object is blamed.
    EXPECT_EQ(b[0].message, "stream object 7 0 contains F, FFilter; stream object 9 2 contains FDecodeParms");
    EXPECT_EQ(b[0].object_id, std::nullopt);
}

// Under PDF/A-1 the cross_reference_stream flag alone fires with no object id, while PDF/A-2u
// reports nothing for it.
TEST(StreamRules, CrossReferenceStreamFiresOnTheFlagAloneUnderPdfA1Only) {
    StreamSyntaxSummary s;
    s.cross_reference_stream = true;
    std::vector<ValidationFailure> a1, a2;
    rules::syntax_rules::validate_stream_syntax(PdfA1b, s, {}, a1);
    rules::syntax_rules::validate_stream_syntax(PdfA2u, s, {}, a2);
    ASSERT_EQ(a1.size(), 1u);
    EXPECT_EQ(a1[0], (ValidationFailure{std::nullopt, "PDFA1B-XREF-STREAM-001", "the document contains an xref stream",
                                        FailureCategory::Conformance}));
    EXPECT_TRUE(a2.empty());

    // Adding a one-entry xref_streams list to the flag makes the row name that stream.
    s.xref_streams = {{30, 0}};
    std::vector<ValidationFailure> listed;
    rules::syntax_rules::validate_stream_syntax(PdfA1a, s, {}, listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].object_id, (PdfObjectId{30, 0}));
}

// Only the content summary's odd hex flag is set, and the file-level hex flags stay false, yet the
// length rule still fires under PDF/A-2b.
TEST(StreamRules, ContentHexFlagsFireWithoutTheFileLevelFlags) {
    ContentExecutionSummary content;
    content.hex_string_odd = true;
    std::vector<ValidationFailure> out;
    rules::syntax_rules::validate_stream_syntax(PdfA2b, {}, content, out);
    EXPECT_EQ(ids(out), (std::vector<std::string>{"PDFA1B-HEX-STRING-LENGTH-001"}));
}

// With every flag and list set, the two sequences show each group's rules in their fixed order.
// PDF/A-1 adds LZW, xref stream and subsection spacing. PDF/A-2/3 adds filter, the three signature
// rules and the inline image filter. The hex, xref EOL, object syntax, length and EOL rules close
// both sequences.
TEST(StreamRules, EveryRuleInOrderPerProfileGroup) {
    StreamSyntaxSummary s;
    s.lzw_streams = {{1, 0}};
    s.invalid_pdfa2_filters = {{1, 0}};
    s.signature_byte_ranges = {{2, 0}};
    s.signatures_without_certificate = {{2, 0}};
    s.signature_signer_counts = {{2, 0}};
    s.xref_streams = {{3, 0}};
    s.hex_string_odd_length = s.hex_string_invalid_character = true;
    s.xref_subsection_spacing_invalid = s.xref_eol_invalid = s.indirect_object_syntax_invalid = true;
    s.length_mismatches = {{4, 0}, {5, 0}};
    s.eol_errors = {{6, 0}};
    ContentExecutionSummary content;
    // The location text from the content summary opens the inline-image message checked at a3[4].
    content.pdfa2_forbidden_inline_filter = "page 1/inline image";

    std::vector<ValidationFailure> a1, a3;
    rules::syntax_rules::validate_stream_syntax(PdfA1b, s, content, a1);
    rules::syntax_rules::validate_stream_syntax(PdfA3a, s, content, a3);
    EXPECT_EQ(ids(a1), (std::vector<std::string>{
                           "PDFA1B-STREAM-LZW-001", "PDFA1B-XREF-STREAM-001", "PDFA1B-HEX-STRING-LENGTH-001",
                           "PDFA1B-HEX-STRING-CHARACTERS-001", "PDFA1B-XREF-SUBSECTION-SPACING-001",
                           "PDFA1B-XREF-EOL-001", "PDFA1B-INDIRECT-OBJECT-SYNTAX-001", "PDFA1B-STREAM-LENGTH-001",
                           "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(ids(a3), (std::vector<std::string>{
                           "PDFA1B-STREAM-FILTER-001", "PDFA1B-SIGNATURE-BYTERANGE-001",
                           "PDFA1B-SIGNATURE-CERTIFICATE-001", "PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                           "PDFA1B-INLINE-IMAGE-FILTER-001", "PDFA1B-HEX-STRING-LENGTH-001",
                           "PDFA1B-HEX-STRING-CHARACTERS-001", "PDFA1B-XREF-EOL-001",
                           "PDFA1B-INDIRECT-OBJECT-SYNTAX-001", "PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(a3[4].message, "page 1/inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit");
    EXPECT_EQ(a3[9].object_id, std::nullopt);  // two length mismatches
    // The single EOL error keeps its object id, in contrast with the two length mismatches above
    // it.
    EXPECT_EQ(a3[10].object_id, (PdfObjectId{6, 0}));
}

}  // namespace
}  // namespace tessora
