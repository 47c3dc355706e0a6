// Decoded bytes that a decoder writes in place and hands over without a copy.
// A std::string can neither adopt the room an inflater wrote into nor grow
// without zero-filling first, and either costs as much as copying the bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace tessora::pdf {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { release(); }
    ByteBuffer(ByteBuffer&& other) noexcept
        : bytes_(other.bytes_), size_(other.size_), capacity_(other.capacity_), mapped_(other.mapped_) {
        other.forget();
    }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    static ByteBuffer copy_of(std::string_view bytes);
    // Takes over `capacity` bytes from malloc, the first `size` of them written.
    static ByteBuffer adopt_allocated(char* bytes, size_t size, size_t capacity);
    // Takes over an anonymous mapping of `length` bytes, the first `size` of
    // them written; the pages past them are returned at once.
    static ByteBuffer adopt_mapped(char* bytes, size_t size, size_t length);

    const char* data() const { return bytes_; }
    char* data() { return bytes_; }
    size_t size() const { return size_; }
    // The room held: the bytes, or for a mapping the whole pages they fill.
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_, size_}; }
    explicit operator std::string_view() const { return view(); }
    char operator[](size_t index) const { return bytes_[index]; }

    // For decoders that write piece by piece: `count` more bytes at the end,
    // left for the caller to write, growing the room by doubling.
    char* extend(size_t count);
    void append(std::string_view bytes);
    void append(size_t count, char byte);
    void push_back(char byte) { *extend(1) = byte; }
    void reserve(size_t capacity);
    // Drops the bytes past `size` (never grows).
    void truncate(size_t size) {
        if (size < size_) size_ = size;
    }
    // Gives back the room past the bytes: decoded streams are kept while a
    // document is read, and glibc shrinks a block in place.
    void shrink_to_fit();

    friend bool operator==(const ByteBuffer& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const ByteBuffer& a, const ByteBuffer& b) { return a.view() == b.view(); }

private:
    ByteBuffer(char* bytes, size_t size, size_t capacity, bool mapped)
        : bytes_(bytes), size_(size), capacity_(capacity), mapped_(mapped) {}
    void release();
    void forget() {
        bytes_ = nullptr;
        size_ = capacity_ = 0;
        mapped_ = false;
    }
    void reallocate(size_t capacity);

    char* bytes_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    // Held as an anonymous mapping (a large inflated stream), not from malloc.
    bool mapped_ = false;
};

// A released mapping is kept for the next large stream to be decoded into:
// one, of at most kKeptMappingMax bytes. Its pages stay resident, where a
// fresh mapping would fault each one in again, and the large content streams
// of a document are decoded and released one after another as it runs.
inline constexpr size_t kKeptMappingMax = size_t(16) << 20;
// An anonymous mapping of `length` bytes made from the kept one, whose first
// pages may hold old bytes; none when none is kept or it cannot be resized.
char* take_kept_mapping(size_t length);
// Returns the kept mapping to the system: a validation that ends leaves no
// memory behind.
void drop_kept_mapping();
// Drops the kept mapping as it goes out of scope: declared first in a
// validation, it goes after everything the validation decoded.
struct KeptMappingDropper {
    KeptMappingDropper() = default;
    KeptMappingDropper(const KeptMappingDropper&) = delete;
    KeptMappingDropper& operator=(const KeptMappingDropper&) = delete;
    ~KeptMappingDropper() { drop_kept_mapping(); }
};

}  // namespace tessora::pdf
