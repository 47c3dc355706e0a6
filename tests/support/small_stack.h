// Runs a walk on a thread of its own with a small stack, to show that a
// recursion under the fixed cap fits it and to measure its stack per level.
#pragma once

#include <cstddef>
#include <functional>

namespace tessora::test_support {

#if defined(__SANITIZE_ADDRESS__)
// The redzones that AddressSanitizer puts around every local, in an
// unoptimised build, take several times the stack of an optimised frame.
inline constexpr size_t kSmallStack = size_t{4} << 20;
#else
inline constexpr size_t kSmallStack = size_t{1} << 20;
#endif

// Runs `walk` on a thread whose stack is `size` bytes of painted memory
// above an inaccessible page, so that an overflow faults instead of writing
// over other memory; returns the most stack the thread ever touched (0 when
// no thread could be started).
size_t stack_touched(const std::function<void()>& walk, size_t size = kSmallStack);

// The stack one level of a walk takes: the difference between a walk of
// `levels` levels and one of half as many, per level.
size_t stack_per_level(const std::function<void(size_t levels)>& walk, size_t levels);

}  // namespace tessora::test_support
