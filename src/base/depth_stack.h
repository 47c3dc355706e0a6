// The explicit stack of an iterative walk, bounded by the walk's depth limit.
#pragma once

#include "base/depth_guard.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace tessora {

// Frames of an iterative walk, each pushed with its depth (the root frame at
// depth 0). A push deeper than the walk's limit is refused, and the walk then
// answers with the reference-depth error: the limit is read as a DepthGuard
// reads it, so a walk keeps its bound when it moves between recursion and an
// explicit stack. No fixed cap applies: the frames live on the heap.
template <class Frame>
class DepthStack {
public:
    DepthStack(size_t limit, DepthRule rule) : frame_limit_(frame_limit(limit, rule)) {}

    // Whether a frame at `depth` lies within the limit.
    bool allows(size_t depth) const { return depth < frame_limit_; }

    // Pushes `frame` at `depth`; false, with nothing pushed, past the limit.
    [[nodiscard]] bool push(Frame frame, size_t depth) {
        if (!allows(depth)) return false;
        entries_.push_back(Entry{std::move(frame), depth});
        return true;
    }

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    Frame& top() { return entries_.back().frame; }
    size_t top_depth() const { return entries_.back().depth; }
    // Removes the top frame and hands it back.
    Frame pop() {
        Frame frame = std::move(entries_.back().frame);
        entries_.pop_back();
        return frame;
    }

private:
    struct Entry {
        Frame frame;
        size_t depth;
    };
    size_t frame_limit_;
    std::vector<Entry> entries_;
};

}  // namespace tessora
