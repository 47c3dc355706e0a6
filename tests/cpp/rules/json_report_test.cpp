/*
 * Tests the JSON string escaper and the JSON report built from a finished validation report. The
 * string tests cover control characters, quoting, valid UTF-8 passing through, and each ill-formed
 * UTF-8 sequence turning into U+FFFD per maximal subpart. The report tests check key order,
 * profile short names, that only the rule and message of each failure are written, and that an
 * operational or parser failure empties the failure list and fills an error object instead.
 */
#include "rules/json_report.h"
#include "text/json.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using enum ValidationProfile;

// Wraps append_string on an empty buffer, so the result is exactly the quoted, escaped form of the
// text.
std::string json_string(std::string_view text) {
    std::string out;
    text::json::append_string(out, text);
    return out;
}

TEST(JsonWriter, EveryControlCharacter) {
    for (int c = 0; c < 0x20; ++c) {
        SCOPED_TRACE(c);
        std::string expected;
        switch (c) {
            case 0x08: expected = "\\b"; break;
            case 0x09: expected = "\\t"; break;
            case 0x0A: expected = "\\n"; break;
            case 0x0C: expected = "\\f"; break;
            case 0x0D: expected = "\\r"; break;
            default: {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                expected = buffer;
            }
        }
        EXPECT_EQ(json_string(std::string(1, char(c))), "\"" + expected + "\"");
    }
    EXPECT_EQ(json_string(std::string("\x1b\x1f", 2)), R"("\u001b\u001f")");  // lower-case hex
}

TEST(JsonWriter, QuotesSolidusAndNonAscii) {
    // Quote and backslash are escaped, while the solidus is left as it is.
    EXPECT_EQ(json_string(R"(say "hi" \ /)"), R"("say \"hi\" \\ /")");
    EXPECT_EQ(json_string("\x7f"), "\"\x7f\"");  // DEL is not below U+0020
    // Valid two-, three- and four-byte sequences pass through unchanged, including U+2028.
    EXPECT_EQ(json_string("caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xE2\x80\xA8"),
              "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80 \xE2\x80\xA8\"");
    EXPECT_EQ(json_string(""), "\"\"");
}

TEST(JsonWriter, IllFormedUtf8BecomesReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    // The expected replacement counts follow maximal subparts. A valid lead byte with its valid
    // continuations counts as one unit, while an overlong lead, a surrogate range or a range past
    // U+10FFFF ends the subpart after one byte, so each byte becomes its own U+FFFD.
    const Case cases[] = {
        {"a\xFFz", "a" + r + "z"},
        {"\x80", r},
        {"\xC3", r},                          // truncated at the end
        {"\xC3" "a", r + "a"},                // truncated before ASCII
        {"\xE6\x97" "a", r + "a"},            // one subpart for both bytes
        {"\xC0\x80", r + r},                  // overlong NUL
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xF0\x9F\x98", r},
        {"\xF0\x9F\x98\x80\x80", "\xF0\x9F\x98\x80" + r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_string(c.in), "\"" + c.out + "\"");
    }
}

// The file name is set after finish_report, so these tests control it directly. The profile
// defaults to PdfA1b, whose short name is "1b".
ValidationReport report_of(std::vector<ValidationFailure> failures, std::optional<std::string> file = std::nullopt,
                           ValidationProfile profile = PdfA1b) {
    ValidationReport r = rules::report::finish_report({}, profile, std::move(failures), 134);
    r.file = std::move(file);
    return r;
}

TEST(JsonReport, CompliantReportFromBytes) {
    // With no file, the "file" key is left out rather than written as null.
    EXPECT_EQ(rules::json::report_json_text(report_of({})), R"({"profile":"1b","valid":true,"failures":[]})");
}

TEST(JsonReport, FileComesFirstAndIsMadeValidUtf8) {
    EXPECT_EQ(rules::json::report_json_text(report_of({}, "dir/a \"b\".pdf", PdfUa1)),
              R"({"file":"dir/a \"b\".pdf","profile":"ua1","valid":true,"failures":[]})");
    // The lone Latin-1 byte 0xE9 is not valid UTF-8, so it becomes the replacement character in
    // the file name.
    EXPECT_EQ(rules::json::report_json_text(report_of({}, "caf\xE9.pdf", PdfA3u)),
              "{\"file\":\"caf\xEF\xBF\xBD.pdf\",\"profile\":\"3u\",\"valid\":true,\"failures\":[]}");
}

TEST(JsonReport, FailuresInListOrder) {
    const auto r = report_of({
        rules::report::failure("PDFA1B-B-001", "line\nbreak", PdfObjectId{3, 0}, FailureCategory::Conformance),
        rules::report::failure("PDFA1B-A-001", "tab\there", std::nullopt, FailureCategory::Metadata),
    });
    // The entries come out with PDFA1B-A-001 before PDFA1B-B-001, the reverse of the input order.
    // Object ids and categories are not written.
    EXPECT_EQ(rules::json::report_json_text(r),
              R"({"profile":"1b","valid":false,"failures":[{"rule":"PDFA1B-A-001","message":"tab\there"},)"
              R"({"rule":"PDFA1B-B-001","message":"line\nbreak"}]})");
}

TEST(JsonReport, FirstOperationalOrParserFailureReplacesTheList) {
    const auto r = report_of({
        rules::report::failure("A-001", "conformance", std::nullopt, FailureCategory::Conformance),
        rules::report::failure("B-001", "parser \"p\"", std::nullopt, FailureCategory::Parser),
        rules::report::failure("C-001", "operational", std::nullopt, FailureCategory::Operational),
    });
    // Once a parser or operational failure is present, "failures" is empty even though a
    // conformance failure exists, and "error" names the kind, rule and message of the first such
    // failure.
    EXPECT_EQ(rules::json::report_json_text(r),
              R"({"profile":"1b","valid":false,"failures":[],)"
              R"("error":{"kind":"parser","rule":"B-001","message":"parser \"p\""}})");

    const auto op = report_of({rules::report::failure("A-001", "o", std::nullopt, FailureCategory::Operational),
                               rules::report::failure("B-001", "p", std::nullopt, FailureCategory::Parser)});
    // json_report builds the record that write_compact serialises. Here the operational failure
    // comes first, so its kind is the one used.
    const rules::json::JsonValidationReport record = rules::json::json_report(op);
    ASSERT_TRUE(record.error.has_value());
    EXPECT_EQ(record.error->kind, rules::json::JsonErrorKind::Operational);
    EXPECT_TRUE(record.failures.empty());
    EXPECT_EQ(rules::json::write_compact(record),
              R"({"profile":"1b","valid":false,"failures":[],"error":{"kind":"operational","rule":"A-001","message":"o"}})");
}

TEST(JsonReport, AbsentProfileIsNull) {
    // A default record has no profile, which is written as null.
    rules::json::JsonValidationReport record;
    record.valid = true;
    EXPECT_EQ(rules::json::write_compact(record), R"({"profile":null,"valid":true,"failures":[]})");
}

}  // namespace
}  // namespace tessora
