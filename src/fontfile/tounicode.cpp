/*
 * Parses ToUnicode bfchar and bfrange blocks into entries whose codes and destinations are kept as
 * offsets into one byte store. It then cuts the entries into disjoint pieces, so that each code
 * belongs to the latest entry covering it. A lookup binary-searches the pieces, which are sorted
 * by code length and then by low code. It forms the code's destination as its entry's destination
 * plus the code's offset from the entry's first code. Each entry's DestinationUnits holds scan
 * states computed once, so each per-code or per-piece test reads only the last unit and a possible
 * carry.
 */
#include "fontfile/tounicode.h"

#include "fontfile/cmap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>

namespace tessora::fontfile {

namespace {

// A range's high minus low may be at most this, so it spans at most 65,536 codes and every offset
// inside it fits 16 bits.
constexpr uint32_t kMaxRangeSpan = 0xFFFF;

bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_reserved_unit(uint32_t unit) { return unit == 0x0000 || unit == 0xFEFF || unit == 0xFFFE; }

uint32_t unit_at(std::string_view bytes, size_t index) {
    return uint32_t(uint8_t(bytes[2 * index])) << 8 | uint8_t(bytes[2 * index + 1]);
}

// A count before a bfchar or bfrange keyword: decimal digits with an optional
// leading "+", within 32 bits.
std::optional<uint32_t> block_count(std::string_view token) {
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
        // Checked after each digit, so the value before a multiplication never exceeds 32 bits and
        // the 64-bit arithmetic cannot wrap; a lone "+" is left empty and gives none above.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(value);
}

// `high` - `low` of two big-endian numbers of one length, when `low` <= `high`
// and the difference fits 32 bits.
std::optional<uint32_t> difference(std::string_view high, std::string_view low) {
    // Byte by byte from the end: whatever lies above the lowest four bytes
    // must come out zero for the difference to fit 32 bits.
    uint64_t value = 0;
    int borrow = 0;
    for (size_t i = high.size(), place = 0; i-- > 0; ++place) {
        // Subtraction with borrow from the last byte: high <01 00> minus low <00 FF> gives digit 1
        // with a borrow, then 1 - 0 - 1 = 0, so the result is 1. Both views must have one length,
        // which parse checks and piece_of ensures for lookups.
        int digit = int(uint8_t(high[i])) - int(uint8_t(low[i])) - borrow;
        borrow = digit < 0 ? 1 : 0;
        digit += 256 * borrow;
        if (place < 4) value |= uint64_t(digit) << (8 * place);
        else if (digit != 0) return std::nullopt;
    }
    // A borrow left over means low was above high, as in a backwards range.
    if (borrow) return std::nullopt;
    return uint32_t(value);
}

bool is_private_use(uint32_t character) {
    return (character >= 0xE000 && character <= 0xF8FF) || (character >= 0xF0000 && character <= 0xFFFFD) ||
           (character >= 0x100000 && character <= 0x10FFFD);
}

// Some value from `low` to `high` is a reserved unit.
bool holds_reserved_unit(uint32_t low, uint32_t high) {
    return low == 0 || (low <= 0xFEFF && 0xFEFF <= high) || (low <= 0xFFFE && 0xFFFE <= high);
}

// A destination token: an empty one, or one with a digit left without its
// pair, is kept as a destination holding no text.
std::optional<std::string> destination_bytes(std::string_view token) {
    auto read = read_cmap_hex_string(token);
    // Only a token that is no hexadecimal string gives none here, and that fails the whole parse.
    if (!read) return std::nullopt;
    if (read->odd_digits) return std::string();
    return std::move(read->bytes);
}

// One bfchar or bfrange entry in text order; offsets into the byte store.
struct Entry {
    // These are offsets rather than views because the store keeps growing while entries are
    // collected; low and high share one offset for single codes.
    size_t low = 0;
    size_t high = 0;
    size_t destination = 0;
    uint32_t source_length = 0;
    uint32_t destination_length = 0;
};

}  // namespace

bool valid_unicode_bytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    Utf16Scan scan;
    for (size_t i = 0; i < bytes.size() / 2; ++i) scan.feed(unit_at(bytes, i));
    // ends_valid also rejects a high surrogate left at the end, as in <D800>.
    return scan.ends_valid();
}

