#include "pdf/arena.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tessora::pdf {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// A huge page's worth of room at a huge page's boundary, which the system
// may back with one page where it gives transparent huge pages on request:
// filling it then costs one page fault instead of 512. None where it cannot
// be mapped.
std::byte* map_huge_page() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    void* at = mmap(nullptr, kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    if (reinterpret_cast<uintptr_t>(at) % kHugePage != 0) {
        // Twice the room, and the boundary inside it kept.
        munmap(at, kHugePage);
        at = mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return nullptr;
        const auto start = reinterpret_cast<uintptr_t>(at);
        const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
        if (aligned > start) munmap(at, aligned - start);
        if (start + 2 * kHugePage > aligned + kHugePage)
            munmap(reinterpret_cast<void*>(aligned + kHugePage), start + 2 * kHugePage - aligned - kHugePage);
        at = reinterpret_cast<void*>(aligned);
    }
    // Advice only: without it the pages are ordinary ones.
    (void)madvise(at, kHugePage, MADV_HUGEPAGE);
    return static_cast<std::byte*>(at);
#else
    return nullptr;
#endif
}

void unmap_huge_page(std::byte* bytes) {
#if defined(__linux__)
    munmap(bytes, kHugePage);
#else
    (void)bytes;
#endif
}

}  // namespace

