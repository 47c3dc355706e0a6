// Findings as one line each, so that a table row can state a whole list.
#pragma once

#include "core/ids.h"

#include <string>
#include <vector>

namespace tessora::test_support {

// "<object number> <message>", or "- <message>" for a finding without an object.
inline std::vector<std::string> finding_lines(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& f : findings)
        out.push_back((f.object_id ? std::to_string(f.object_id->object_number) : std::string("-")) + " " + f.message);
    return out;
}

}  // namespace tessora::test_support
