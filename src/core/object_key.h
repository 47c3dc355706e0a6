// One key for "this object" in the caches and sets of the inspectors, and
// the memo that computes a value once per key.
#pragma once

#include "base/result.h"
#include "pdf/object.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace tessora {

// An indirect object is known by its id, so that every reference to it finds
// the same entry; a direct object has no id and is known by the address of
// its container, which the loaded document keeps in place for its lifetime.
//
// The address is also the right key where a cache only ever sees the record
// the resolver answers (the stream or dictionary a value leads to, never the
// value as stored): the document holds one record per object, so that record
// has one address however many references lead to it, and no reference is at
// hand to take an id from. Such a cache keys every entry by its direct form;
// it never mixes the two forms, which would give one object two keys.
class ObjectKey {
public:
    static ObjectKey indirect(PdfObjectId id) { return ObjectKey(id); }
    static ObjectKey direct(const void* address) { return ObjectKey(address); }
    // The record the resolver answers, by its address (see above).
    static ObjectKey record(const pdf::Stream& stream) { return direct(&stream); }
    static ObjectKey record(const pdf::Dictionary& dictionary) { return direct(&dictionary); }
    static ObjectKey record(const pdf::Array& array) { return direct(&array); }

    // The key of the value stored as `stored`: its id when it is a reference,
    // the address of its array, dictionary or stream when it is direct; none
    // for any other direct value, which has no identity of its own.
    static std::optional<ObjectKey> of(const pdf::Object& stored) {
        switch (stored.kind) {
            case pdf::Kind::Reference: return indirect(stored.reference);
            case pdf::Kind::Array: return direct(stored.array);
            case pdf::Kind::Dictionary: return direct(stored.dictionary);
            case pdf::Kind::Stream: return direct(stored.stream);
            default: return std::nullopt;
        }
    }

    bool is_indirect() const { return value_.index() == 0; }
    PdfObjectId id() const { return std::get<0>(value_); }
    const void* address() const { return std::get<1>(value_); }

    friend bool operator==(const ObjectKey&, const ObjectKey&) = default;
    size_t hash() const { return std::hash<std::variant<PdfObjectId, const void*>>{}(value_); }

private:
    explicit ObjectKey(PdfObjectId id) : value_(id) {}
    explicit ObjectKey(const void* address) : value_(address) {}

    std::variant<PdfObjectId, const void*> value_;
};

}  // namespace tessora

template <>
struct std::hash<tessora::ObjectKey> {
    size_t operator()(const tessora::ObjectKey& key) const noexcept { return key.hash(); }
};

namespace tessora {

// The hash of an object's key paired with how it was read (a stream parsed
// as one kind of program or another), for caches that keep both readings.
struct ObjectKeyAndHash {
    template <typename Detail>
    size_t operator()(const std::pair<ObjectKey, Detail>& key) const noexcept {
        return key.first.hash() ^ (std::hash<Detail>{}(key.second) * 0x9e3779b97f4a7c15ULL);
    }
};

// The value kept under `key` in `memo` (a map or an unordered map, by an
// object's key or any other), computed by `compute` (a Result of the value)
// and kept the first time it is asked for, so that an object shared by many
// users costs one computation. `compute` may itself add to `memo`; an error
// is passed on and nothing is kept.
template <typename Map, typename Compute>
auto memoised(Map& memo, const typename Map::key_type& key, Compute&& compute)
    -> Result<typename Map::mapped_type*, typename std::invoke_result_t<Compute>::error_type> {
    if (auto known = memo.find(key); known != memo.end()) return &known->second;
    auto computed = std::forward<Compute>(compute)();
    if (!computed) return unexpected(std::move(computed).error());
    return &memo.emplace(key, std::move(*computed)).first->second;
}

// As above for a value that may have no identity of its own (see
// ObjectKey::of): that one is computed each time and kept nowhere.
template <typename Value, typename Compute>
auto memoised_value(std::unordered_map<ObjectKey, Value>& memo, std::optional<ObjectKey> key, Compute&& compute)
    -> Result<Value, typename std::invoke_result_t<Compute>::error_type> {
    if (!key) return std::forward<Compute>(compute)();
    auto kept = memoised(memo, *key, std::forward<Compute>(compute));
    if (!kept) return unexpected(std::move(kept).error());
    return **kept;
}

}  // namespace tessora
