// One mechanism for every native recursion: a guard per frame that counts the
// depth of its walk and reports when the walk has gone too deep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessora {

// Native recursion never goes deeper than this, whatever a caller sets as
// max_reference_depth: a recursive walk stops here with the same error as a
// breached reference depth. Stack per level, measured in an optimised build
// (tests/cpp/{metadata,fonts}/native_stack_test.cpp): the Type 0 descendant
// chain of the font inspection 1047 bytes, the RDF grammar walk 781 (three
// frames per level), the raw parser's dictionaries 704, the filter walk 352.
// The deepest walk at the cap thus takes about 520 KiB, inside a 1 MiB thread
// stack; a recursion whose level costs more than about 1.5 KiB needs a lower
// cap or an explicit stack. An unoptimised build under AddressSanitizer takes
// three to five times as much per level (3.7 KiB for the RDF walk).
inline constexpr size_t kNativeRecursionCap = 512;

// How a walk states its depth limit. Depths count from 0 at the walk's root;
// walks differ in whether a node at exactly the limit is still walked.
enum class DepthRule {
    // A depth greater than the limit fails: the root and `limit` levels below it run.
    refuse_deeper_than_limit,
    // A depth of the limit or more fails: `limit` levels run, the root among them.
    refuse_at_limit,
};

// The number of frames a walk under `rule` may hold at once, the limit a
// DepthGuard or DepthStack takes. An unbounded limit stays unbounded.
constexpr size_t frame_limit(size_t limit, DepthRule rule) {
    if (rule == DepthRule::refuse_at_limit) return limit;
    return limit == SIZE_MAX ? SIZE_MAX : limit + 1;
}

// Whether a node at `depth` is walked, for walks that keep their depth beside
// the node instead of in a guard or a DepthStack.
constexpr bool within_depth_limit(size_t depth, size_t limit, DepthRule rule) {
    return depth < frame_limit(limit, rule);
}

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
    // The guard of a walk whose limit is stated as `rule` says.
    DepthGuard(size_t& depth, size_t limit, DepthRule rule) : DepthGuard(depth, frame_limit(limit, rule)) {}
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
