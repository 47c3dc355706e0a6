// Rules as data over one input record: each row names its identifier, the
// profiles it applies to, its category and how it reads the record: a flag,
// a list of object ids, a list of inspector findings, or a function that
// builds the failure itself. Drivers walk tables of rows in order.
#pragma once

#include "core/ids.h"
#include "rules/profiles.h"
#include "rules/report.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora {

template <typename Input>
struct FactRow {
    std::string_view rule_id = {};
    ProfileSet profiles = {};
    // The fixed message of flag and object-list rows; a template for built rows.
    std::string_view message = {};
    FailureCategory category = FailureCategory::Conformance;
    // Flag: one failure when it holds, blaming the object `blame` names (none without).
    bool (*flag)(const Input&) = nullptr;
    std::optional<PdfObjectId> (*blame)(const Input&) = nullptr;
    // Object list: one failure when not empty, with the id of a sole entry.
    std::span<const PdfObjectId> (*objects)(const Input&) = nullptr;
    // Findings: one aggregated failure (first message, joined object id).
    std::span<const RuleFailure> (*findings)(const Input&) = nullptr;
    // Anything else: the row appends what it finds.
    void (*build)(const FactRow& row, const Input&, std::vector<ValidationFailure>&) = nullptr;
};

// Every profile except those of `excluded`.
constexpr ProfileSet all_profiles_except(ProfileSet excluded) {
    return ProfileSet{uint16_t(((1u << kValidationProfileCount) - 1u) & ~unsigned(excluded.bits))};
}

template <typename Input>
void report_fact_row(const FactRow<Input>& row, const Input& input, ValidationProfile profile,
                     std::vector<ValidationFailure>& out) {
    if (!row.profiles.contains(profile)) return;
    if (row.build) {
        row.build(row, input, out);
    } else if (row.objects) {
        const std::span<const PdfObjectId> ids = row.objects(input);
        if (ids.empty()) return;
        const std::optional<PdfObjectId> sole = ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
        out.push_back(report::failure(row.rule_id, std::string(row.message), sole, row.category));
    } else if (row.findings) {
        report::aggregate_findings(row.findings(input), row.rule_id, row.category, out);
    } else if (row.flag && row.flag(input)) {
        const std::optional<PdfObjectId> id = row.blame ? row.blame(input) : std::nullopt;
        out.push_back(report::failure(row.rule_id, std::string(row.message), id, row.category));
    }
}

template <typename Input>
void report_fact_rows(std::span<const FactRow<Input>> rows, const Input& input, ValidationProfile profile,
                      std::vector<ValidationFailure>& out) {
    for (const FactRow<Input>& row : rows) report_fact_row(row, input, profile, out);
}

}  // namespace tessora
