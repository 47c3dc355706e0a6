// The nodes on the current path of a walk, for walks that must tell a node
// that contains itself from one merely shared along several paths.
#pragma once

#include "base/depth_guard.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

namespace tessora {

// What a recursive walk is told when it enters a node.
enum class PathEntry : uint8_t {
    entered,   // the node is on the path and one level deeper
    cycle,     // the node is on the path already: it contains itself
    too_deep,  // the walk is deeper than its limit or the native recursion cap
};

// Which answer a node gets that is both on the path and too deep. Walks that
// answer both with the same error never see the difference; a walk that cuts
// a cycle quietly but fails when too deep says which comes first.
enum class FirstRefusal : uint8_t { too_deep, cycle };

// The keys of the nodes between a walk's root and the node being walked. A
// node is entered with `enter`, which refuses a key already on the path (the
// walk has met a cycle); the returned Step holds the key on the path for as
// long as it lives, so a recursive walk keeps it in its frame and an
// iterative walk keeps it in the stack entry of the node.
template <class Key, class Hash = std::hash<Key>>
class CurrentPath {
public:
    class [[nodiscard]] Step {
    public:
        // Holds nothing: the step of a node that has no key (a direct object).
        Step() = default;
        Step(Step&& other) noexcept : path_(std::exchange(other.path_, nullptr)), key_(std::move(other.key_)) {}
        Step& operator=(Step&& other) noexcept {
            if (this != &other) {
                leave();
                path_ = std::exchange(other.path_, nullptr);
                key_ = std::move(other.key_);
            }
            return *this;
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ~Step() { leave(); }

    private:
        friend class CurrentPath;
        Step(CurrentPath& path, Key key) : path_(&path), key_(std::move(key)) {}
        void leave() {
            if (path_) path_->erase(key_);
            path_ = nullptr;
        }

        CurrentPath* path_ = nullptr;
        Key key_{};
    };

    // One frame of a recursive walk: a level of the walk's native recursion
    // counter (a DepthGuard) and, when the node has a key, the key on the path,
    // both held for as long as the frame lives. Depth and cycle are answered in
    // one step, so no walk checks one and forgets the other.
    class [[nodiscard]] Frame {
    public:
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

        PathEntry entry() const { return entry_; }
        bool entered() const { return entry_ == PathEntry::entered; }

        // Puts `key` on the path for the rest of the frame, for a walk that
        // learns a node's key only after its depth is counted (an XObject
        // whose subtype decides whether it has a mask chain). Only a frame
        // entered without a key takes one: cycle when the key is on the path.
        PathEntry hold(const Key& key) {
            auto step = path_.enter(key);
            if (!step) return PathEntry::cycle;
            step_ = std::move(*step);
            return PathEntry::entered;
        }

    private:
        friend class CurrentPath;
        Frame(CurrentPath& path, const std::optional<Key>& key, size_t& depth, size_t frames, FirstRefusal first)
            : path_(path), level_(depth, frames) {
            const bool cycle = key && path.contains(*key);
            if (level_.exceeded() && (first == FirstRefusal::too_deep || !cycle)) entry_ = PathEntry::too_deep;
            else if (cycle) entry_ = PathEntry::cycle;
            else if (key) step_ = path.push(*key);
        }

        CurrentPath& path_;
        DepthGuard level_;
        Step step_;
        PathEntry entry_ = PathEntry::entered;
    };

    CurrentPath() = default;
    // Steps point at their path, which therefore stays where it is.
    CurrentPath(const CurrentPath&) = delete;
    CurrentPath& operator=(const CurrentPath&) = delete;

    // The step that holds `key` on the path; none when the key is on it already.
    std::optional<Step> enter(const Key& key) {
        if (contains(key)) return std::nullopt;
        return push(key);
    }
    // The frame of a node `key` names (none for a node without a key), one
    // level deeper on the walk's `depth` counter: entered, or refused as a
    // cycle or as deeper than `limit` read under `rule` or than the native cap.
    // The key is held only when the frame is entered.
    Frame enter(const std::optional<Key>& key, size_t& depth, size_t limit, DepthRule rule,
                FirstRefusal first = FirstRefusal::too_deep) {
        return Frame(*this, key, depth, frame_limit(limit, rule), first);
    }
    // The same for a walk that no limit of its own bounds: the native cap alone.
    Frame enter(const std::optional<Key>& key, size_t& depth, FirstRefusal first = FirstRefusal::too_deep) {
        return Frame(*this, key, depth, kNativeRecursionCap, first);
    }

    bool contains(const Key& key) const {
        for (size_t i = 0; i < near_count_; ++i)
            if (near_[i] == key) return true;
        return !far_.empty() && far_.contains(key);
    }
    size_t size() const { return near_count_ + far_.size(); }

private:
    // Holds a key the caller found not on the path.
    Step push(const Key& key) {
        if (near_count_ < near_.size()) near_[near_count_++] = key;
        else far_.insert(key);
        return Step(*this, key);
    }
    void erase(const Key& key) {
        for (size_t i = 0; i < near_count_; ++i) {
            if (near_[i] == key) {
                if (i != --near_count_) near_[i] = std::move(near_[near_count_]);
                return;
            }
        }
        far_.erase(key);
    }

    // Most paths are a few nodes deep, and nodes are entered and left far
    // more often than a path grows: the first keys are held in place and
    // searched in turn, the rest in a hash set.
    std::array<Key, 8> near_{};
    size_t near_count_ = 0;
    std::unordered_set<Key, Hash> far_;
};

}  // namespace tessora
