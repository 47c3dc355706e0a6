// Finding lists of the walks over annotations, actions and form fields stay
// short: the rules read a list only through its first finding and whether
// every finding carries the same object and message as the first. A list
// that keeps its first finding and the first one unlike it answers both, and
// so does the concatenation of two such lists, which some rules read as one.
#pragma once

#include "core/ids.h"

#include <utility>
#include <vector>

namespace tessora::core::compact_findings {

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
