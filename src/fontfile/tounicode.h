// ToUnicode CMaps: the bfchar and bfrange blocks that map character codes to
// UTF-16BE text. Ranges stay ranges: a stream of a million bfranges of 65,536
// codes each costs a million entries, never 6.5e10, and every test over the
// destinations (lookup, validity, reserved values) is computed per range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fontfile {

// Non-empty, even in length, and UTF-16BE without an unpaired surrogate.
bool valid_unicode_bytes(std::string_view bytes);

// What reading UTF-16 units from the left has met so far.
struct Utf16Scan {
    bool valid = true;         // no unpaired surrogate
    bool reserved = false;     // a unit 0x0000, 0xFEFF or 0xFFFE
    bool private_use = false;  // a character in a Private Use Area
    uint32_t high = 0;         // a high surrogate still waiting for its low half

    void feed(uint32_t unit);
    bool ends_valid() const { return valid && high == 0; }
};

// `bytes` plus `addend` as one big-endian number of the same length; the carry
// out of the first byte is dropped. Destinations may be longer than any
// integer type, so the sum is carried byte by byte.
void add_to_bytes(std::string& bytes, uint32_t addend);

// A parsed ToUnicode CMap with map semantics: a later bfchar or bfrange entry
// replaces an earlier one for every code both cover. Only the destinations
// that no later entry replaces take part in the reserved-value test.
// Destinations that are not valid UTF-16BE are kept: they fail only the codes
// they belong to, so one bad entry for a code no text shows costs nothing.
// A destination may be as long as the stream, and a range's codes differ only
// in the last units their offsets and carries reach, so each entry's units are
// read once and a code's answer never costs its destination's length.
class UnicodeCmap {
public:
    // None when the CMap is malformed: fewer than two tokens, a block entry
    // that is not a hexadecimal string, a source code that is empty or has an
    // odd number of digits, a range whose ends differ in length, run
    // backwards or span more than 65,536 codes, a range's destination array
    // that is unclosed or does not hold one string per code, or no entry at
    // all. An empty destination, or one with an odd number of digits, is
    // kept as a destination that holds no text.
    static std::optional<UnicodeCmap> parse(std::string_view text);

    // The destination of a code (its bytes as written, length and all: <41>
    // and <0041> are different codes); none when no entry covers it. It may
    // be any bytes, valid UTF-16BE or not. It copies the whole destination,
    // so only the tests and the fuzz target read it.
    std::optional<std::string> destination(std::string_view code) const;
    // Some entry covers the code and its destination is valid UTF-16BE.
    bool maps_validly(std::string_view code) const;
    // The code's destination, read as two-byte units (an odd last byte left
    // out), is UTF-16 text with a character in a Private Use Area. A
    // destination with an unpaired surrogate holds no text at all.
    bool maps_to_private_use(std::string_view code) const;

    // Some destination, read as two-byte units from its start (an odd last
    // byte left out), holds the unit 0x0000, 0xFEFF or 0xFFFE.
    bool has_reserved_value() const { return has_reserved_value_; }

    // The disjoint code ranges kept after later entries replaced earlier ones;
    // only the tests and the fuzz target count them.
    size_t piece_count() const { return pieces_.size(); }

private:
    // One entry's destination, as far as the offset of a code moves it. Adding
    // an offset below 65,536 changes the last unit; a carry out of it adds
    // one to the nearest earlier unit that is not 0xFFFF and zeroes those
    // between. So the units before the last, and those before that nearest
    // one, are scanned once. An odd last byte carries into the last unit.
    struct DestinationUnits {
        uint32_t units = 0;         // whole two-byte units
        bool odd = false;           // an odd last byte follows them
        uint8_t odd_byte = 0;
        uint32_t last_unit = 0;
        uint32_t carried_unit = 0;  // the nearest earlier unit not 0xFFFF, plus one; 0 when none
        bool zeroed = false;        // some 0xFFFF units lie between it and the last unit
        Utf16Scan before_last;
        Utf16Scan before_carried;

        static DestinationUnits of(std::string_view destination);
        // The units of the destination plus `offset`, scanned; none when it
        // has no whole unit.
        std::optional<Utf16Scan> scan(uint32_t offset) const;
        // Some destination plus an offset from `first` to `last` holds a
        // reserved unit.
        bool reserved_between(uint32_t first, uint32_t last) const;
    };

    // Code ranges of one source length, each with the entry it comes from.
    // Offsets point into `bytes_`.
    struct Piece {
        size_t low = 0;
        size_t high = 0;
        size_t entry_low = 0;    // the code whose destination is `destination`
        size_t destination = 0;
        size_t entry = 0;        // index of the entry's units in `units_`
        uint32_t source_length = 0;
        uint32_t destination_length = 0;
    };

    // The piece that covers a code, if any.
    const Piece* piece_of(std::string_view code) const;
    // A covered code's offset from its entry's first code.
    uint32_t offset_in(const Piece& piece, std::string_view code) const;
    // The units of a code's destination, scanned; none when no entry covers
    // the code or its destination has no whole unit.
    std::optional<Utf16Scan> scan(std::string_view code) const;

    std::string_view slice(size_t offset, size_t length) const {
        return std::string_view(bytes_).substr(offset, length);
    }

    std::string bytes_;  // every code and destination the pieces name
    std::vector<Piece> pieces_;  // by source length, then low code
    std::vector<DestinationUnits> units_;  // one per entry
    bool has_reserved_value_ = false;
};

}  // namespace tessora::fontfile
