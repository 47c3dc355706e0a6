// Reading the loaded document: following chains of indirect references under
// the reference-depth limit, typed entry lookups, and the inherited-entry walk
// up /Parent chains. A missing entry and an entry of the wrong kind both give
// none; the only error most lookups raise is a breached (or looping) chain.
//
// Code that holds an inspection context looks things up through its Resolver
// (core/resolver.h), which is built on these functions. Only the loader calls
// them itself: preparing a document for validation (core/model.cpp with the
// catalog and page tree of core/page_tree.cpp and the output intents of
// core/output_intents.cpp) runs before the validation's step budget and
// context exist, so it has no Resolver to ask. The inspectors that read the
// catalog again call the loader's resolve_catalog with their resolver's
// document and limits, so that both find the same catalog.
#pragma once

#include "base/depth_guard.h"
#include "core/error.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::core::object_resolution {

// The object ids one reference walk has met, in insertion order. The first
// eight stay inline, which covers nearly every chain without allocating;
// longer walks spill into an array with a hash index beside it, so a long
// chain never costs quadratic lookups.
class Visited {
public:
    static constexpr size_t kInlineCapacity = 8;

    // True when the id was added, false when it was already present.
    bool insert(PdfObjectId id);
    bool contains(PdfObjectId id) const;
    size_t size() const { return spilled_.empty() ? inline_count_ : spilled_.size(); }
    bool spilled() const { return !spilled_.empty(); }  // only the tests ask it
    std::span<const PdfObjectId> ids() const {
        if (spilled_.empty()) return {inline_.data(), inline_count_};
        return spilled_;
    }

private:
    std::array<PdfObjectId, kInlineCapacity> inline_{};
    uint8_t inline_count_ = 0;
    std::vector<PdfObjectId> spilled_;
    std::unordered_set<PdfObjectId> index_;
};

// A visited-once set over the objects of one document, for walks that may
// meet every object (annotations, actions, form fields). An object numbered
// within the document's table and of generation 0, nearly every one, takes
// one bit; any other id goes to a `Visited`. The bits cover object numbers
// up to a bound proportional to the table's size, so a hostile huge object
// number costs no memory, and are allocated at the first insert.
class VisitedObjects {
public:
    explicit VisitedObjects(const pdf::Document& document);

    // True when the id was added, false when it was already present.
    bool insert(PdfObjectId id);

private:
    uint32_t bound_ = 0;  // object numbers below it take a bit
    std::vector<uint64_t> bits_;
    Visited others_;
};

// The first non-reference object of the chain starting at `object` (the
// object itself when it is not a reference). At most `depth_limit`
// references are followed. Fails with ReferenceDepthExceeded(depth_limit) on
// a longer chain or a cycle, and with UnexpectedType("missing indirect
// object") when a reference names an object the table lacks; the existence
// test comes first, so under a limit of 0 a dangling reference still reports
// the missing object.
Result<pdf::Object, PdfError> resolve(const pdf::Document& doc, pdf::Object object, size_t depth_limit);

// `resolve`, with a dangling reference giving none instead of an error. A
// stored null is returned as the null object, not as none.
Result<std::optional<pdf::Object>, PdfError> resolve_optional(const pdf::Document& doc, pdf::Object object,
                                                              size_t depth_limit);

// True when the entry resolves to a string of at least one byte; false when
// the key is absent or the chain dangles. The only error is
// ReferenceDepthExceeded.
Result<bool, PdfError> has_non_empty_string_entry(const pdf::Document& doc, const pdf::Dictionary& dictionary,
                                                  std::string_view key, size_t depth_limit);

// True when the key is present with a stored value that is not a direct null.
// Nothing is resolved: a reference counts even when it leads to null or to
// nothing.
bool contains_key(const pdf::Dictionary& dictionary, std::string_view key);

// Looks `key` up in `start` and then in each ancestor reached through
// /Parent. The nearest node that holds the key ends the walk: its value is
// resolved and handed to `callback` (none when the reference dangles), and
// the callback's answer is the result, even when that answer is none. No node
// holding the key, a missing /Parent, a dangling /Parent or one that is not a
// dictionary or stream gives none. A /Parent reference met twice, or more
// than max_reference_depth /Parent hops, is ReferenceDepthExceeded.
//
// The callback takes std::optional<pdf::Object> and returns std::optional<R>;
// the walk returns Result<std::optional<R>, PdfError>.
template <typename Callback>
auto walk_inherited(const pdf::Document& doc, const pdf::Dictionary& start, const SafetyLimits& limits,
                    std::string_view key, Callback&& callback)
    -> Result<std::invoke_result_t<Callback&, std::optional<pdf::Object>>, PdfError> {
    using Answer = std::invoke_result_t<Callback&, std::optional<pdf::Object>>;
    static_assert(std::is_same_v<Answer, std::optional<typename Answer::value_type>>,
                  "walk_inherited callbacks answer a std::optional");

    const size_t depth_limit = limits.max_reference_depth;
    Visited visited;
    size_t hops = 0;
    const pdf::Dictionary* node = &start;
    while (true) {
        if (const pdf::Object* value = node->find(key)) {
            auto resolved = resolve_optional(doc, *value, depth_limit);
            if (!resolved) return unexpected(std::move(resolved).error());
            return Answer(callback(*resolved));
        }
        const pdf::Object* parent = node->find("Parent");
        if (!parent) return Answer{};
        if (parent->is_reference() && !visited.insert(parent->reference))
            return unexpected(PdfError::reference_depth_exceeded(depth_limit));
        auto resolved_parent = resolve_optional(doc, *parent, depth_limit);
        if (!resolved_parent) return unexpected(std::move(resolved_parent).error());
        if (!*resolved_parent) return Answer{};
        const pdf::Dictionary* parent_dictionary = (*resolved_parent)->as_dictionary();
        if (!parent_dictionary) return Answer{};
        if (!within_depth_limit(hops, depth_limit, DepthRule::refuse_at_limit))
            return unexpected(PdfError::reference_depth_exceeded(depth_limit));
        ++hops;
        node = parent_dictionary;
    }
}

}  // namespace tessora::core::object_resolution
