#include "fontfile/tounicode.h"

#include "fontfile/cmap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

namespace tessora::fontfile {

namespace {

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
        int digit = int(uint8_t(high[i])) - int(uint8_t(low[i])) - borrow;
        borrow = digit < 0 ? 1 : 0;
        digit += 256 * borrow;
        if (place < 4) value |= uint64_t(digit) << (8 * place);
        else if (digit != 0) return std::nullopt;
    }
    if (borrow) return std::nullopt;
    return uint32_t(value);
}

// Whether every destination of one run is valid UTF-16BE and whether one holds
// a reserved unit. The run is `prefix` followed by one last unit taking every
// value from `first_last` to `final_last`.
struct RunVerdict {
    bool valid = true;
    bool reserved = false;
};

RunVerdict judge_run(std::string_view prefix, uint32_t first_last, uint32_t final_last) {
    RunVerdict verdict;
    bool pending_high = false;
    for (size_t i = 0; i < prefix.size() / 2; ++i) {
        const uint32_t unit = unit_at(prefix, i);
        verdict.reserved |= is_reserved_unit(unit);
        if (pending_high) {
            pending_high = false;
            if (is_low_surrogate(unit)) continue;
            verdict.valid = false;
        }
        if (is_high_surrogate(unit)) pending_high = true;
        else if (is_low_surrogate(unit)) verdict.valid = false;
    }
    verdict.reserved |= first_last == 0 || (first_last <= 0xFEFF && 0xFEFF <= final_last) ||
                        (first_last <= 0xFFFE && 0xFFFE <= final_last);
    if (pending_high) verdict.valid &= first_last >= 0xDC00 && final_last <= 0xDFFF;
    else verdict.valid &= final_last < 0xD800 || first_last > 0xDFFF;
    return verdict;
}

// The destinations `destination` + k for k from `first` to `last` (last - first
// below 65,536): the last unit runs up once, and at most once wraps, carrying
// one into the units before it.
RunVerdict judge_destinations(std::string_view destination, uint32_t first, uint32_t last) {
    if (destination.size() % 2 != 0) {
        // Never valid. Its units are the whole pairs before the odd last
        // byte, and they run up once for every carry out of that byte.
        if (destination.size() == 1) return {false, false};
        std::string start(destination);
        add_to_bytes(start, first);
        const uint32_t carries = (uint8_t(start.back()) + (last - first)) >> 8;
        start.pop_back();
        return {false, judge_destinations(start, 0, carries).reserved};
    }
    if (destination.empty()) return {false, false};
    std::string start(destination);
    add_to_bytes(start, first);
    const std::string_view prefix = std::string_view(start).substr(0, start.size() - 2);
    const uint32_t first_last = unit_at(start, start.size() / 2 - 1);
    const uint64_t final_last = uint64_t(first_last) + (last - first);
    if (final_last <= 0xFFFF) return judge_run(prefix, first_last, uint32_t(final_last));

    RunVerdict before_wrap = judge_run(prefix, first_last, 0xFFFF);
    std::string carried(prefix);
    add_to_bytes(carried, 1);
    const RunVerdict after_wrap = judge_run(carried, 0, uint32_t(final_last - 0x10000));
    return {before_wrap.valid && after_wrap.valid, before_wrap.reserved || after_wrap.reserved};
}

// One bfchar or bfrange entry in text order; offsets into the byte store.
struct Entry {
    size_t low = 0;
    size_t high = 0;
    size_t destination = 0;
    uint32_t source_length = 0;
    uint32_t destination_length = 0;
};

}  // namespace

bool valid_unicode_bytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    return judge_run(bytes.substr(0, bytes.size() - 2), unit_at(bytes, bytes.size() / 2 - 1),
                     unit_at(bytes, bytes.size() / 2 - 1))
        .valid;
}

