// The records in which the rule layer speaks (one reported failure, the
// finished report), the operations that turn inspector findings into
// reported failures, and the text form and exit code of a report.
#pragma once

#include "core/ids.h"
#include "core/model.h"
#include "core/profile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora {

enum class FailureCategory : uint8_t { Operational, Parser, Metadata, Conformance };
inline constexpr int kFailureCategoryCount = 4;

// "Operational", "Parser", "Metadata", "Conformance".
std::string_view category_text(FailureCategory c);

struct ValidationFailure {
    std::optional<PdfObjectId> object_id;  // the one object to blame
    std::string rule_id;
    std::string message;
    FailureCategory category = FailureCategory::Conformance;

    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

struct ValidationReport {
    std::optional<std::string> file;  // the path exactly as the caller passed it (bytes)
    ValidationProfile profile = ValidationProfile::PdfA1b;
    std::optional<PdfDocument> document;
    std::vector<ValidationFailure> failures;  // ordered by rule identifier
    size_t total = 0;
    size_t passed = 0;
    size_t failed = 0;
    bool is_compliant = false;
    bool preliminary = false;
};

}  // namespace tessora

namespace tessora::rules::report {

ValidationFailure failure(std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

// The object id and message that one aggregated failure reports: the first
// finding's message; its object id only when every finding carries that same
// id and that same message. The list must not be empty.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(std::span<const RuleFailure> findings);

// Copies of the entries of `from`, in order, that equal no entry of `remove`.
std::vector<RuleFailure> finding_difference(std::span<const RuleFailure> from, std::span<const RuleFailure> remove);

// The last step of every run: shows PDF/A-1 identifiers with the PDF/A-2 or
// PDF/A-3 prefix of the profile, orders the failures stably by identifier
// (byte by byte) and fills counts and verdict. The report has no file yet.
ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               std::vector<ValidationFailure> failures, size_t total);

// True when some failure has category Operational.
bool has_operational_failure(const ValidationReport& report);

// The plain text report, every line ending in a line feed.
std::string text_report(const ValidationReport& report);

// 1 when an Operational failure is present, else 0 when compliant, else 2.
int32_t exit_code(const ValidationReport& report);

}  // namespace tessora::rules::report
