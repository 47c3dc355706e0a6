#include "pdf/byte_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace tessora::pdf {

namespace {

size_t whole_pages(size_t size) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

// Decoding runs on the worker pool: the kept mapping is shared.
struct KeptMapping {
    std::mutex mutex;
    char* bytes = nullptr;
    size_t length = 0;
};

KeptMapping& kept_mapping() {
    // Never destroyed: threads the embedding program leaves running may
    // release buffers during exit.
    static KeptMapping* kept = new KeptMapping;
    return *kept;
}

// Keeps `bytes` when no mapping is kept and it is small enough; false when
// the caller must return it.
bool keep_mapping(char* bytes, size_t length) {
    if (length > kKeptMappingMax) return false;
    KeptMapping& kept = kept_mapping();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (kept.bytes) return false;
    kept.bytes = bytes;
    kept.length = length;
    return true;
}

// The kept mapping, no longer kept: none when there was none.
std::pair<char*, size_t> unkeep_mapping() {
    KeptMapping& kept = kept_mapping();
    std::lock_guard<std::mutex> lock(kept.mutex);
    return {std::exchange(kept.bytes, nullptr), kept.length};
}

}  // namespace

char* take_kept_mapping(size_t length) {
    const auto [bytes, old_length] = unkeep_mapping();
    if (!bytes) return nullptr;
    void* moved = mremap(bytes, old_length, length, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) return static_cast<char*>(moved);
    munmap(bytes, old_length);
    return nullptr;
}

void drop_kept_mapping() {
    const auto [bytes, length] = unkeep_mapping();
    if (bytes) munmap(bytes, length);
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = other.bytes_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        mapped_ = other.mapped_;
        other.forget();
    }
    return *this;
}

ByteBuffer ByteBuffer::copy_of(std::string_view bytes) {
    ByteBuffer copy;
    copy.append(bytes);
    return copy;
}

ByteBuffer ByteBuffer::adopt_allocated(char* bytes, size_t size, size_t capacity) {
    return ByteBuffer(bytes, size, capacity, false);
}

ByteBuffer ByteBuffer::adopt_mapped(char* bytes, size_t size, size_t length) {
    ByteBuffer adopted(bytes, size, length, true);
    adopted.shrink_to_fit();
    return adopted;
}

void ByteBuffer::release() {
    if (!bytes_) return;
    if (!mapped_) {
        std::free(bytes_);
    } else if (!keep_mapping(bytes_, capacity_)) {
        munmap(bytes_, capacity_);
    }
}

void ByteBuffer::reallocate(size_t capacity) {
    char* moved;
    if (mapped_) {
        moved = static_cast<char*>(std::malloc(capacity));
        if (moved && size_) std::memcpy(moved, bytes_, std::min(size_, capacity));
        if (moved) release();
    } else {
        moved = static_cast<char*>(std::realloc(bytes_, capacity));
    }
    // Running out of memory fails as a std::string's growth does.
    if (!moved) throw std::bad_alloc();
    bytes_ = moved;
    capacity_ = capacity;
    mapped_ = false;
}

char* ByteBuffer::extend(size_t count) {
    if (count > capacity_ - size_) {
        if (count > SIZE_MAX / 2 - size_) throw std::bad_alloc();
        reallocate(std::max(size_ + count, 2 * capacity_));
    }
    char* added = bytes_ + size_;
    size_ += count;
    return added;
}

void ByteBuffer::append(std::string_view bytes) {
    if (bytes.empty()) return;
    std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
}

void ByteBuffer::append(size_t count, char byte) {
    if (count == 0) return;
    std::memset(extend(count), byte, count);
}

void ByteBuffer::reserve(size_t capacity) {
    if (capacity > capacity_) reallocate(capacity);
}

void ByteBuffer::shrink_to_fit() {
    if (size_ == 0) {
        release();
        forget();
        return;
    }
    if (mapped_) {
        // Pages are the mapping's unit: the tail past the last written page goes.
        const size_t kept = whole_pages(size_);
        if (kept < capacity_) {
            munmap(bytes_ + kept, capacity_ - kept);
            capacity_ = kept;
        }
        return;
    }
    if (capacity_ > size_) reallocate(size_);
}

}  // namespace tessora::pdf
