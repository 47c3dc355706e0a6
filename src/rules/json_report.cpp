/*
 * Turns a validation report into its JSON record and writes that record as compact JSON text.
 * json_report chooses between a failure list and a single error. write_compact then emits the keys
 * in a fixed order with the error object last, and report_json_text chains the two.
 */
#include "rules/json_report.h"

#include "rules/profiles.h"
#include "text/json.h"

namespace tessora::rules::json {

using rules::profiles::profile_json_name;

JsonValidationReport json_report(const ValidationReport& report) {
    JsonValidationReport record;
    record.file = report.file;
    record.profile = report.profile;
    record.valid = report.is_compliant;
    // The first Operational or Parser failure in list order wins. Later errors and all other
    // failures are then left out of the record, whose failure list stays empty.
    for (const ValidationFailure& f : report.failures) {
        if (f.category == FailureCategory::Operational || f.category == FailureCategory::Parser) {
            const auto kind = f.category == FailureCategory::Parser ? JsonErrorKind::Parser : JsonErrorKind::Operational;
            record.error = JsonError{kind, f.rule_id, f.message};
            return record;  // an error replaces the whole failure list
        }
    }
    // Reached only when no failure is operational or parser, so every failure is copied in its
    // original order.
    record.failures.reserve(report.failures.size());
    for (const ValidationFailure& f : report.failures) record.failures.push_back({f.rule_id, f.message});
    return record;
}

std::string write_compact(const JsonValidationReport& record) {
    text::json::Writer w;
    w.text.reserve(128);
    w.begin_object();
    // "file" is left out entirely when absent, while "profile" is always written, as null when
    // unknown.
    if (record.file) {
        w.key("file");
        w.string(*record.file);
    }
    w.key("profile");
    if (record.profile) {
        w.string(profile_json_name(*record.profile));
    } else {
        w.null();
    }
    w.key("valid");
    w.boolean(record.valid);
    // "failures" is always written, and it is [] whenever an error was chosen.
    w.key("failures");
    w.begin_array();
    for (const JsonFailure& f : record.failures) {
        w.begin_object();
        w.key("rule");
        w.string(f.rule);
        w.key("message");
        w.string(f.message);
        w.end_object();
    }
    w.end_array();
    if (record.error) {
        w.key("error");
        w.begin_object();
        w.key("kind");
        // Only the two error kinds exist, so anything that is not Parser is written as
        // "operational".
        w.string(record.error->kind == JsonErrorKind::Parser ? "parser" : "operational");
        w.key("rule");
        w.string(record.error->rule);
        w.key("message");
        w.string(record.error->message);
        w.end_object();
    }
    w.end_object();
    return std::move(w.text);
}

std::string report_json_text(const ValidationReport& report) { return write_compact(json_report(report)); }

}  // namespace tessora::rules::json
