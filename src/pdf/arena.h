// Storage for parsed objects: bytes, arrays, dictionaries and streams built
// in blocks by bump allocation. A Document owns one; the content decoder owns its
// own, so operands, inline-image dictionaries and property lists parse with
// the same lexer and ObjectParser without a Document. Objects live exactly as
// long as the arena that built them (or the arena that adopted it).
#pragma once

#include "pdf/object.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tessora::pdf {

class ObjectArena {
public:
    ObjectArena();
    ObjectArena(ObjectArena&&) noexcept;
    ObjectArena& operator=(ObjectArena&&) noexcept;
    ObjectArena(const ObjectArena&) = delete;
    ObjectArena& operator=(const ObjectArena&) = delete;
    ~ObjectArena();

    std::string_view store_bytes(std::string_view bytes);  // a copy owned by the arena
    Object name(std::string_view n) { return Object::make_name(store_bytes(n)); }
    Object string(std::string_view s) { return Object::make_string(store_bytes(s)); }
    Object array(std::span<const Object> items);
    Object array(std::initializer_list<Object> items) { return array(std::span<const Object>(items.begin(), items.size())); }
    // Keys in the given order; a repeated key keeps its first position and takes the last value.
    const Dictionary* make_dictionary(std::span<const DictionaryEntry> entries);
    // The same over keys this arena interned (intern_key), each beside its value.
    const Dictionary* make_dictionary(std::span<const uint32_t> keys, std::span<const Object> values);
    // The index of a dictionary key in this arena's name table; the bytes are
    // kept as a view, so they must live as long as the arena.
    // Inline: the parser interns every key it reads.
    uint32_t intern_key(std::string_view name) { return names_->intern(name); }
    Object dictionary(std::span<const DictionaryEntry> entries) { return Object::make_dictionary(make_dictionary(entries)); }
    Object dictionary(std::initializer_list<DictionaryEntry> entries) {
        return dictionary(std::span<const DictionaryEntry>(entries.begin(), entries.size()));
    }
    Object stream(const Dictionary* dict, std::string_view data, int64_t data_position = -1);

    // Bytes this arena and the arenas it adopted took from the heap.
    size_t held_bytes() const;
    // Whether some array built here or in an adopted arena opens with the
    // name DeviceN. Noted as each array is built, so that the document-wide
    // DeviceN check, which otherwise visits every value of every object,
    // runs only where such an array exists.
    bool holds_devicen_arrays() const { return holds_devicen_arrays_; }

    // Keeps the storage of `other` alive with this arena, so objects it built
    // may be kept here (objects parsed on worker threads); `other` starts
    // afresh and stays usable.
    void adopt(ObjectArena&& other);

private:
    struct Region;

    // A dictionary whose keys repeat or are many; the entries as they will be kept.
    [[gnu::noinline]] const Dictionary* make_merged_dictionary(std::span<const uint32_t> keys, std::span<const Object> values);
    const Dictionary* build_dictionary(std::span<const uint32_t> keys, std::span<const Object> values);

    std::unique_ptr<Region> region_;
    NameTable* names_;  // region_'s
    std::vector<std::unique_ptr<Region>> adopted_;
    bool holds_devicen_arrays_ = false;
};

}  // namespace tessora::pdf
