/*
 * Orders findings for stable output: those without an object come first, then by object id, then
 * by message. Deduplication relies on this sort placing equal findings side by side.
 */
#include "core/ids.h"

#include <algorithm>

namespace tessora {

bool rule_failure_less(const RuleFailure& a, const RuleFailure& b) {
    // When only one side has an id, this returns true exactly when a is the one without.
    if (a.object_id.has_value() != b.object_id.has_value()) return !a.object_id.has_value();
    if (a.object_id && *a.object_id != *b.object_id) return *a.object_id < *b.object_id;
    return a.message < b.message;  // std::string compares bytes as unsigned char
}

void sort_rule_failures(std::vector<RuleFailure>& findings) {
    std::stable_sort(findings.begin(), findings.end(), rule_failure_less);
}

void sort_and_dedup_rule_failures(std::vector<RuleFailure>& findings) {
    sort_rule_failures(findings);
    findings.erase(std::unique(findings.begin(), findings.end()), findings.end());
}

}  // namespace tessora
