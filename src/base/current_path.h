// The nodes on the current path of a walk, for walks that must tell a node
// that contains itself from one merely shared along several paths.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

namespace tessora {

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
            if (path_) path_->keys_.erase(key_);
            path_ = nullptr;
        }

        CurrentPath* path_ = nullptr;
        Key key_{};
    };

    CurrentPath() = default;
    // Steps point at their path, which therefore stays where it is.
    CurrentPath(const CurrentPath&) = delete;
    CurrentPath& operator=(const CurrentPath&) = delete;

    // The step that holds `key` on the path; none when the key is on it already.
    std::optional<Step> enter(const Key& key) {
        if (!keys_.insert(key).second) return std::nullopt;
        return Step(*this, key);
    }
    bool contains(const Key& key) const { return keys_.contains(key); }
    size_t size() const { return keys_.size(); }

private:
    std::unordered_set<Key, Hash> keys_;
};

}  // namespace tessora
