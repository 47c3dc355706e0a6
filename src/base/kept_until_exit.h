// Tables and sentinels that a function builds once and keeps for the process.
#pragma once

#include <utility>

namespace tessora {

// `value`, moved to storage that is never freed. exit() runs the destructors
// of static objects while threads that the embedding program left running (a
// Python daemon thread inside a validation) may still read them, so an object
// that a validation reads must outlive them: hold the returned reference in
// the function's static instead of the object itself.
template <typename T>
T& kept_until_exit(T value) {
    return *new T(std::move(value));
}

}  // namespace tessora
