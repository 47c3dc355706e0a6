#include "pdf/arena.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tessora::pdf {

namespace {
// Dictionaries up to this size are searched linearly; larger ones get an index.
constexpr size_t kLinearLookupMax = 12;
}  // namespace

// A monotonic buffer over an upstream that counts the heap bytes it hands out,
// so benchmarks can tell what the objects of a document cost.
struct ObjectArena::Region {
    class CountingUpstream final : public std::pmr::memory_resource {
    public:
        size_t bytes = 0;

    private:
        void* do_allocate(size_t size, size_t alignment) override {
            void* p = std::pmr::new_delete_resource()->allocate(size, alignment);
            bytes += size;
            return p;
        }
        void do_deallocate(void* p, size_t size, size_t alignment) override {
            std::pmr::new_delete_resource()->deallocate(p, size, alignment);
            bytes -= size;
        }
        bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    };

    CountingUpstream upstream;
    std::pmr::monotonic_buffer_resource buffer{&upstream};
};

ObjectArena::ObjectArena() : region_(std::make_unique<Region>()) {}
ObjectArena::ObjectArena(ObjectArena&&) noexcept = default;
ObjectArena& ObjectArena::operator=(ObjectArena&&) noexcept = default;
ObjectArena::~ObjectArena() = default;

std::pmr::memory_resource& ObjectArena::buffer() { return region_->buffer; }

size_t ObjectArena::held_bytes() const {
    size_t total = region_ ? region_->upstream.bytes : 0;
    for (const auto& r : adopted_) total += r->upstream.bytes;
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
