// One key for "this object" in the caches and sets of the inspectors.
#pragma once

#include "pdf/object.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

namespace tessora {

// An indirect object is known by its id, so that every reference to it finds
// the same entry; a direct object has no id and is known by the address of
// its container, which the loaded document keeps in place for its lifetime.
class ObjectKey {
public:
    static ObjectKey indirect(PdfObjectId id) { return ObjectKey(id); }
    static ObjectKey direct(const void* address) { return ObjectKey(address); }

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
