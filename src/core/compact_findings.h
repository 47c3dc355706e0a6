// Finding lists that can grow with every page, operator or annotation stay
// short: the rules read a list only through its first finding and whether
// every finding carries the same object and message as the first. A list
// that keeps its first finding and the first one unlike it answers both, and
// so does the concatenation of two such lists, which some rules read as one.
#pragma once

#include "core/ids.h"

#include <utility>
#include <vector>

namespace tessora::core::compact_findings {

// True once the list holds all it will keep: callers skip building messages.
inline bool is_full(const std::vector<RuleFailure>& findings) { return findings.size() >= 2; }

// Appends a finding already built unless the rules could not tell the difference.
inline void keep_compact(std::vector<RuleFailure>& findings, RuleFailure finding) {
    if (findings.empty() || (findings.size() == 1 && findings.front() != finding))
        findings.push_back(std::move(finding));
}

// Appends the finding `make` builds unless the rules could not tell the
// difference. `make` runs only while the finding may be kept, so a walk that
// meets many faulty places builds no label or message for most of them.
template <typename Make>
void keep_compact(std::vector<RuleFailure>& findings, Make&& make) {
    if (findings.size() >= 2) return;
    RuleFailure finding = make();
    if (!findings.empty() && findings.front() == finding) return;
    findings.push_back(std::move(finding));
}

}  // namespace tessora::core::compact_findings