void add_to_bytes(std::string& bytes, uint32_t addend) {
    uint64_t carry = addend;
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
    auto keep = [&store](const std::string& bytes) {
        const size_t offset = store.size();
        store.append(bytes);
        return offset;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i + 1 < tokens.size();) {
        const auto count = block_count(tokens[i]);
        const std::string_view keyword = tokens[i + 1];
        const size_t group = keyword == "beginbfchar" ? 2 : keyword == "beginbfrange" ? 3 : 0;
        if (!count || group == 0) {
            ++i;
            continue;
        }
        size_t next = i + 2;
        for (uint32_t n = 0; n < *count; ++n) {
            if (tokens.size() - next < group) return std::nullopt;
            const auto low = parse_cmap_bytes(tokens[next]);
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
                    const auto destination = parse_cmap_bytes(tokens[next]);
                    if (!destination || listed > *span) return std::nullopt;
                    if (listed++ > 0) add_to_bytes(code, 1);
                    const size_t code_offset = keep(code);
                    entries.push_back(Entry{code_offset, code_offset, keep(*destination), uint32_t(code.size()),
                                            uint32_t(destination->size())});
                }
                if (listed != *span + 1) return std::nullopt;
                ++next;
                continue;
            }
            const auto destination = parse_cmap_bytes(tokens[next]);
            if (!destination) return std::nullopt;
            const size_t low_offset = keep(*low);
            entries.push_back(Entry{low_offset, group == 3 ? keep(*high) : low_offset, keep(*destination),
                                    uint32_t(low->size()), uint32_t(destination->size())});
            ++next;
        }
        i = next;
    }
    if (entries.empty()) return std::nullopt;

    // Later entries win: entries are laid down from the last to the first, and
    // each keeps only the parts of its range that no later entry covered.
    // `covered` holds the union of the ranges laid down, per source length.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].source_length < entries[b].source_length; });
    for (size_t group_end = order.size(); group_end > 0;) {
        const uint32_t length = entries[order[group_end - 1]].source_length;
        size_t group_begin = group_end;
        while (group_begin > 0 && entries[order[group_begin - 1]].source_length == length) --group_begin;

        auto compare = [&store, length](size_t a, size_t b) { return std::memcmp(&store[a], &store[b], length); };
        auto less = [compare](size_t a, size_t b) { return compare(a, b) < 0; };
        std::map<size_t, size_t, decltype(less)> covered(less);
        auto stepped = [&](size_t offset, bool up) {
            std::string bytes = store.substr(offset, length);
            for (size_t i = bytes.size(); i-- > 0;) {
                const uint8_t before = uint8_t(bytes[i]);
                bytes[i] = char(up ? before + 1 : before - 1);
                if (before != (up ? 0xFF : 0x00)) break;
            }
            return keep(bytes);
        };
        for (size_t position = group_end; position-- > group_begin;) {
            const Entry& entry = entries[order[position]];
            auto emit = [&](size_t low, size_t high) {
                cmap.pieces_.push_back(
                    Piece{low, high, entry.low, entry.destination, length, entry.destination_length});
            };
            auto it = covered.upper_bound(entry.low);
            if (it != covered.begin() && compare(std::prev(it)->second, entry.low) >= 0) --it;
            // The first code of the entry not yet covered, while `uncovered_left` says one remains.
            size_t cursor = entry.low;
            bool uncovered_left = true;
            size_t merged_low = entry.low;
            size_t merged_high = entry.high;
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

    for (Piece& piece : cmap.pieces_) {
        const std::string_view entry_low = cmap.slice(piece.entry_low, piece.source_length);
        const uint32_t first = *difference(cmap.slice(piece.low, piece.source_length), entry_low);
        const uint32_t last = *difference(cmap.slice(piece.high, piece.source_length), entry_low);
        const RunVerdict verdict =
            judge_destinations(cmap.slice(piece.destination, piece.destination_length), first, last);
        piece.all_valid = verdict.valid;
        cmap.has_reserved_value_ |= verdict.reserved;
    }
    std::sort(cmap.pieces_.begin(), cmap.pieces_.end(), [&cmap](const Piece& a, const Piece& b) {
        if (a.source_length != b.source_length) return a.source_length < b.source_length;
        return cmap.slice(a.low, a.source_length) < cmap.slice(b.low, b.source_length);
    });
    return cmap;
}

const UnicodeCmap::Piece* UnicodeCmap::piece_of(std::string_view code) const {
    auto before = [this](std::string_view c, const Piece& p) {
        if (c.size() != p.source_length) return c.size() < p.source_length;
        return c < slice(p.low, p.source_length);
    };
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), code, before);
    if (after == pieces_.begin()) return nullptr;
    const Piece& piece = *std::prev(after);
    if (piece.source_length != code.size() || code > slice(piece.high, piece.source_length)) return nullptr;
    return &piece;
}

std::optional<std::string> UnicodeCmap::destination(std::string_view code) const {
    const Piece* piece = piece_of(code);
    if (!piece) return std::nullopt;
    return destination_in(*piece, code);
}

bool UnicodeCmap::maps_validly(std::string_view code) const {
    const Piece* piece = piece_of(code);
    return piece && (piece->all_valid || valid_unicode_bytes(destination_in(*piece, code)));
}

std::string UnicodeCmap::destination_in(const Piece& piece, std::string_view code) const {
    std::string result(slice(piece.destination, piece.destination_length));
    add_to_bytes(result, *difference(code, slice(piece.entry_low, piece.source_length)));
    return result;
}

}  // namespace tessora::fontfile
