// Finding lists that can grow with every operator stay short: the rules read
// a list only through its first finding and whether every finding equals the
// first, so the first finding and the first one unlike it say all there is.
#pragma once

#include "core/ids.h"

#include <utility>
#include <vector>

namespace tessora::content {

// True once the list holds all it will keep: callers skip building messages.
inline bool compact_full(const std::vector<RuleFailure>& findings) { return findings.size() >= 2; }

inline void push_compact(std::vector<RuleFailure>& findings, RuleFailure finding) {
    if (findings.empty() || (findings.size() == 1 && findings.front() != finding))
        findings.push_back(std::move(finding));
}

}  // namespace tessora::content
