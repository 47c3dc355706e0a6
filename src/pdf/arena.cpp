#include "pdf/arena.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace tessora::pdf {

namespace {
// Dictionaries up to this size are searched linearly; larger ones get an index.
constexpr size_t kLinearLookupMax = 12;
}  // namespace

// Bump allocation from blocks that grow to a fixed size, so that what the
// arena holds stays close to what its objects use (blocks that kept doubling
// would leave up to half of the last one empty), and its bytes are counted.
struct ObjectArena::Region final : std::pmr::memory_resource {
    static constexpr size_t kFirstBlock = 4096;
    static constexpr size_t kLargestBlock = 65536;
    // Requests this large get a block of their own, leaving the current one in use.
    static constexpr size_t kOwnBlock = kLargestBlock / 4;

    std::vector<std::unique_ptr<std::byte[]>> blocks;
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
    size_t total = region_ ? region_->bytes : 0;
    for (const auto& r : adopted_) total += r->bytes;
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

const Dictionary* ObjectArena::make_dictionary(std::span<const DictionaryEntry> input) {
    // Merge repeated keys: first position, last value.
    std::vector<DictionaryEntry> merged;
    merged.reserve(input.size());
    if (input.size() <= kLinearLookupMax) {
        for (const auto& e : input) {
            auto it = std::find_if(merged.begin(), merged.end(), [&](const DictionaryEntry& m) { return m.key == e.key; });
            if (it != merged.end()) it->value = e.value;
            else merged.push_back(e);
        }
    } else {
        std::unordered_map<std::string_view, size_t> position;
        position.reserve(input.size());
        for (const auto& e : input) {
            auto [it, inserted] = position.emplace(e.key, merged.size());
            if (inserted) merged.push_back(e);
            else merged[it->second].value = e.value;
        }
    }
    auto* entries = merged.empty() ? nullptr
        : static_cast<DictionaryEntry*>(buffer().allocate(sizeof(DictionaryEntry) * merged.size(), alignof(DictionaryEntry)));
    std::uninitialized_copy(merged.begin(), merged.end(), entries);
    std::span<const uint32_t> index;
    if (merged.size() > kLinearLookupMax) {
        auto* idx = static_cast<uint32_t*>(buffer().allocate(sizeof(uint32_t) * merged.size(), alignof(uint32_t)));
        for (uint32_t i = 0; i < merged.size(); ++i) idx[i] = i;
        std::sort(idx, idx + merged.size(), [&](uint32_t x, uint32_t y) { return entries[x].key < entries[y].key; });
        index = {idx, merged.size()};
    }
    auto* d = static_cast<Dictionary*>(buffer().allocate(sizeof(Dictionary), alignof(Dictionary)));
    new (d) Dictionary{std::span<const DictionaryEntry>(entries, merged.size()), index};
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
