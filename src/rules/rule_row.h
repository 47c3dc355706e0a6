// A rule as data: which identifier it reports, under which profiles, which
// list of findings of a summary it reads, and its category. Drivers walk
// tables of rows instead of repeating the same four lines per rule.
#pragma once

#include "core/ids.h"
#include "rules/profiles.h"
#include "rules/report.h"

#include <span>
#include <string_view>
#include <vector>

namespace tessora {

template <typename Summary>
struct RuleRow {
    std::string_view rule_id;
    ProfileSet profiles;
    // The findings the rule reports, read from the summary.
    std::span<const RuleFailure> (*findings)(const Summary&);
    FailureCategory category = FailureCategory::Conformance;
};

// Appends the row's one aggregated failure when the profile is among the
// row's profiles and its findings are not empty.
template <typename Summary>
void report_row(const RuleRow<Summary>& row, const Summary& summary, ValidationProfile profile,
                std::vector<ValidationFailure>& out) {
    if (!row.profiles.contains(profile)) return;
    report::aggregate_findings(row.findings(summary), row.rule_id, row.category, out);
}

// report_row for every row, in table order.
template <typename Summary>
void report_rows(std::span<const RuleRow<Summary>> rows, const Summary& summary, ValidationProfile profile,
                 std::vector<ValidationFailure>& out) {
    for (const RuleRow<Summary>& row : rows) report_row(row, summary, profile, out);
}

}  // namespace tessora