// Bump allocation from blocks that grow to a fixed size, so that what the
// arena holds stays close to what its objects use (blocks that kept doubling
// would leave up to half of the last one empty), and its bytes are counted.
// A region that holds a few huge pages' worth (a large document's objects)
// goes on in blocks of one huge page each, mapped on their own.
struct ObjectArena::Region {
    static constexpr size_t kFirstBlock = 4096;
    static constexpr size_t kLargestBlock = 65536;
    // Requests this large get a block of their own, leaving the current one in use.
    static constexpr size_t kOwnBlock = kLargestBlock / 4;
    // Held bytes from which blocks are huge pages: the room a huge block
    // may leave unused stays small beside what the region holds, and the
    // arenas of small documents and of content never take one.
    static constexpr size_t kHugeBlocksFrom = 2 * kHugePage;

    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region() {
        for (std::byte* block : huge_blocks) unmap_huge_page(block);
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::vector<std::byte*> huge_blocks;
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

    // Inline in the builders below, with the alignment known while
    // compiling: a document stores a few hundred thousand objects, nearly
    // all of them in the current block.
    template <size_t Alignment>
    void* take(size_t size) {
        if (size < kOwnBlock) {
            if (std::byte* p = fit(size, Alignment)) {
                next = p + size;
                return p;
            }
        }
        return take_anew(size, Alignment);
    }

private:
    // A request the current block cannot hold.
    [[gnu::noinline]] void* take_anew(size_t size, size_t alignment) {
        if (size >= kOwnBlock) {
            // operator new[] aligns to the largest fundamental alignment, which every object here needs at most.
            return new_block(size);
        }
        // Room for its entry first, so that a mapped block is never lost.
        if (bytes >= kHugeBlocksFrom) huge_blocks.reserve(huge_blocks.size() + 1);
        std::byte* huge = bytes >= kHugeBlocksFrom ? map_huge_page() : nullptr;
        if (huge) {
            huge_blocks.push_back(huge);
            bytes += kHugePage;
            next = huge;
            end = huge + kHugePage;
        } else {
            const size_t block = std::max(next_block, size + alignment);
            next = new_block(block);
            end = next + block;
        }
        next_block = std::min(next_block * 2, kLargestBlock);
        std::byte* p = fit(size, alignment);
        next = p + size;
        return p;
    }

    std::byte* fit(size_t size, size_t alignment) const {
        if (!next) return nullptr;
        const auto address = reinterpret_cast<uintptr_t>(next);
        std::byte* aligned = next + ((alignment - address % alignment) % alignment);
        return aligned <= end && size_t(end - aligned) >= size ? aligned : nullptr;
    }
};

ObjectArena::ObjectArena() : region_(std::make_unique<Region>()), names_(&region_->names) {}
ObjectArena::ObjectArena(ObjectArena&&) noexcept = default;
ObjectArena& ObjectArena::operator=(ObjectArena&&) noexcept = default;
ObjectArena::~ObjectArena() = default;

size_t ObjectArena::held_bytes() const {
    size_t total = region_ ? region_->bytes + region_->names.held_bytes() : 0;
    for (const auto& r : adopted_) total += r->bytes + r->names.held_bytes();
    return total;
}

std::string_view ObjectArena::store_bytes(std::string_view bytes) {
    if (bytes.empty()) return {};
    char* p = static_cast<char*>(region_->take<1>(bytes.size()));
    std::memcpy(p, bytes.data(), bytes.size());
    return {p, bytes.size()};
}

// A container and its items in one piece of room: one allocation instead of two.
static_assert(sizeof(Array) % alignof(Object) == 0 && alignof(Array) >= alignof(Object));
static_assert(sizeof(Dictionary) % alignof(Object) == 0 && alignof(Dictionary) >= alignof(Object));
static_assert(sizeof(Dictionary) % alignof(uint32_t) == 0);

Object ObjectArena::array(std::span<const Object> items) {
    auto* room = static_cast<std::byte*>(region_->take<alignof(Array)>(sizeof(Array) + sizeof(Object) * items.size()));
    Object* p = items.empty() ? nullptr : reinterpret_cast<Object*>(room + sizeof(Array));
    std::uninitialized_copy(items.begin(), items.end(), p);
    auto* a = new (room) Array{std::span<const Object>(p, items.size())};
    if (!items.empty() && items[0].is_name("DeviceN")) [[unlikely]]
        holds_devicen_arrays_ = true;
    return Object::make_array(a);
}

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

inline const Dictionary* ObjectArena::build_dictionary(std::span<const uint32_t> merged_keys, std::span<const Object> merged_values) {
    const size_t count = merged_keys.size();
    const bool indexed = count > Dictionary::kLinearLookupMax;
    // The dictionary, its keys (and their sorted positions), then its values:
    // a lookup reads the keys right after the dictionary, most often in the
    // same cache line, and only then the value it finds.
    const size_t keys_size = sizeof(uint32_t) * count * (indexed ? 2 : 1);
    const size_t values_at = sizeof(Dictionary) + (keys_size + alignof(Object) - 1) / alignof(Object) * alignof(Object);
    auto* room = static_cast<std::byte*>(region_->take<alignof(Dictionary)>(values_at + sizeof(Object) * count));
    uint32_t* keys = count == 0 ? nullptr : reinterpret_cast<uint32_t*>(room + sizeof(Dictionary));
    Object* values = count == 0 ? nullptr : reinterpret_cast<Object*>(room + values_at);
    std::uninitialized_copy(merged_values.begin(), merged_values.end(), values);
    std::copy(merged_keys.begin(), merged_keys.end(), keys);
    auto* d = new (room) Dictionary{names_, values, keys, uint32_t(count), indexed};
    if (indexed) {
        // The positions sorted by key bytes follow the keys.
        uint32_t* sorted = keys + count;
        for (uint32_t i = 0; i < count; ++i) sorted[i] = i;
        std::sort(sorted, sorted + count, [d](uint32_t x, uint32_t y) { return d->key(x) < d->key(y); });
    }
    return d;
}

const Dictionary* ObjectArena::make_dictionary(std::span<const uint32_t> keys, std::span<const Object> values) {
    // Most dictionaries are small and repeat no key: kept as given.
    if (keys.size() > Dictionary::kLinearLookupMax || names_->repeats(keys)) return make_merged_dictionary(keys, values);
    return build_dictionary(keys, values);
}

const Dictionary* ObjectArena::make_merged_dictionary(std::span<const uint32_t> input_keys,
                                                      std::span<const Object> input_values) {
    // Merged (first position, last value) outside the arena, so that it keeps
    // only the merged entries however often a key repeats.
    std::vector<uint32_t> keys;
    std::vector<Object> values;
    std::unordered_map<uint32_t, size_t> position;
    position.reserve(input_keys.size());
    for (size_t i = 0; i < input_keys.size(); ++i) {
        auto [it, inserted] = position.emplace(input_keys[i], keys.size());
        if (inserted) {
            keys.push_back(input_keys[i]);
            values.push_back(input_values[i]);
        } else {
            values[it->second] = input_values[i];
        }
    }
    return build_dictionary(keys, values);
}

Object ObjectArena::stream(const Dictionary* dict, std::string_view data, int64_t data_position) {
    auto* s = static_cast<Stream*>(region_->take<alignof(Stream)>(sizeof(Stream)));
    new (s) Stream{dict, data, data_position};
    return Object::make_stream(s);
}

void ObjectArena::adopt(ObjectArena&& other) {
    if (&other == this) return;
    if (other.region_) adopted_.push_back(std::move(other.region_));
    for (auto& r : other.adopted_) adopted_.push_back(std::move(r));
    other.adopted_.clear();
    other.region_ = std::make_unique<Region>();
    other.names_ = &other.region_->names;
    holds_devicen_arrays_ = holds_devicen_arrays_ || other.holds_devicen_arrays_;
    other.holds_devicen_arrays_ = false;
}

}  // namespace tessora::pdf
