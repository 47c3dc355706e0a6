/*
 * Looks up dictionary keys, interns key names and compares objects by value. Small dictionaries
 * match keys by name tag and fall back to byte compares only for long names. Indexed dictionaries
 * binary-search instead. NameTable keeps each name once in an open-addressed table of
 * index-plus-one slots, and records the last hit per tag slot so that intern can skip probing.
 * Equality walks both objects with an explicit stack of pending pairs.
 */
#include "pdf/object.h"

#include "base/siphash.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessora::pdf {

namespace {

// The lookups that compare key bytes, apart from the common one below so
// that it saves no registers: a million lookups per document end there.
[[gnu::noinline]] const Object* find_long_key(const Dictionary& d, std::string_view key, uint64_t tag, uint32_t from) {
    for (uint32_t i = from; i < d.count; ++i)
        if (d.names->tag(d.keys[i]) == tag && d.key(i) == key) return &d.values[i];
    return nullptr;
}

[[gnu::noinline]] const Object* find_sorted(const Dictionary& d, std::string_view key) {
    // The sorted positions sit right after the count key indexes, so this search compares key
    // bytes and ignores the tag.
    const uint32_t* sorted = d.keys + d.count;
    const uint32_t* it = std::lower_bound(sorted, sorted + d.count, key,
                                          [&d](uint32_t i, std::string_view k) { return d.key(i) < k; });
    if (it != sorted + d.count && d.key(*it) == key) return &d.values[*it];
    return nullptr;
}

}  // namespace

const Object* Dictionary::find(std::string_view key, uint64_t tag) const {
    if (indexed) return find_sorted(*this, key);
    for (uint32_t i = 0; i < count; ++i) {
        if (names->tag(keys[i]) != tag) continue;
        // Equal tags are equal keys up to seven bytes.
        if (key.size() <= kNameTagBytes) return &values[i];
        // Entries before i had other tags, so the byte search starts at i; names longer than seven
        // bytes can share a tag.
        return find_long_key(*this, key, tag, i);
    }
    return nullptr;
}

void NameTable::renew_marks() {
    // Grows to half again the name count, so repeats does not renew after every new name.
    if (marks_.size() < names_.size()) marks_.resize(names_.size() + names_.size() / 2, 0);
    // mark_ wraps to 0 after 2^32 calls; clearing every mark and restarting at 1 keeps a stale
    // mark from matching the current call.
    if (mark_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0);
        mark_ = 1;
    }
}

uint32_t NameTable::intern_anew(std::string_view name, uint64_t tag) {
    uint32_t& recent = recent_[recent_slot(tag)];
    // Keeps the load at most half. An empty table grows to 64 slots first. With 64 slots the 32nd
    // name fits, since 32 * 2 is not above 64, and the 33rd doubles the table to 128.
    if ((names_.size() + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    // Linear probing always ends, because the half load leaves a free slot.
    for (size_t slot = input_hash(name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = slots_[slot];
        if (held == 0) {
            names_.push_back(name);
            tags_.push_back(tag);
            // Index plus one, so that 0 can mean a free slot.
            slots_[slot] = uint32_t(names_.size());
            recent = uint32_t(names_.size());
            return uint32_t(names_.size() - 1);
        }
        if (holds(held - 1, name, tag)) {
            recent = held;
            return held - 1;
        }
    }
}

void NameTable::grow() {
    // Slot positions depend on the mask, so every name is placed again in the larger table.
    slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
    const size_t mask = slots_.size() - 1;
    for (uint32_t i = 0; i < names_.size(); ++i) {
        size_t slot = input_hash(names_[i]) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = i + 1;
    }
}

namespace {

// Containers can nest as deep as the reader's cap allows, so compare with an
// explicit stack instead of recursion.
struct PendingPair {
    const Object* a;
    const Object* b;
};

bool shallow_equal(const Object& a, const Object& b, std::vector<PendingPair>& todo) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::Null: return true;
        case Kind::Boolean: return a.boolean == b.boolean;
        case Kind::Integer: return a.integer == b.integer;
        case Kind::Real: return a.real == b.real;
        case Kind::Name:
        case Kind::String: return a.bytes() == b.bytes();
        case Kind::Reference: return a.reference == b.reference;
        case Kind::Array: {
            // The same array pointer means the same elements, so the walk is skipped.
            if (a.array == b.array) return true;
            if (a.array->size() != b.array->size()) return false;
            for (size_t i = 0; i < a.array->size(); ++i) todo.push_back({&(*a.array)[i], &(*b.array)[i]});
            return true;
        }
        case Kind::Stream:
            if (a.stream == b.stream) return true;
            // Stream data compares as bytes; the stream dictionaries are then compared by the
            // dictionary case.
            if (a.stream->data != b.stream->data) return false;
            [[fallthrough]];
        case Kind::Dictionary: {
            const Dictionary* da = a.as_dictionary();
            const Dictionary* db = b.as_dictionary();
            if (da == db) return true;
            if (da->size() != db->size()) return false;
            for (const auto& e : *da) {
                // Keys are unique and the sizes match, so finding every key of da in db proves the
                // key sets are equal.
                const Object* other = db->find(e.key);
                if (!other) return false;
                todo.push_back({&e.value, other});
            }
            return true;
        }
    }
    return false;
}

}  // namespace

bool operator==(const Object& a, const Object& b) {
    std::vector<PendingPair> todo;
    if (!shallow_equal(a, b, todo)) return false;
    // Pairs are taken last in, first out; the first unequal pair ends the walk.
    while (!todo.empty()) {
        PendingPair p = todo.back();
        todo.pop_back();
        if (!shallow_equal(*p.a, *p.b, todo)) return false;
    }
    return true;
}

}  // namespace tessora::pdf
