// The PDF object model: compact, trivially copyable value handles whose
// containers live in an ObjectArena (usually the owning Document's). A loaded
// document is immutable, so handles may be copied freely and compared by value.
#pragma once

#include "base/byte_loads.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <string_view>
#include <vector>

namespace tessora {

// Identity of an indirect object. Ordered by number, then generation.
struct PdfObjectId {
    uint32_t object_number = 0;
    uint16_t generation = 0;

    constexpr uint64_t packed() const { return (uint64_t(object_number) << 16) | generation; }
    friend constexpr bool operator==(PdfObjectId, PdfObjectId) = default;
    friend constexpr auto operator<=>(PdfObjectId a, PdfObjectId b) { return a.packed() <=> b.packed(); }
};

}  // namespace tessora

template <>
struct std::hash<tessora::PdfObjectId> {
    size_t operator()(tessora::PdfObjectId id) const noexcept {
        uint64_t x = id.packed() * 0x9E3779B97F4A7C15ull;
        return size_t(x ^ (x >> 29));
    }
};

namespace tessora::pdf {

enum class Kind : uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Stream, Reference };

struct Object;
struct Array;
struct Dictionary;
struct Stream;

// One value in 16 bytes: the kind and a name's or string's length beside a
// union of 8 bytes. Names and strings view bytes owned by the document (the
// input buffer or its arena) or by another arena, containers point into the
// arena.
struct Object {
    // The longest name or string an object can hold; the object parser
    // refuses longer ones, so no length is ever cut.
    static constexpr size_t kMaxBytes = UINT32_MAX;

    Kind kind = Kind::Null;
    uint32_t length_ = 0;  // of the bytes of a name or string
    union {
        bool boolean;
        int64_t integer;
        float real;
        PdfObjectId reference;
        const char* data_;  // Name (after #xx decoding) and String (after escapes)
        const Array* array;
        const Dictionary* dictionary;
        const Stream* stream;
    };

    constexpr Object() : integer(0) {}

    static constexpr Object null() { return Object{}; }
    static constexpr Object make_bool(bool v) { Object o; o.kind = Kind::Boolean; o.boolean = v; return o; }
    static constexpr Object make_integer(int64_t v) { Object o; o.kind = Kind::Integer; o.integer = v; return o; }
    static constexpr Object make_real(float v) { Object o; o.kind = Kind::Real; o.real = v; return o; }
    static constexpr Object make_reference(PdfObjectId id) { Object o; o.kind = Kind::Reference; o.reference = id; return o; }
    // The views must stay valid as long as the object is used (an arena or
    // the input buffer), and hold at most kMaxBytes: a longer one throws
    // std::length_error rather than be cut.
    static Object make_name(std::string_view v) { return with_bytes(Kind::Name, v); }
    static Object make_string(std::string_view v) { return with_bytes(Kind::String, v); }
    static Object make_array(const Array* a) { Object o; o.kind = Kind::Array; o.array = a; return o; }
    static Object make_dictionary(const Dictionary* d) { Object o; o.kind = Kind::Dictionary; o.dictionary = d; return o; }
    static Object make_stream(const Stream* s) { Object o; o.kind = Kind::Stream; o.stream = s; return o; }

    bool is_null() const { return kind == Kind::Null; }
    bool is_bool() const { return kind == Kind::Boolean; }
    bool is_integer() const { return kind == Kind::Integer; }
    bool is_real() const { return kind == Kind::Real; }
    bool is_number() const { return kind == Kind::Integer || kind == Kind::Real; }
    bool is_name() const { return kind == Kind::Name; }
    bool is_string() const { return kind == Kind::String; }
    bool is_array() const { return kind == Kind::Array; }
    bool is_dictionary() const { return kind == Kind::Dictionary; }
    bool is_stream() const { return kind == Kind::Stream; }
    bool is_reference() const { return kind == Kind::Reference; }

    bool is_name(std::string_view n) const { return kind == Kind::Name && bytes() == n; }

    // The bytes of a name (after #xx decoding) or of a string (after escapes).
    std::string_view bytes() const { return {data_, length_}; }

    // The dictionary of a dictionary or of a stream; nullptr otherwise.
    const Dictionary* as_dictionary() const;
    double number_value() const { return kind == Kind::Integer ? double(integer) : double(real); }

private:
    static Object with_bytes(Kind kind, std::string_view v) {
        if (v.size() > kMaxBytes) throw std::length_error("a PDF name or string longer than 4294967295 bytes");
        Object o;
        o.kind = kind;
        o.length_ = uint32_t(v.size());
        o.data_ = v.data();
        return o;
    }
};

static_assert(sizeof(Object) == 16);

// Same kind and value; an integer never equals a real; references compare by
// id; containers compare element-wise (streams by dictionary and data).
bool operator==(const Object& a, const Object& b);

