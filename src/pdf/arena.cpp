#include "pdf/arena.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tessora::pdf {

namespace {
// Dictionaries up to this size are searched linearly; larger ones get an index.
constexpr size_t kLinearLookupMax = 12;
}  // namespace

ObjectArena::ObjectArena() : buffer_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
ObjectArena::ObjectArena(ObjectArena&&) noexcept = default;
ObjectArena& ObjectArena::operator=(ObjectArena&&) noexcept = default;
ObjectArena::~ObjectArena() = default;

std::string_view ObjectArena::store_bytes(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* p = static_cast<char*>(buffer_->allocate(bytes.size(), 1));
    std::memcpy(p, bytes.data(), bytes.size());
    return {p, bytes.size()};
}

Object ObjectArena::array(std::span<const Object> items) {
    Object* p = items.empty() ? nullptr : static_cast<Object*>(buffer_->allocate(sizeof(Object) * items.size(), alignof(Object)));
    std::uninitialized_copy(items.begin(), items.end(), p);
    auto* a = static_cast<Array*>(buffer_->allocate(sizeof(Array), alignof(Array)));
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
        : static_cast<DictionaryEntry*>(buffer_->allocate(sizeof(DictionaryEntry) * merged.size(), alignof(DictionaryEntry)));
    std::uninitialized_copy(merged.begin(), merged.end(), entries);
    std::span<const uint32_t> index;
    if (merged.size() > kLinearLookupMax) {
        auto* idx = static_cast<uint32_t*>(buffer_->allocate(sizeof(uint32_t) * merged.size(), alignof(uint32_t)));
        for (uint32_t i = 0; i < merged.size(); ++i) idx[i] = i;
        std::sort(idx, idx + merged.size(), [&](uint32_t x, uint32_t y) { return entries[x].key < entries[y].key; });
        index = {idx, merged.size()};
    }
    auto* d = static_cast<Dictionary*>(buffer_->allocate(sizeof(Dictionary), alignof(Dictionary)));
    new (d) Dictionary{std::span<const DictionaryEntry>(entries, merged.size()), index};
    return d;
}

Object ObjectArena::stream(const Dictionary* dict, std::string_view data, int64_t data_position) {
    auto* s = static_cast<Stream*>(buffer_->allocate(sizeof(Stream), alignof(Stream)));
    new (s) Stream{dict, data, data_position};
    return Object::make_stream(s);
}

void ObjectArena::adopt(ObjectArena&& other) {
    if (&other == this) return;
    if (other.buffer_) adopted_.push_back(std::move(other.buffer_));
    for (auto& b : other.adopted_) adopted_.push_back(std::move(b));
    other.adopted_.clear();
    other.buffer_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
}

}  // namespace tessora::pdf