void Utf16Scan::feed(uint32_t unit) {
    reserved |= is_reserved_unit(unit);
    if (high != 0) {
        // A high surrogate was pending. A low one completes the pair, e.g. D83D then DE00 gives
        // 0x1F600. Anything else leaves the high unpaired, and the unit is then read on its own
        // below.
        const uint32_t pending = std::exchange(high, 0);
        if (is_low_surrogate(unit)) {
            private_use |= is_private_use(0x10000 + ((pending - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        valid = false;
    }
    if (is_high_surrogate(unit)) high = unit;
    else if (is_low_surrogate(unit)) valid = false;
    else private_use |= is_private_use(unit);
}

void add_to_bytes(std::string& bytes, uint32_t addend) {
    uint64_t carry = addend;
    // Stops as soon as the carry is spent: <00 FF> plus 1 becomes <01 00>, and <FF FF> plus 1
    // wraps to <00 00>.
    for (size_t i = bytes.size(); i-- > 0 && carry != 0;) {
        carry += uint8_t(bytes[i]);
        bytes[i] = char(carry & 0xFF);
        carry >>= 8;
    }
}

std::optional<UnicodeCmap> UnicodeCmap::parse(std::string_view text) {
    const std::vector<std::string_view> tokens = cmap_tokens(text);
    if (tokens.size() < 2) return std::nullopt;

    UnicodeCmap cmap;
    std::string& store = cmap.bytes_;
    // Returns where the bytes start in the store; offsets stay valid when the store reallocates,
    // where views would not.
    auto keep = [&store](const std::string& bytes) {
        const size_t offset = store.size();
        store.append(bytes);
        return offset;
    };
    std::vector<Entry> entries;
    // Only a count followed by beginbfchar or beginbfrange opens a block; every other token, the
    // end keywords included, is skipped one at a time.
    for (size_t i = 0; i + 1 < tokens.size();) {
        const auto count = block_count(tokens[i]);
        const std::string_view keyword = tokens[i + 1];
        // Tokens per entry: code and destination for bfchar; low, high and destination for
        // bfrange.
        const size_t group = keyword == "beginbfchar" ? 2 : keyword == "beginbfrange" ? 3 : 0;
        if (!count || group == 0) {
            ++i;
            continue;
        }
        size_t next = i + 2;
        for (uint32_t n = 0; n < *count; ++n) {
            // This assures only the entry's first `group` tokens; an array destination is
            // bounds-checked as it is read.
            if (tokens.size() - next < group) return std::nullopt;
            const auto low = parse_cmap_bytes(tokens[next]);
            // A bfchar code is its own high end, which gives a span of 0.
            const auto high = group == 3 ? parse_cmap_bytes(tokens[next + 1]) : low;
            if (!low || !high || high->size() != low->size()) return std::nullopt;
            const auto span = difference(*high, *low);
            if (!span || *span > kMaxRangeSpan) return std::nullopt;
            next += group - 1;
            if (group == 3 && tokens[next] == "[") {
                // One destination per code, from low up: each becomes an entry
                // of its own. A wrong count or an unclosed array is malformed.
                std::string code = *low;
                uint32_t listed = 0;
                for (++next;; ++next) {
                    if (next == tokens.size()) return std::nullopt;
                    if (tokens[next] == "]") break;
                    const auto destination = destination_bytes(tokens[next]);
                    if (!destination || listed > *span) return std::nullopt;
                    // The first array item belongs to low itself and each later one to the next
                    // code: low <20> with three items gives codes <20>, <21> and <22>. The check
                    // above stops a fourth item before it is stored.
                    if (listed++ > 0) add_to_bytes(code, 1);
                    const size_t code_offset = keep(code);
                    entries.push_back(Entry{code_offset, code_offset, keep(*destination), uint32_t(code.size()),
                                            uint32_t(destination->size())});
                }
                if (listed != *span + 1) return std::nullopt;
                ++next;
                continue;
            }
            const auto destination = destination_bytes(tokens[next]);
            if (!destination) return std::nullopt;
            const size_t low_offset = keep(*low);
            entries.push_back(Entry{low_offset, group == 3 ? keep(*high) : low_offset, keep(*destination),
                                    uint32_t(low->size()), uint32_t(destination->size())});
            ++next;
        }
        // Resumes after the block's last entry, at its end keyword, which the scan then skips.
        i = next;
    }
    if (entries.empty()) return std::nullopt;

    // Later entries win: entries are laid down from the last to the first, and
    // each keeps only the parts of its range that no later entry covered.
    // `covered` holds the union of the ranges laid down, per source length.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    auto shorter = [&](size_t a, size_t b) { return entries[a].source_length < entries[b].source_length; };
    // Stable sorting by code length keeps text order within one length, so a later position in a
    // group is a later entry.
    if (!std::is_sorted(order.begin(), order.end(), shorter)) std::stable_sort(order.begin(), order.end(), shorter);
    // Groups go from the longest code length down; codes of different lengths never collide, so
    // each group is resolved on its own.
    for (size_t group_end = order.size(); group_end > 0;) {
        const uint32_t length = entries[order[group_end - 1]].source_length;
        size_t group_begin = group_end;
        while (group_begin > 0 && entries[order[group_begin - 1]].source_length == length) --group_begin;

        // memcmp on big-endian codes of equal length orders them as numbers.
        auto compare = [&store, length](size_t a, size_t b) { return std::memcmp(&store[a], &store[b], length); };
        // In most CMaps no two entries share a code (each block of them
        // ascends, one block after another): then no entry covers another,
        // and each is a piece whole.
        std::vector<size_t> by_low(order.begin() + ptrdiff_t(group_begin), order.begin() + ptrdiff_t(group_end));
        auto lower = [&](size_t a, size_t b) { return compare(entries[a].low, entries[b].low) < 0; };
        // Two entries with the same low always overlap, so the order std::sort picks between them
        // never changes the apart test.
        if (!std::is_sorted(by_low.begin(), by_low.end(), lower)) std::sort(by_low.begin(), by_low.end(), lower);
        bool apart = true;
        for (size_t i = 1; i < by_low.size() && apart; ++i)
            apart = compare(entries[by_low[i - 1]].high, entries[by_low[i]].low) < 0;
        if (apart) {
            for (const size_t index : by_low) {
                const Entry& entry = entries[index];
                cmap.pieces_.push_back(
                    Piece{entry.low, entry.high, entry.low, entry.destination, index, length, entry.destination_length});
            }
            group_end = group_begin;
            continue;
        }
        auto less = [compare](size_t a, size_t b) { return compare(a, b) < 0; };
        // Maps the low code of each laid-down interval to its high code. Merging keeps the
        // intervals disjoint, and the comparator reads the bytes behind the offsets.
        std::map<size_t, size_t, decltype(less)> covered(less);
        auto stepped = [&](size_t offset, bool up) {
            std::string bytes = store.substr(offset, length);
            for (size_t i = bytes.size(); i-- > 0;) {
                const uint8_t before = uint8_t(bytes[i]);
                bytes[i] = char(up ? before + 1 : before - 1);
                if (before != (up ? 0xFF : 0x00)) break;
            }
            // Returns the code one above or one below as a new offset. It is called only on a
            // covered bound strictly inside the entry, so the step never wraps: <01 00> stepped
            // down gives <00 FF>.
            return keep(bytes);
        };
        // Goes backwards through text order, so later entries are laid down first and keep all
        // their codes.
        for (size_t position = group_end; position-- > group_begin;) {
            const Entry& entry = entries[order[position]];
            auto emit = [&](size_t low, size_t high) {
                cmap.pieces_.push_back(Piece{low, high, entry.low, entry.destination, order[position], length,
                                             entry.destination_length});
            };
            auto it = covered.upper_bound(entry.low);
            // Starts from the interval before the first one that begins above entry.low, when that
            // interval still reaches entry.low.
            if (it != covered.begin() && compare(std::prev(it)->second, entry.low) >= 0) --it;
            // The first code of the entry not yet covered, while `uncovered_left` says one remains.
            size_t cursor = entry.low;
            bool uncovered_left = true;
            size_t merged_low = entry.low;
            size_t merged_high = entry.high;
            // Example: with [10, 20] covered and an entry [05, 30], the gap [05, 0F] is emitted
            // and the cursor moves to 21. The interval is erased, [21, 30] is emitted after the
            // loop, and [05, 30] goes into covered.
            while (it != covered.end() && compare(it->first, entry.high) <= 0) {
                if (uncovered_left && compare(cursor, it->first) < 0) emit(cursor, stepped(it->first, false));
                if (compare(it->first, merged_low) < 0) merged_low = it->first;
                if (compare(it->second, merged_high) > 0) merged_high = it->second;
                if (compare(it->second, entry.high) >= 0) uncovered_left = false;
                else if (uncovered_left) cursor = stepped(it->second, true);
                it = covered.erase(it);
            }
            if (uncovered_left) emit(cursor, entry.high);
            covered.emplace(merged_low, merged_high);
        }
        group_end = group_begin;
    }

    cmap.units_.reserve(entries.size());
    for (const Entry& entry : entries)
        cmap.units_.push_back(DestinationUnits::of(cmap.slice(entry.destination, entry.destination_length)));
    for (const Piece& piece : cmap.pieces_) {
        const std::string_view entry_low = cmap.slice(piece.entry_low, piece.source_length);
        // A piece lies inside its entry's range of at most 65,536 codes, so both differences exist
        // and fit.
        const uint32_t first = *difference(cmap.slice(piece.low, piece.source_length), entry_low);
        const uint32_t last = *difference(cmap.slice(piece.high, piece.source_length), entry_low);
        // Only the offsets a surviving piece keeps are tested, so a destination wholly replaced by
        // later entries raises no flag.
        cmap.has_reserved_value_ |= cmap.units_[piece.entry].reserved_between(first, last);
    }
    auto piece_before = [&cmap](const Piece& a, const Piece& b) {
        // Equal lengths make the string_view comparison numeric; ordering by length first keeps
        // each length's pieces together for piece_of.
        if (a.source_length != b.source_length) return a.source_length < b.source_length;
        return cmap.slice(a.low, a.source_length) < cmap.slice(b.low, b.source_length);
    };
    // The pieces of entries apart, of one code length, come in order already.
    if (!std::is_sorted(cmap.pieces_.begin(), cmap.pieces_.end(), piece_before))
        std::sort(cmap.pieces_.begin(), cmap.pieces_.end(), piece_before);
    return cmap;
}

const UnicodeCmap::Piece* UnicodeCmap::piece_of(std::string_view code) const {
    auto before = [this](std::string_view c, const Piece& p) {
        if (c.size() != p.source_length) return c.size() < p.source_length;
        return c < slice(p.low, p.source_length);
    };
    // upper_bound finds the first piece whose length and low code lie above the code. Only the
    // piece before it can hold the code, and it does when its length matches and the code is not
    // past its high end.
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), code, before);
    if (after == pieces_.begin()) return nullptr;
    const Piece& piece = *std::prev(after);
    if (piece.source_length != code.size() || code > slice(piece.high, piece.source_length)) return nullptr;
    return &piece;
}

std::optional<std::string> UnicodeCmap::destination(std::string_view code) const {
    const Piece* piece = piece_of(code);
    if (!piece) return std::nullopt;
    std::string result(slice(piece->destination, piece->destination_length));
    // The stored destination plus the code's offset: with bfrange <20> <7E> <0041>, code <22> has
    // offset 2 and gives <0043>.
    add_to_bytes(result, offset_in(*piece, code));
    return result;
}

uint32_t UnicodeCmap::offset_in(const Piece& piece, std::string_view code) const {
    return *difference(code, slice(piece.entry_low, piece.source_length));
}

std::optional<Utf16Scan> UnicodeCmap::scan(std::string_view code) const {
    const Piece* piece = piece_of(code);
    if (!piece) return std::nullopt;
    return units_[piece->entry].scan(offset_in(*piece, code));
}

bool UnicodeCmap::maps_validly(std::string_view code) const {
    const Piece* piece = piece_of(code);
    if (!piece) return false;
    const DestinationUnits& units = units_[piece->entry];
    // An odd-length destination is never valid UTF-16BE, whatever the offset.
    if (units.odd) return false;
    const auto scanned = units.scan(offset_in(*piece, code));
    return scanned && scanned->ends_valid();
}

bool UnicodeCmap::maps_to_private_use(std::string_view code) const {
    const auto scanned = scan(code);
    // An unpaired surrogate anywhere gives false, even when a Private Use character was read.
    return scanned && scanned->ends_valid() && scanned->private_use;
}

UnicodeCmap::DestinationUnits UnicodeCmap::DestinationUnits::of(std::string_view destination) {
    DestinationUnits read;
    read.units = uint32_t(destination.size() / 2);
    read.odd = destination.size() % 2 != 0;
    // The odd byte is never scanned, but an offset is added to it first, so it passes only its
    // carry on to the last unit.
    if (read.odd) read.odd_byte = uint8_t(destination.back());
    if (read.units == 0) return read;
    read.last_unit = unit_at(destination, read.units - 1);
    // Walking the units before the last, `before_carried` is the scan up to
    // the latest unit that a carry would stop at.
    for (uint32_t i = 0; i + 1 < read.units; ++i) {
        const uint32_t unit = unit_at(destination, i);
        if (unit != 0xFFFF) {
            read.before_carried = read.before_last;
            // The snapshot is taken before this unit is fed, so before_carried scans the units
            // ahead of the nearest unit that is not 0xFFFF. That unit plus one is from 1 to
            // 0xFFFF, so 0 can stand for none.
            read.carried_unit = unit + 1;
            read.zeroed = false;
        } else {
            read.zeroed = true;
        }
        read.before_last.feed(unit);
    }
    return read;
}

std::optional<Utf16Scan> UnicodeCmap::DestinationUnits::scan(uint32_t offset) const {
    if (units == 0) return std::nullopt;
    // Offsets are at most 0xFFFF, so the sum stays below 0x20000 and carries at most once. With
    // odd byte 0xF0 and offset 0x20, 0xF0 + 0x20 = 0x110, and the last unit grows by 1.
    const uint32_t sum = last_unit + (odd ? (odd_byte + offset) >> 8 : offset);
    if (sum <= 0xFFFF) {
        Utf16Scan scanned = before_last;
        scanned.feed(sum);
        return scanned;
    }
    Utf16Scan scanned = before_carried;
    if (carried_unit != 0) scanned.feed(carried_unit);
    // One zero stands for any number of zeroed units, since feeding 0 again changes no flag of the
    // scan.
    if (zeroed) scanned.feed(0);
    scanned.feed(sum - 0x10000);
    return scanned;
}

bool UnicodeCmap::DestinationUnits::reserved_between(uint32_t first, uint32_t last) const {
    if (units == 0) return false;
    // The last unit's value grows with the offset one step at a time, so offsets first to last
    // give exactly the values low to high. These are split at 0xFFFF into values without a carry
    // and values with one.
    const uint32_t low = last_unit + (odd ? (odd_byte + first) >> 8 : first);
    const uint32_t high = last_unit + (odd ? (odd_byte + last) >> 8 : last);
    bool reserved = false;
    if (low <= 0xFFFF)
        reserved |= before_last.reserved || holds_reserved_unit(low, std::min<uint32_t>(high, 0xFFFF));
    if (high > 0xFFFF)
        reserved |= before_carried.reserved || (carried_unit != 0 && is_reserved_unit(carried_unit)) || zeroed ||
                    holds_reserved_unit(std::max<uint32_t>(low, 0x10000) - 0x10000, high - 0x10000);
    return reserved;
}

}  // namespace tessora::fontfile
