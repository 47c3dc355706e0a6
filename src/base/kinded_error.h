// An error that says what kind it is, for the callers that act on it, and
// carries its text for those that only report it.
#pragma once

#include <string>

namespace tessora {

template <typename Kind>
struct KindedError {
    Kind kind;
    std::string text;

    friend bool operator==(const KindedError&, const KindedError&) = default;
};

}  // namespace tessora