struct Array {
    std::span<const Object> items;

    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const Object& operator[](size_t i) const { return items[i]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
};

// One entry as a dictionary is built from it: the builders intern the key.
struct DictionaryEntry {
    std::string_view key;  // name bytes without the slash
    Object value;
};

// A name's length and first seven bytes in one word: equal words mean equal
// names up to seven bytes long (most dictionary keys), and longer names
// compare their bytes only when the words agree.
constexpr uint64_t name_tag(std::string_view name) {
    const size_t size = name.size();
    const uint64_t length = uint64_t(size < 255 ? size : 255) << 56;
    if (std::is_constant_evaluated()) {
        uint64_t tag = length;
        for (size_t i = 0; i < size && i < 7; ++i) tag |= uint64_t(uint8_t(name[i])) << (8 * i);
        return tag;
    }
    // A few loads instead of a loop per byte (most keys are looked up by a
    // length known only at run time).
    const uint64_t head = size >= 8 ? load_little_endian(name.data(), 8) & 0x00FFFFFFFFFFFFFFull
                                    : load_little_endian(name.data(), size);
    return length | head;
}
constexpr size_t kNameTagBytes = 7;

// The dictionary keys of one arena, each kept once (names are few and repeat
// a lot), so that a dictionary entry holds a 32-bit index instead of a view.
// A key's bytes must live as long as the table (the arena's input or storage).
class NameTable {
public:
    std::string_view operator[](uint32_t index) const { return names_[index]; }
    uint64_t tag(uint32_t index) const { return tags_[index]; }
    size_t size() const { return names_.size(); }
    // The index of `name`, added when it is new. Inline for the names met
    // last, which most keys are: the parser interns every key it reads.
    uint32_t intern(std::string_view name) {
        const uint64_t tag = name_tag(name);
        const uint32_t recent = recent_[recent_slot(tag)];
        if (recent != 0 && holds(recent - 1, name, tag)) return recent - 1;
        return intern_anew(name, tag);
    }
    // Whether `keys`, indexes into this table, hold one of them twice.
    // Inline: every dictionary the parser builds asks.
    bool repeats(std::span<const uint32_t> keys) {
        if (++mark_ == 0 || marks_.size() < names_.size()) [[unlikely]]
            renew_marks();
        uint32_t* const marks = marks_.data();
        for (const uint32_t key : keys) {
            if (marks[key] == mark_) return true;
            marks[key] = mark_;
        }
        return false;
    }
    size_t held_bytes() const {
        return names_.capacity() * sizeof(std::string_view) + tags_.capacity() * sizeof(uint64_t) +
               slots_.capacity() * sizeof(uint32_t) + sizeof(recent_) + marks_.capacity() * sizeof(uint32_t);
    }

private:
    static size_t recent_slot(uint64_t tag) { return size_t((tag * 0x9E3779B97F4A7C15ull) >> 56); }
    uint32_t intern_anew(std::string_view name, uint64_t tag);
    // Room for a mark per name, and a fresh mark (the marks cleared when they wrap).
    void renew_marks();
    void grow();
    bool holds(uint32_t index, std::string_view name, uint64_t tag) const {
        return tags_[index] == tag && (name.size() <= kNameTagBytes || names_[index] == name);
    }

    std::vector<std::string_view> names_;
    std::vector<uint64_t> tags_;  // name_tag of each name
    std::vector<uint32_t> slots_;  // open addressing over names_: index + 1, 0 when free
    // The last name met at each of a few positions chosen by its tag: keys
    // repeat so much that most are found here without the keyed hash. A tag
    // is easy to aim at, but a clash only sends the name on to the table.
    std::array<uint32_t, 256> recent_{};  // index + 1, 0 when empty
    // repeats(): per name the number of the call that saw it last, so that a
    // call tells a repeat with one look per key instead of comparing the keys
    // pairwise.
    std::vector<uint32_t> marks_;
    uint32_t mark_ = 0;
};

// Keys unique, in file order (a repeated key kept its first position and took
// the last value when the dictionary was built). The keys are indexes into the
// name table of the arena that built the dictionary; large dictionaries carry,
// after the keys, the positions sorted by key bytes, so lookups stay logarithmic.
struct Dictionary {
    // Dictionaries up to this size are searched linearly; larger ones carry the sorted positions.
    static constexpr size_t kLinearLookupMax = 12;

    // An entry as read: its key's bytes and its value as stored.
    struct Entry {
        std::string_view key;
        const Object& value;
    };

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;
        using pointer = void;

        Iterator() = default;
        Iterator(const Dictionary* d, size_t i) : d_(d), i_(i) {}
        Entry operator*() const { return d_->entry(i_); }
        struct Arrow {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };
        Arrow operator->() const { return {**this}; }
        Iterator& operator++() { ++i_; return *this; }
        Iterator operator++(int) { Iterator before = *this; ++i_; return before; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }

    private:
        const Dictionary* d_ = nullptr;
        size_t i_ = 0;
    };

    const NameTable* names = nullptr;
    const Object* values = nullptr;
    const uint32_t* keys = nullptr;  // count name indexes, then count sorted positions when indexed
    uint32_t count = 0;
    bool indexed = false;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, count}; }
    std::string_view key(size_t i) const { return (*names)[keys[i]]; }
    const Object& value(size_t i) const { return values[i]; }
    Entry entry(size_t i) const { return {key(i), values[i]}; }
    // The value stored under key, as stored (not resolved); nullptr when absent.
    // Inline so that the tag of a literal key is computed while compiling.
    const Object* find(std::string_view key) const { return find(key, name_tag(key)); }
    const Object* find(std::string_view key, uint64_t tag) const;
};

struct Stream {
    const Dictionary* dictionary = nullptr;
    std::string_view data;       // stored bytes (decrypted when the document was decrypted)
    int64_t data_position = -1;  // position of the data in the document's source, -1 when unknown
};

inline const Dictionary* Object::as_dictionary() const {
    if (kind == Kind::Dictionary) return dictionary;
    if (kind == Kind::Stream) return stream->dictionary;
    return nullptr;
}

}  // namespace tessora::pdf
