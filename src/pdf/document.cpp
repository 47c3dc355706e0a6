#include "pdf/document.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace tessora::pdf {

namespace {
// Dictionaries up to this size are searched linearly; larger ones get an index.
constexpr size_t kLinearLookupMax = 12;
}  // namespace

Document::Document() : arena_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::string_view Document::store_bytes(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* p = static_cast<char*>(arena_->allocate(bytes.size(), 1));
    std::memcpy(p, bytes.data(), bytes.size());
    return {p, bytes.size()};
}

Object Document::array(std::span<const Object> items) {
    Object* p = items.empty() ? nullptr : static_cast<Object*>(arena_->allocate(sizeof(Object) * items.size(), alignof(Object)));
    std::uninitialized_copy(items.begin(), items.end(), p);
    auto* a = static_cast<Array*>(arena_->allocate(sizeof(Array), alignof(Array)));
    new (a) Array{std::span<const Object>(p, items.size())};
    return Object::make_array(a);
}

const Dictionary* Document::make_dictionary(std::span<const DictionaryEntry> input) {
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
        : static_cast<DictionaryEntry*>(arena_->allocate(sizeof(DictionaryEntry) * merged.size(), alignof(DictionaryEntry)));
    std::uninitialized_copy(merged.begin(), merged.end(), entries);
    std::span<const uint32_t> index;
    if (merged.size() > kLinearLookupMax) {
        auto* idx = static_cast<uint32_t*>(arena_->allocate(sizeof(uint32_t) * merged.size(), alignof(uint32_t)));
        for (uint32_t i = 0; i < merged.size(); ++i) idx[i] = i;
        std::sort(idx, idx + merged.size(), [&](uint32_t x, uint32_t y) { return entries[x].key < entries[y].key; });
        index = {idx, merged.size()};
    }
    auto* d = static_cast<Dictionary*>(arena_->allocate(sizeof(Dictionary), alignof(Dictionary)));
    new (d) Dictionary{std::span<const DictionaryEntry>(entries, merged.size()), index};
    return d;
}

Object Document::stream(const Dictionary* dict, std::string_view data, int64_t data_position) {
    auto* s = static_cast<Stream*>(arena_->allocate(sizeof(Stream), alignof(Stream)));
    new (s) Stream{dict, data, data_position};
    return Object::make_stream(s);
}

void Document::set_object(PdfObjectId id, Object object) {
    table_.push_back({id, object});
    table_sorted_ = false;
}

void Document::remove_object(PdfObjectId id) {
    finish_table();
    auto it = std::lower_bound(table_.begin(), table_.end(), id, [](const TableEntry& e, PdfObjectId k) { return e.id < k; });
    if (it != table_.end() && it->id == id) table_.erase(it);
}

void Document::finish_table() {
    if (table_sorted_) return;
    // Stable so that, among repeats of one id, the last one set wins.
    std::stable_sort(table_.begin(), table_.end(), [](const TableEntry& a, const TableEntry& b) { return a.id < b.id; });
    std::vector<TableEntry> unique;
    unique.reserve(table_.size());
    for (const auto& e : table_) {
        if (!unique.empty() && unique.back().id == e.id) unique.back() = e;
        else unique.push_back(e);
    }
    table_ = std::move(unique);
    table_sorted_ = true;
}

const Object* Document::find(PdfObjectId id) const {
    // Lookups on an unsorted table are a programming error; tolerate them with a scan.
    if (!table_sorted_) {
        const Object* found = nullptr;
        for (const auto& e : table_)
            if (e.id == id) found = &e.object;
        return found;
    }
    auto it = std::lower_bound(table_.begin(), table_.end(), id, [](const TableEntry& e, PdfObjectId k) { return e.id < k; });
    if (it != table_.end() && it->id == id) return &it->object;
    return nullptr;
}

void Document::set_xref_entries(std::vector<std::pair<uint32_t, XrefEntry>> entries, bool is_stream) {
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    xref_ = std::move(entries);
    xref_is_stream_ = is_stream;
}

const XrefEntry* Document::xref_entry(uint32_t number) const {
    auto it = std::lower_bound(xref_.begin(), xref_.end(), number, [](const auto& e, uint32_t k) { return e.first < k; });
    if (it != xref_.end() && it->first == number) return &it->second;
    return nullptr;
}

}  // namespace tessora::pdf
