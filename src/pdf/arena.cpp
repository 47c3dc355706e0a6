#include "pdf/arena.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace tessora::pdf {

// Bump allocation from blocks that grow to a fixed size, so that what the
// arena holds stays close to what its objects use (blocks that kept doubling
// would leave up to half of the last one empty), and its bytes are counted.
struct ObjectArena::Region final : std::pmr::memory_resource {
    static constexpr size_t kFirstBlock = 4096;
    static constexpr size_t kLargestBlock = 65536;
    // Requests this large get a block of their own, leaving the current one in use.
    static constexpr size_t kOwnBlock = kLargestBlock / 4;

    std::vector<std::unique_ptr<std::byte[]>> blocks;
    // The dictionary keys of the objects built here; it moves with the region
    // when another arena adopts it, so its dictionaries keep their table.
    NameTable names;
    std::byte* next = nullptr;
    std::byte* end = nullptr;
    size_t next_block = kFirstBlock;
    size_t bytes = 0;

    std::byte* new_block(size_t size) {
        blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        bytes += size;
        return blocks.back().get();
    }

private:
    void* do_allocate(size_t size, size_t alignment) override {
        if (size >= kOwnBlock) {
            // operator new[] aligns to the largest fundamental alignment, which every object here needs at most.
            return new_block(size);
        }
        auto fit = [&]() -> std::byte* {
            if (!next) return nullptr;
            const auto address = reinterpret_cast<uintptr_t>(next);
            std::byte* aligned = next + ((alignment - address % alignment) % alignment);
            return aligned <= end && size_t(end - aligned) >= size ? aligned : nullptr;
        };
        std::byte* p = fit();
        if (!p) {
            const size_t block = std::max(next_block, size + alignment);
            next = new_block(block);
            end = next + block;
            next_block = std::min(next_block * 2, kLargestBlock);
            p = fit();
        }
        next = p + size;
        return p;
    }
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

ObjectArena::ObjectArena() : region_(std::make_unique<Region>()) {}
ObjectArena::ObjectArena(ObjectArena&&) noexcept = default;
ObjectArena& ObjectArena::operator=(ObjectArena&&) noexcept = default;
ObjectArena::~ObjectArena() = default;

std::pmr::memory_resource& ObjectArena::buffer() { return *region_; }

size_t ObjectArena::held_bytes() const {
    size_t total = region_ ? region_->bytes + region_->names.held_bytes() : 0;
    for (const auto& r : adopted_) total += r->bytes + r->names.held_bytes();
    return total;
}

std::string_view ObjectArena::store_bytes(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* p = static_cast<char*>(buffer().allocate(bytes.size(), 1));
    std::memcpy(p, bytes.data(), bytes.size());
    return {p, bytes.size()};
}

Object ObjectArena::array(std::span<const Object> items) {
    Object* p = items.empty() ? nullptr : static_cast<Object*>(buffer().allocate(sizeof(Object) * items.size(), alignof(Object)));
    std::uninitialized_copy(items.begin(), items.end(), p);
    auto* a = static_cast<Array*>(buffer().allocate(sizeof(Array), alignof(Array)));
    new (a) Array{std::span<const Object>(p, items.size())};
    return Object::make_array(a);
}

uint32_t ObjectArena::intern_key(std::string_view name) { return region_->names.intern(name); }

const Dictionary* ObjectArena::make_dictionary(std::span<const DictionaryEntry> entries) {
    std::vector<uint32_t> keys;
    std::vector<Object> values;
    keys.reserve(entries.size());
    values.reserve(entries.size());
    for (const auto& e : entries) {
        keys.push_back(intern_key(e.key));
        values.push_back(e.value);
    }
    return make_dictionary(keys, values);
}

const Dictionary* ObjectArena::make_dictionary(std::span<const uint32_t> input_keys, std::span<const Object> input_values) {
    // Merge repeated keys (first position, last value) outside the arena, so
    // that it keeps only the merged entries however often a key repeats.
    const size_t input_size = input_keys.size();
    std::array<uint32_t, Dictionary::kLinearLookupMax> few_keys;
    std::array<Object, Dictionary::kLinearLookupMax> few_values;
    std::vector<uint32_t> many_keys;
    std::vector<Object> many_values;
    const uint32_t* merged_keys = few_keys.data();
    const Object* merged_values = few_values.data();
    size_t count = 0;
    if (input_size <= Dictionary::kLinearLookupMax) {
        for (size_t i = 0; i < input_size; ++i) {
            const uint32_t* seen = std::find(few_keys.data(), few_keys.data() + count, input_keys[i]);
            if (seen != few_keys.data() + count) {
                few_values[size_t(seen - few_keys.data())] = input_values[i];
            } else {
                few_keys[count] = input_keys[i];
                few_values[count++] = input_values[i];
            }
        }
    } else {
        std::unordered_map<uint32_t, size_t> position;
        position.reserve(input_size);
        for (size_t i = 0; i < input_size; ++i) {
            auto [it, inserted] = position.emplace(input_keys[i], many_keys.size());
            if (inserted) {
                many_keys.push_back(input_keys[i]);
                many_values.push_back(input_values[i]);
            } else {
                many_values[it->second] = input_values[i];
            }
        }
        count = many_keys.size();
        merged_keys = many_keys.data();
        merged_values = many_values.data();
    }

    const bool indexed = count > Dictionary::kLinearLookupMax;
    Object* values = count == 0 ? nullptr : static_cast<Object*>(buffer().allocate(sizeof(Object) * count, alignof(Object)));
    uint32_t* keys = count == 0 ? nullptr
        : static_cast<uint32_t*>(buffer().allocate(sizeof(uint32_t) * count * (indexed ? 2 : 1), alignof(uint32_t)));
    std::uninitialized_copy(merged_values, merged_values + count, values);
    std::copy(merged_keys, merged_keys + count, keys);
    auto* d = static_cast<Dictionary*>(buffer().allocate(sizeof(Dictionary), alignof(Dictionary)));
    new (d) Dictionary{&region_->names, values, keys, uint32_t(count), indexed};
    if (indexed) {
        // The positions sorted by key bytes follow the keys.
        uint32_t* sorted = keys + count;
        for (uint32_t i = 0; i < count; ++i) sorted[i] = i;
        std::sort(sorted, sorted + count, [d](uint32_t x, uint32_t y) { return d->key(x) < d->key(y); });
    }
    return d;
}

Object ObjectArena::stream(const Dictionary* dict, std::string_view data, int64_t data_position) {
    auto* s = static_cast<Stream*>(buffer().allocate(sizeof(Stream), alignof(Stream)));
    new (s) Stream{dict, data, data_position};
    return Object::make_stream(s);
}

void ObjectArena::adopt(ObjectArena&& other) {
    if (&other == this) return;
    if (other.region_) adopted_.push_back(std::move(other.region_));
    for (auto& r : other.adopted_) adopted_.push_back(std::move(r));
    other.adopted_.clear();
    other.region_ = std::make_unique<Region>();
}

}  // namespace tessora::pdf
