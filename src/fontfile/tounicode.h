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

// `bytes` plus `addend` as one big-endian number of the same length; the carry
// out of the first byte is dropped. Destinations may be longer than any
// integer type, so the sum is carried byte by byte.
void add_to_bytes(std::string& bytes, uint32_t addend);

// A parsed ToUnicode CMap with map semantics: a later bfchar or bfrange entry
// replaces an earlier one for every code both cover. Only the destinations
// that no later entry replaces take part in the reserved-value test.
// Destinations that are not valid UTF-16BE are kept: they fail only the codes
// they belong to, so one bad entry for a code no text shows costs nothing.
class UnicodeCmap {
public:
    // None when the CMap is malformed: fewer than two tokens, a block entry
    // that is not a hexadecimal string, a range whose ends differ in length,
    // run backwards or span more than 65,536 codes, a range's destination
    // array that is unclosed or does not hold one string per code, or no
    // entry at all.
    static std::optional<UnicodeCmap> parse(std::string_view text);

    // The destination of a code (its bytes as written, length and all: <41>
    // and <0041> are different codes); none when no entry covers it. It may
    // be any bytes, valid UTF-16BE or not.
    std::optional<std::string> destination(std::string_view code) const;
    // Some entry covers the code and its destination is valid UTF-16BE.
    bool maps_validly(std::string_view code) const;

    // Some destination, read as two-byte units from its start (an odd last
    // byte left out), holds the unit 0x0000, 0xFEFF or 0xFFFE.
    bool has_reserved_value() const { return has_reserved_value_; }

    // The disjoint code ranges kept after later entries replaced earlier ones;
    // only the tests and the fuzz target count them.
    size_t piece_count() const { return pieces_.size(); }

private:
    // Code ranges of one source length, each with the entry it comes from.
    // Offsets point into `bytes_`.
    struct Piece {
        size_t low = 0;
        size_t high = 0;
        size_t entry_low = 0;    // the code whose destination is `destination`
        size_t destination = 0;
        uint32_t source_length = 0;
        uint32_t destination_length = 0;
        bool all_valid = false;  // every code's destination is valid UTF-16BE
    };

    // The piece that covers a code, if any.
    const Piece* piece_of(std::string_view code) const;
    // The destination of a code that `piece` covers.
    std::string destination_in(const Piece& piece, std::string_view code) const;

    std::string_view slice(size_t offset, size_t length) const {
        return std::string_view(bytes_).substr(offset, length);
    }

    std::string bytes_;  // every code and destination the pieces name
    std::vector<Piece> pieces_;  // by source length, then low code
    bool has_reserved_value_ = false;
};

}  // namespace tessora::fontfile
