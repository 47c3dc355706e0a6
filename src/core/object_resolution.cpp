/*
 * Holds the sets that reference walks use to spot repeats, and follows reference chains. Visited
 * keeps ids inline until a ninth arrives, then moves to a vector plus hash index. VisitedObjects
 * spends one bit per in-range object number and sends the rest to a Visited. resolve follows
 * chains under the depth limit, and resolve_optional and the entry helpers build on it.
 */
#include "core/object_resolution.h"

#include <algorithm>

namespace tessora::core::object_resolution {

bool Visited::insert(PdfObjectId id) {
    if (spilled_.empty()) {
        const auto inline_end = inline_.begin() + inline_count_;
        if (std::find(inline_.begin(), inline_end, id) != inline_end) return false;
        if (inline_count_ < kInlineCapacity) {
            inline_[inline_count_++] = id;
            return true;
        }
        // The ninth distinct id copies the eight inline ids into both spilled_ and index_. From
        // then on spilled_ is never empty, so the inline branch is never taken again. Falling
        // through appends the ninth id after them, keeping insertion order.
        spilled_.reserve(kInlineCapacity * 2);
        spilled_.assign(inline_.begin(), inline_.end());
        index_.reserve(kInlineCapacity * 2);
        index_.insert(inline_.begin(), inline_.end());
        inline_count_ = 0;
    }
    // index_ answers membership, and spilled_ keeps the order that ids() reports.
    if (!index_.insert(id).second) return false;
    spilled_.push_back(id);
    return true;
}

bool Visited::contains(PdfObjectId id) const {
    if (spilled_.empty()) {
        const auto inline_end = inline_.begin() + inline_count_;
        return std::find(inline_.begin(), inline_end, id) != inline_end;
    }
    return index_.contains(id);
}

namespace {

// Bits per stored object that a dense set may spend: tables of real files
// leave few object numbers unused.
constexpr size_t kDenseNumbersPerObject = 8;

}  // namespace

VisitedObjects::VisitedObjects(const pdf::Document& document) {
    const std::span<const pdf::Document::TableEntry> table = document.objects();
    if (table.empty()) return;
    const size_t highest = size_t(table.back().id.object_number) + 1;
    // The last table entry is read as the highest number. With 100 objects and a highest number of
    // 5,000,000, the bound is 800, so the rest go to others_.
    bound_ = uint32_t(std::min(highest, table.size() * kDenseNumbersPerObject));
}

bool VisitedObjects::insert(PdfObjectId id) {
    if (id.generation != 0 || id.object_number >= bound_) return others_.insert(id);
    // Words are allocated only on the first in-range insert: a bound of 800 takes 13 words.
    if (bits_.empty()) bits_.assign((size_t(bound_) + 63) / 64, 0);
    uint64_t& word = bits_[id.object_number / 64];
    const uint64_t bit = uint64_t(1) << (id.object_number % 64);
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
}

Result<pdf::Object, PdfError> resolve(const pdf::Document& doc, pdf::Object object, size_t depth_limit) {
    if (!object.is_reference()) return object;  // the common case needs no walk state
    // One hop to a direct value, the next most common case, needs none either.
    const pdf::Object* first = doc.find(object.reference);
    // The existence test precedes the depth test, so under a limit of 0 a dangling reference still
    // reports the missing object.
    if (!first) return unexpected(PdfError::unexpected_type(kMissingIndirectObject));
    // Every hop counts one level, the first among them.
    if (!within_depth_limit(0, depth_limit, DepthRule::refuse_at_limit))
        return unexpected(PdfError::reference_depth_exceeded(depth_limit));
    if (!first->is_reference()) return *first;
    Visited visited;
    size_t hops = 0;
    pdf::Object current = object;
    // The walk starts again at `object`, so the first hop is found and counted once more. With a
    // limit of 1, A→B→value refuses on B's hop (hops 1).
    while (current.is_reference()) {
        // A cycle is reported as a depth breach: in A→B→A, A's second insert fails.
        if (!visited.insert(current.reference)) return unexpected(PdfError::reference_depth_exceeded(depth_limit));
        const pdf::Object* target = doc.find(current.reference);
        if (!target) return unexpected(PdfError::unexpected_type(kMissingIndirectObject));
        if (!within_depth_limit(hops, depth_limit, DepthRule::refuse_at_limit))
            return unexpected(PdfError::reference_depth_exceeded(depth_limit));
        ++hops;
        current = *target;
    }
    return current;
}

Result<std::optional<pdf::Object>, PdfError> resolve_optional(const pdf::Document& doc, pdf::Object object,
                                                              size_t depth_limit) {
    auto resolved = resolve(doc, object, depth_limit);
    if (resolved) return std::optional<pdf::Object>(*resolved);
    // Only depth breaches pass through; a missing object, or any other error, becomes none.
    if (resolved.error().kind == PdfError::Kind::ReferenceDepthExceeded) return unexpected(std::move(resolved).error());
    return std::optional<pdf::Object>();
}

namespace {

// The resolved value of an entry; none for an absent key or a dangling chain.
Result<std::optional<pdf::Object>, PdfError> resolved_entry(const pdf::Document& doc,
                                                            const pdf::Dictionary& dictionary,
                                                            std::string_view key, size_t depth_limit) {
    const pdf::Object* value = dictionary.find(key);
    if (!value) return std::optional<pdf::Object>();
    return resolve_optional(doc, *value, depth_limit);
}

}  // namespace

Result<bool, PdfError> has_non_empty_string_entry(const pdf::Document& doc, const pdf::Dictionary& dictionary,
                                                  std::string_view key, size_t depth_limit) {
    TESSORA_TRY(entry, resolved_entry(doc, dictionary, key, depth_limit));
    // A non-string value or an empty string gives false, not an error.
    return entry && entry->is_string() && !entry->bytes().empty();
}

bool contains_key(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    // A direct null counts as absent.
    return value && !value->is_null();
}

}  // namespace tessora::core::object_resolution
