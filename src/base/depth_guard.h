// One mechanism for every native recursion: a guard per frame that counts the
// depth of its walk and reports when the walk has gone too deep.
#pragma once

#include <cstddef>

namespace tessora {

// Native recursion never goes deeper than this, whatever a caller sets as
// max_reference_depth: a recursive walk stops here with the same error as a
// breached reference depth. The deepest frame measured (tests/cpp/base) keeps
// 512 levels well inside the smallest thread stack that CPython gives a thread.
inline constexpr size_t kNativeRecursionCap = 512;

// Holds one level of `depth` for as long as it lives. The walk passes the same
// counter to the guard of every frame; `exceeded()` is true once the frame is
// deeper than `limit` or than the fixed cap, and the walk then answers with
// the reference-depth error instead of descending. Walks whose depth no limit
// of their own bounds leave out `limit` and meet the fixed cap alone.
class [[nodiscard]] DepthGuard {
public:
    explicit DepthGuard(size_t& depth, size_t limit = kNativeRecursionCap) : depth_(depth) {
        ++depth_;
        exceeded_ = depth_ > limit || depth_ > kNativeRecursionCap;
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

    bool exceeded() const { return exceeded_; }
    size_t depth() const { return depth_; }

private:
    size_t& depth_;
    bool exceeded_;
};

}  // namespace tessora
