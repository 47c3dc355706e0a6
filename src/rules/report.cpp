/*
 * Turns inspector findings into reported failures and finished reports. joined_failure and
 * finding_difference shape finding lists, failure builds one record, finish_report renames, sorts
 * and counts, and text_report and exit_code render the result. text_report and exit_code read the
 * order, counts and is_compliant that finish_report fills, so it comes first.
 */
#include "rules/report.h"

#include "rules/profiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace tessora {

using rules::profiles::pdfa_report_prefix;

// Each of the four categories maps to its own name. The return after the switch covers a value
// cast outside the enum, which is shown as Conformance.
std::string_view category_text(FailureCategory c) {
    switch (c) {
        case FailureCategory::Operational: return "Operational";
        case FailureCategory::Parser: return "Parser";
        case FailureCategory::Metadata: return "Metadata";
        case FailureCategory::Conformance: return "Conformance";
    }
    return "Conformance";
}

}  // namespace tessora

namespace tessora::rules::report {

namespace {

// Gives an id only when the first finding has one and every later finding repeats both that id and
// that message. For example, two findings on object 5 with the same text give 5; a differing
// message or id gives none. Callers pass a non-empty span.
std::optional<PdfObjectId> joined_object_id(std::span<const RuleFailure> findings) {
    const RuleFailure& first = findings.front();
    if (!first.object_id) return std::nullopt;
    for (const RuleFailure& f : findings.subspan(1)) {
        if (f.object_id != first.object_id || f.message != first.message) return std::nullopt;
    }
    return first.object_id;
}

// Starts from the message hash and, when an object id is present, mixes in the id's hash with a
// fixed constant and shifts. A finding without an id hashes by its message alone.
struct FindingHash {
    size_t operator()(const RuleFailure& f) const noexcept {
        size_t h = std::hash<std::string>{}(f.message);
        if (f.object_id) h ^= std::hash<PdfObjectId>{}(*f.object_id) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    }
};

}  // namespace

// Copies the rule id into an owned string and moves the message in.
ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category) {
    return ValidationFailure{object_id, std::string(rule_id), std::move(message), category};
}

std::pair<std::optional<PdfObjectId>, std::string> joined_failure(std::span<const RuleFailure> findings) {
    if (findings.empty()) {
        // Every caller tests for emptiness first; reaching this is a bug in the rule layer.
        std::fputs("failure aggregation requires at least one entry\n", stderr);
        // Aborting here keeps front() from being called on an empty span below.
        std::abort();
    }
    return {joined_object_id(findings), findings.front().message};
}

std::vector<RuleFailure> finding_difference(std::span<const RuleFailure> from, std::span<const RuleFailure> remove) {
    std::vector<RuleFailure> kept;
    // An empty remove list keeps every entry and skips building the set.
    if (remove.empty()) {
        kept.assign(from.begin(), from.end());
        return kept;
    }
    // Hashed, so that two long lists cost linear time, not their product.
    const std::unordered_set<RuleFailure, FindingHash> removed(remove.begin(), remove.end());
    for (const RuleFailure& f : from) {
        // Only membership decides, so duplicate entries in from are all kept or all dropped
        // together.
        if (!removed.contains(f)) kept.push_back(f);
    }
    return kept;
}

ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               std::vector<ValidationFailure> failures, size_t total) {
    // A prefix exists only when the profile's table entry has one, so every other profile keeps
    // its identifiers as written.
    if (const auto prefix = pdfa_report_prefix(profile)) {
        for (ValidationFailure& f : failures) {
            const std::string_view id = f.rule_id;
            // replace(0, 6, prefix) swaps the six characters before the hyphen. For example, under
            // PdfA3u, "PDFA1A-6.1" becomes "PDFA3U-6.1".
            if (id.starts_with("PDFA1A-") || id.starts_with("PDFA1B-")) {
                // "PDFA1B-" and the new prefix plus its hyphen are both 7 bytes.
                f.rule_id.replace(0, 6, *prefix);
            }
        }
    }
    // The sort runs after renaming, so the new prefixes decide the order. Because it is stable,
    // failures with one identifier keep the order the rows produced.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const ValidationFailure& a, const ValidationFailure& b) { return a.rule_id < b.rule_id; });

    ValidationReport report;
    report.profile = profile;
    report.document = std::move(document);
    report.total = total;
    report.failed = failures.size();
    // Clamped at zero: with total 3 and 5 failures, the unsigned subtraction would otherwise wrap
    // around.
    report.passed = report.failed > total ? 0 : total - report.failed;
    // Compliance means no failure of any category, Operational included.
    report.is_compliant = failures.empty();
    report.preliminary = false;
    report.failures = std::move(failures);
    return report;
}

bool has_operational_failure(const ValidationReport& report) {
    return std::any_of(report.failures.begin(), report.failures.end(),
                       [](const ValidationFailure& f) { return f.category == FailureCategory::Operational; });
}

std::string text_report(const ValidationReport& report) {
    using std::to_string;
    std::string text;
    // An estimate only: about 160 bytes of header plus 96 per failure; longer text still grows the
    // string.
    text.reserve(160 + report.failures.size() * 96);
    text += "Preliminary PDF/A validation\n";
    text.append("Profile: ").append(profile_display_name(report.profile)) += '\n';
    text.append("Result: ").append(report.is_compliant ? "no failures in implemented checks" : "failed") += '\n';
    text.append("Checks: ")
        .append(to_string(report.passed))
        .append(" passed, ")
        .append(to_string(report.failed))
        .append(" failed, ")
        .append(to_string(report.total))
        .append(" total\n");
    if (report.document) {
        const PdfDocument& d = *report.document;
        text.append("Document: PDF ")
            .append(d.version)
            .append(", ")
            .append(to_string(d.page_count))
            .append(" page(s), ")
            .append(to_string(d.object_count))
            .append(" object(s)\n");
    }
    // Each failure becomes one line "[rule] Category: message", with " (object N G)" added when an
    // object is blamed, for example "[X] Conformance: msg (object 12 0)".
    for (const ValidationFailure& f : report.failures) {
        text.append("[").append(f.rule_id).append("] ").append(category_text(f.category)).append(": ").append(f.message);
        if (f.object_id) {
            text.append(" (object ")
                .append(to_string(f.object_id->object_number))
                .append(" ")
                .append(to_string(f.object_id->generation))
                .append(")");
        }
        text += '\n';
    }
    return text;
}

int32_t exit_code(const ValidationReport& report) {
    // An Operational failure outranks the verdict, so a report that also has conformance failures
    // still returns 1.
    if (has_operational_failure(report)) return 1;
    return report.is_compliant ? 0 : 2;
}

}  // namespace tessora::rules::report
