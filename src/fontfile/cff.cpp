// The CFF structure reader: numbers, INDEXes, DICTs, charsets, encodings, FDSelect, and the font-table view.
#include "fontfile/cff.h"

#include "base/kept_until_exit.h"
#include "core/embedded_data.h"
#include "fontfile/cff_parts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tessora::fontfile {

using namespace cff_parts;

namespace {

// SIDs below this count name the predefined standard strings. A higher SID picks String INDEX item
// sid - 391, so SID 393 names item 2.
constexpr size_t kStandardStringCount = 391;

uint16_t u16_at(std::string_view bytes, size_t i) {
    // Reads a big-endian 16-bit value from bytes i and i + 1. For example, 01 2C gives 300.
    return static_cast<uint16_t>(byte_at(bytes, i) << 8 | byte_at(bytes, i + 1));
}

int32_t s32_at(std::string_view bytes, size_t i) {
    // Reads four bytes big-endian and reinterprets them as two's complement, so FF FF FF FE gives
    // -2.
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = v << 8 | byte_at(bytes, i + k);
    return static_cast<int32_t>(v);
}

bool fits(std::string_view bytes, size_t offset, size_t length) {
    // The length is compared with size - offset instead of adding offset + length, so the sum can
    // never wrap. The offset is checked first so the subtraction cannot wrap either. With a size
    // of 10, offset 8 and length 2 fit, but length 3 does not.
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// The lines of an embedded data file, split once.
std::vector<std::string_view> data_lines(std::string_view name) {
    std::vector<std::string_view> lines;
    // A missing data file reads as empty text and therefore gives no lines.
    std::string_view text = embedded_data(name).value_or(std::string_view{});
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(0, end));
        // Taking the minimum keeps the last line in bounds when it has no trailing newline. A
        // final newline adds no empty line, while "a\n\nb" gives "a", "", "b".
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

std::vector<uint16_t> data_numbers(std::string_view name) {
    std::vector<uint16_t> numbers;
    for (std::string_view line : data_lines(name)) {
        uint16_t v = 0;
        // The parse result is ignored, so an unreadable line stays 0. Each line still takes one
        // slot, so position in the file equals the code or glyph index.
        std::from_chars(line.data(), line.data() + line.size(), v);
        numbers.push_back(v);
    }
    return numbers;
}

const std::vector<std::string_view>& standard_strings() {
    // Initialised on the first call only; later calls return the same vector without reading the
    // data file again.
    static const std::vector<std::string_view>& strings = kept_until_exit(data_lines("cff/standard-strings.txt"));
    return strings;
}

// Code to SID of the two predefined encodings.
const std::vector<uint16_t>& standard_encoding() {
    static const std::vector<uint16_t>& sids = kept_until_exit(data_numbers("cff/standard-encoding.txt"));
    return sids;
}
const std::vector<uint16_t>& expert_encoding() {
    static const std::vector<uint16_t>& sids = kept_until_exit(data_numbers("cff/expert-encoding.txt"));
    return sids;
}

// Glyph to SID of the predefined charsets Expert and ExpertSubset (ISOAdobe is the
// identity on SIDs 0 to 228).
const std::vector<uint16_t>& expert_charset() {
    static const std::vector<uint16_t>& sids = kept_until_exit(data_numbers("cff/expert-charset.txt"));
    return sids;
}
const std::vector<uint16_t>& expert_subset_charset() {
    static const std::vector<uint16_t>& sids = kept_until_exit(data_numbers("cff/expert-subset-charset.txt"));
    return sids;
}

// A real operand: nibbles after byte 30 up to the end nibble 0xF. Gives the value and
// the bytes consumed (30 included); none when the data ends before the end nibble.
std::optional<CffNumber> cff_real(std::string_view bytes) {
    // Builds an ASCII form of the number for from_chars. For example, bytes 1E 2A 5F give "2.5",
    // read in 3 bytes.
    std::string text;
    // Starts at 1 to skip the leading byte 30.
    for (size_t i = 1; i < bytes.size(); ++i) {
        const uint8_t b = byte_at(bytes, i);
        for (uint8_t nibble : {static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 0xF)}) {
            if (nibble == 0xF) {
                double value = 0;
                // An unreadable mantissa or exponent (a lone "E", a reserved nibble)
                // reads as 0: the operand still occupies its bytes.
                const char* first = text.data();
                const char* last = text.data() + text.size();
                auto [end, ec] = std::from_chars(first, last, value);
                // On overflow, the sign of the text picks plus or minus infinity. Text with a
                // negative exponent underflowed instead, so "-1E-999" reads as 0.
                if (ec == std::errc::result_out_of_range) {
                    value = (!text.empty() && text[0] == '-') ? -std::numeric_limits<double>::infinity()
                                                              : std::numeric_limits<double>::infinity();
                    if (text.find("E-") != std::string::npos) value = 0;
                } else if (ec != std::errc() || end != last) {
                    value = 0;
                }
                // The length counts byte 30 and every byte up to the one holding the end nibble.
                // An end nibble in the high half still uses up its whole byte.
                return CffNumber{value, i + 1};
            }
            if (nibble <= 9) text.push_back(static_cast<char>('0' + nibble));
            else if (nibble == 0xA) text.push_back('.');
            else if (nibble == 0xB) text.push_back('E');
            else if (nibble == 0xC) text.append("E-");
            else if (nibble == 0xE) text.push_back('-');
            else text.push_back('?');  // reserved nibble 0xD: the value is unreadable
        }
    }
    // Without an end nibble the operand is unreadable; cff_dict then stops reading the DICT.
    return std::nullopt;
}

// DICT operand: an integer, a 16.16 fixed number or a real.
std::optional<CffNumber> dict_operand(std::string_view bytes) {
    // Byte 30 is sent to cff_real because cff_number gives none for it.
    if (!bytes.empty() && byte_at(bytes, 0) == 30) return cff_real(bytes);
    return cff_number(bytes);
}

// Bytes 0 to 27 and 31 are operators (12 escapes a second byte); every other byte begins a number.
bool starts_operand(uint8_t b) { return b == 28 || b == 29 || b == 30 || b >= 32; }

// Offset or size operand k of a DICT entry, usable as above.
std::optional<uint32_t> dict_operand_offset(const CffDict& dict, uint16_t key, size_t k) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.size() <= k) return std::nullopt;
    const double v = it->second[k];
    // A NaN operand counts as offset 0.
    if (std::isnan(v)) return 0;
    // Truncates towards zero: 12.9 gives 12, and -0.5 gives -0, which is not below 0 and so reads
    // as 0. -1.5 gives -1 and is refused, as are infinities and values above 2^32 - 1.
    const double truncated = std::trunc(v);
    if (truncated < 0 || truncated > 4294967295.0) return std::nullopt;
    return static_cast<uint32_t>(truncated);
}

// The charset at `offset` for `glyph_count` glyphs; none when its format is unknown or
// its data is cut short.
std::optional<std::vector<std::optional<uint16_t>>> read_charset(std::string_view program, uint32_t offset,
                                                                 uint16_t glyph_count) {
    // Every glyph starts unnamed. Glyph 0 is always .notdef, SID 0.
    std::vector<std::optional<uint16_t>> ids(glyph_count);
    if (glyph_count == 0) return ids;
    ids[0] = 0;
    // Glyphs past the end of the predefined table stay unnamed.
    auto predefined = [&](const std::vector<uint16_t>& sids) {
        for (size_t g = 1; g < glyph_count && g < sids.size(); ++g) ids[g] = sids[g];
        return ids;
    };
    if (offset == 0) {
        // ISOAdobe: glyph g has SID g up to 228; glyphs from 229 on stay unnamed.
        for (size_t g = 1; g < glyph_count && g < 229; ++g) ids[g] = static_cast<uint16_t>(g);
        return ids;
    }
    if (offset == 1) return predefined(expert_charset());
    if (offset == 2) return predefined(expert_subset_charset());
    if (offset >= program.size()) return std::nullopt;
    const uint8_t format = byte_at(program, offset);
    size_t at = size_t{offset} + 1;
    size_t g = 1;
    if (format == 0) {
        // glyph_count is at least 1 here, so glyph_count - 1 cannot wrap. Four glyphs need 6 bytes
        // after the format byte.
        if (!fits(program, at, size_t{glyph_count - 1u} * 2)) return std::nullopt;
        for (; g < glyph_count; ++g, at += 2) ids[g] = u16_at(program, at);
        return ids;
    }
    if (format != 1 && format != 2) return std::nullopt;
    // A range is a 2-byte first SID plus an nLeft of 1 byte (format 1) or 2 bytes (format 2).
    const size_t left_size = format == 1 ? 1 : 2;
    while (g < glyph_count) {
        if (!fits(program, at, 2 + left_size)) return std::nullopt;
        const uint32_t first = u16_at(program, at);
        const uint32_t left = format == 1 ? byte_at(program, at + 2) : u16_at(program, at + 2);
        at += 2 + left_size;
        // A range names left + 1 glyphs: first 100 with left 2 gives SIDs 100, 101, 102. Since k =
        // 0 always runs, each range advances g by at least one, so the outer loop ends. A range is
        // cut short at glyph_count.
        for (uint32_t k = 0; k <= left && g < glyph_count; ++k, ++g) {
            // SIDs past 65535 do not exist: the range is cut there.
            ids[g] = first + k <= 0xFFFF ? std::optional<uint16_t>(static_cast<uint16_t>(first + k)) : std::nullopt;
        }
    }
    return ids;
}

// Glyphs sorted by SID, for the encodings that name glyphs by SID.
std::optional<uint16_t> glyph_of_sid(const std::vector<std::pair<uint16_t, uint16_t>>& by_sid, uint16_t sid) {
    // The pair {sid, 0} sorts before every entry with that SID, so a SID carried by several glyphs
    // finds the lowest glyph.
    auto it = std::lower_bound(by_sid.begin(), by_sid.end(), std::pair<uint16_t, uint16_t>{sid, 0});
    if (it == by_sid.end() || it->first != sid) return std::nullopt;
    return it->second;
}

// The code-to-glyph table of the Top DICT's encoding, through the program's charset. A
// custom encoding that cannot be read leaves the codes it did not reach unmapped.
std::array<uint16_t, 256> read_encoding(const CffProgram& program, const CffDict& top) {
    // Zero entries mean unmapped; no code can map to glyph 0.
    std::array<uint16_t, 256> code_to_glyph{};
    std::vector<std::pair<uint16_t, uint16_t>> by_sid;
    by_sid.reserve(program.glyph_count);
    for (size_t g = 0; g < program.charset.size(); ++g)
        if (program.charset[g]) by_sid.emplace_back(*program.charset[g], static_cast<uint16_t>(g));
    // Entries are pushed in glyph order, and the stable sort keeps that order within a SID. The
    // vector is therefore sorted as whole pairs, which is what lower_bound needs.
    std::stable_sort(by_sid.begin(), by_sid.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto map_sid = [&](uint8_t code, uint16_t sid) {
        // SID 0 (.notdef) maps no code. A SID that no glyph carries leaves its code unmapped.
        if (sid == 0) return;
        if (auto g = glyph_of_sid(by_sid, sid)) code_to_glyph[code] = *g;
    };
    const std::string_view bytes = program.bytes;
    // A missing Encoding operator means offset 0, the standard encoding.
    const uint32_t offset = dict_operand_offset(top, kEncoding, 0).value_or(0);
    if (offset == 0 || offset == 1) {
        const std::vector<uint16_t>& sids = offset == 0 ? standard_encoding() : expert_encoding();
        for (size_t code = 0; code < 256 && code < sids.size(); ++code) map_sid(static_cast<uint8_t>(code), sids[code]);
        return code_to_glyph;
    }
    if (offset >= bytes.size()) return code_to_glyph;
    const uint8_t format = byte_at(bytes, offset);
    size_t at = size_t{offset} + 1;
    if (at >= bytes.size()) return code_to_glyph;
    const uint8_t count = byte_at(bytes, at++);
    // Encoded glyphs start at 1, since glyph 0 is never encoded.
    uint32_t glyph = 1;
    // The low 7 bits give the format; the high bit announces supplements after the main data.
    if ((format & 0x7F) == 0) {
        // Format 0 gives one code per glyph in order: codes 65 66 67 map glyphs 1, 2, 3. A glyph
        // at or past glyph_count still uses up its code byte.
        for (uint8_t k = 0; k < count && at < bytes.size(); ++k, ++glyph, ++at)
            if (glyph < program.glyph_count) code_to_glyph[byte_at(bytes, at)] = static_cast<uint16_t>(glyph);
    } else if ((format & 0x7F) == 1) {
        for (uint8_t k = 0; k < count; ++k, at += 2) {
            if (!fits(bytes, at, 2)) return code_to_glyph;
            // With first 65 and left 2, codes 65 to 67 take the next three glyphs.
            const uint32_t first = byte_at(bytes, at);
            const uint32_t left = byte_at(bytes, at + 1);
            // A range that runs past code 255 still takes its whole count of
            // glyphs: the next range starts after them.
            for (uint32_t c = first; c <= first + left; ++c, ++glyph)
                if (c < 256 && glyph < program.glyph_count) code_to_glyph[c] = static_cast<uint16_t>(glyph);
        }
    } else {
        return code_to_glyph;
    }
    if ((format & 0x80) == 0 || at >= bytes.size()) return code_to_glyph;
    const uint8_t supplements = byte_at(bytes, at++);
    // Each supplement is a code byte and a 2-byte SID, mapped through the charset; it overrides
    // earlier mappings of that code. Reading stops at the first supplement that is cut short.
    for (uint8_t k = 0; k < supplements && fits(bytes, at, 3); ++k, at += 3)
        map_sid(byte_at(bytes, at), u16_at(bytes, at + 1));
    return code_to_glyph;
}

// The FDSelect format 3 ranges whose first glyph, FD index and end (the next range's
// first glyph or the sentinel) all lie inside the program.
size_t complete_fd_ranges(std::string_view program, size_t offset) {
    if (!fits(program, offset + 1, 2)) return 0;
    // Format 3 layout: format byte, 2-byte nRanges, then 3-byte ranges (2-byte first glyph, 1-byte
    // FD), then a 2-byte sentinel.
    const size_t declared = u16_at(program, offset + 1);
    const size_t room = program.size() - offset - 3;  // at least 0: offset + 3 <= size here
    // Range k sits at 3k and its end at 3k + 3, so it needs 3k + 5 bytes of room. With a room of
    // 11, k can be at most 2, giving 3 ranges.
    const size_t fitting = room >= 5 ? (room - 5) / 3 + 1 : 0;
    return std::min(declared, fitting);
}

const CffPrivate* private_of_glyph(const CffProgram& program, uint16_t glyph) {
    // A name-keyed program has one Private DICT for all glyphs. For a CID-keyed program, FD -1 or
    // an FD past the FDArray has none.
    if (!program.cid_keyed) return &program.top_private;
    if (glyph >= program.fd_of_glyph.size()) return nullptr;
    const int16_t fd = program.fd_of_glyph[glyph];
    if (fd < 0 || static_cast<size_t>(fd) >= program.fd_privates.size()) return nullptr;
    return &program.fd_privates[static_cast<size_t>(fd)];
}

}  // namespace

namespace cff_parts {

std::string_view item(std::string_view program, const CffIndex& index, size_t i) {
    // i must be below index.items.size(); cff_index already checked every range against the
    // program.
    const CffRange& r = index.items[i];
    return program.substr(r.offset, r.length);
}

std::optional<double> dict_first(const CffDict& dict, uint16_t key) {
    auto it = dict.find(key);
    if (it == dict.end() || it->second.empty()) return std::nullopt;
    return it->second[0];
}

std::optional<CffPrivate> read_private(std::string_view program, const CffDict& dict) {
    // The Private operator's operands are the size first, then the offset.
    auto size = dict_operand_offset(dict, kPrivate, 0);
    auto offset = dict_operand_offset(dict, kPrivate, 1);
    if (!size || !offset || !fits(program, *offset, *size)) return std::nullopt;
    const CffDict priv = cff_dict(program.substr(*offset, *size));
    CffPrivate result;
    result.default_width_x = dict_first(priv, kDefaultWidthX).value_or(0);
    result.nominal_width_x = dict_first(priv, kNominalWidthX).value_or(0);
    if (auto subrs = dict_operand_offset(priv, kSubrs, 0)) {
        // The Subrs offset is relative to the Private DICT's start. The sum is taken in 64 bits so
        // it cannot wrap. An unreadable INDEX leaves local_subrs empty.
        if (uint64_t at = uint64_t{*offset} + *subrs; at <= program.size())
            result.local_subrs = cff_index(program, static_cast<size_t>(at));
    }
    return result;
}

}  // namespace cff_parts

std::optional<CffNumber> cff_number(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const uint8_t b0 = byte_at(bytes, 0);
    // One byte: value b0 - 139, so 139 gives 0 and 32 gives -107.
    if (b0 >= 32 && b0 <= 246) return CffNumber{static_cast<double>(b0) - 139, 1};
    if (b0 >= 247 && b0 <= 254) {
        if (bytes.size() < 2) return std::nullopt;
        const double b1 = byte_at(bytes, 1);
        // 247 00 gives 108, and 250 FF gives 1131.
        if (b0 <= 250) return CffNumber{(b0 - 247) * 256.0 + b1 + 108, 2};
        // 251 00 gives -108, and 254 FF gives -1131.
        return CffNumber{-(b0 - 251) * 256.0 - b1 - 108, 2};
    }
    if (b0 == 28) {
        if (bytes.size() < 3) return std::nullopt;
        // A signed 16-bit value: 28 FF FF gives -1.
        return CffNumber{static_cast<double>(static_cast<int16_t>(u16_at(bytes, 1))), 3};
    }
    if (b0 == 29 || b0 == 255) {
        if (bytes.size() < 5) return std::nullopt;
        const double v = s32_at(bytes, 1);
        // Byte 29 gives a 32-bit integer. Byte 255 gives a 16.16 fixed number: 255 00 01 80 00
        // gives 98304 / 65536 = 1.5.
        return CffNumber{b0 == 29 ? v : v / 65536.0, 5};
    }
    return std::nullopt;
}

std::optional<CffIndex> cff_index(std::string_view program, size_t offset) {
    if (!fits(program, offset, 2)) return std::nullopt;
    const size_t count = u16_at(program, offset);
    // An empty INDEX is only its 2-byte count, with no offSize byte.
    if (count == 0) return CffIndex{{}, offset + 2};
    if (!fits(program, offset + 2, 1)) return std::nullopt;
    const size_t size = byte_at(program, offset + 2);
    if (size < 1 || size > 4) return std::nullopt;
    const size_t offsets_at = offset + 3;
    if (!fits(program, offsets_at, (count + 1) * size)) return std::nullopt;
    // Offsets count from 1 at the byte before the data. With count 1 and offSize 1 at offset 0,
    // data_base is 4, and offsets 1 and 4 give an item at 5 of length 3, with the INDEX ending at
    // 8.
    const size_t data_base = offsets_at + (count + 1) * size - 1;  // the byte before the data
    auto read_offset = [&](size_t i) {
        uint64_t v = 0;
        // Big-endian, with up to 4 bytes held in 64 bits so that data_base + end cannot wrap.
        for (size_t k = 0; k < size; ++k) v = v << 8 | byte_at(program, offsets_at + i * size + k);
        return v;
    };
    CffIndex index;
    index.items.reserve(count);
    uint64_t start = read_offset(0);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t end = read_offset(i + 1);
        // The first offset must be at least 1, offsets must not decrease, and every item must end
        // inside the program.
        if (start < 1 || end < start || data_base + end > program.size()) return std::nullopt;
        index.items.push_back({static_cast<size_t>(data_base + start), static_cast<size_t>(end - start)});
        start = end;
    }
    index.end = static_cast<size_t>(data_base + start);
    return index;
}

CffDict cff_dict(std::string_view dict) {
    CffDict result;
    std::vector<double> operands;
    size_t i = 0;
    auto store = [&](uint16_t key) {
        // A repeated operator replaces the earlier operands. The clear puts the moved-from vector
        // into a known empty state for the next operator.
        result[key] = std::move(operands);
        operands.clear();
    };
    while (i < dict.size()) {
        const uint8_t b = byte_at(dict, i);
        if (starts_operand(b)) {
            if (auto n = dict_operand(dict.substr(i))) {
                operands.push_back(n->value);
                i += n->length;
            } else {
                store(b);  // an operand cut short: it runs to the end of the DICT
                break;
            }
            continue;
        }
        if (b == 12) {
            // An escape byte at the very end is dropped together with any pending operands.
            if (i + 1 >= dict.size()) break;
            // For example, 12 36 gives key 1236.
            store(static_cast<uint16_t>(1200 + byte_at(dict, i + 1)));
            i += 2;
            continue;
        }
        // An operator stores every pending operand, and one with no operands still gets an empty
        // entry.
        store(b);
        ++i;
    }
    return result;
}

std::optional<uint32_t> cff_dict_offset(const CffDict& dict, uint16_t key) {
    return dict_operand_offset(dict, key, 0);
}

std::optional<uint8_t> cff_fd_select(std::string_view program, size_t offset, uint16_t glyph) {
    if (offset >= program.size()) return std::nullopt;
    const uint8_t format = byte_at(program, offset);
    if (format == 0) {
        // Format 0 holds one FD byte per glyph, directly after the format byte.
        const size_t at = offset + 1 + glyph;
        if (at >= program.size()) return std::nullopt;
        return byte_at(program, at);
    }
    if (format != 3) return std::nullopt;
    const size_t ranges = complete_fd_ranges(program, offset);
    for (size_t k = 0; k < ranges; ++k) {
        const size_t at = offset + 3 + 3 * k;
        // The end of range k is the first glyph of the next record (or the sentinel), read at at +
        // 3. The first range containing the glyph wins.
        if (u16_at(program, at) <= glyph && glyph < u16_at(program, at + 3)) return byte_at(program, at + 2);
    }
    return std::nullopt;
}

// Each glyph is assigned once, and a range skips the glyphs assigned before it, so that
// overlapping ranges cost no more than disjoint ones.
std::vector<int16_t> cff_fd_select_table(std::string_view program, size_t offset, uint16_t glyph_count) {
    // Glyphs that no data reaches keep -1.
    std::vector<int16_t> fds(glyph_count, -1);
    if (offset >= program.size()) return fds;
    const uint8_t format = byte_at(program, offset);
    if (format == 0) {
        for (size_t g = 0; g < glyph_count && offset + 1 + g < program.size(); ++g)
            fds[g] = byte_at(program, offset + 1 + g);
        return fds;
    }
    if (format != 3) return fds;
    // next_free[g]: the lowest unassigned glyph at or after g (path-halving union-find).
    std::vector<uint32_t> next_free(size_t{glyph_count} + 1);
    // Entry glyph_count marks past-the-end, so find never leaves the vector.
    for (size_t g = 0; g <= glyph_count; ++g) next_free[g] = static_cast<uint32_t>(g);
    auto find = [&](uint32_t g) {
        while (next_free[g] != g) {
            next_free[g] = next_free[next_free[g]];
            g = next_free[g];
        }
        return g;
    };
    const size_t ranges = complete_fd_ranges(program, offset);
    for (size_t k = 0; k < ranges; ++k) {
        const size_t at = offset + 3 + 3 * k;
        const uint32_t first = u16_at(program, at);
        // Clamping to glyph_count keeps every next_free index in bounds.
        const uint32_t end = std::min<uint32_t>(u16_at(program, at + 3), glyph_count);
        // Assigned glyphs point to g + 1, so find jumps over them, and the first range to cover a
        // glyph wins, as in cff_fd_select. With ranges [0,10) FD 0 and [5,20) FD 1, the second
        // range starts at glyph 10.
        for (uint32_t g = first < end ? find(first) : end; g < end; g = find(g)) {
            fds[g] = byte_at(program, at + 2);
            next_free[g] = g + 1;
        }
    }
    return fds;
}

std::optional<CffProgram> read_cff(std::string_view bytes) {
    // The major version must be 1; byte 2 holds the header size.
    if (bytes.size() < 4 || byte_at(bytes, 0) != 1) return std::nullopt;
    const size_t header_size = byte_at(bytes, 2);
    if (header_size < 4 || header_size > bytes.size()) return std::nullopt;
    // The Name, Top DICT, String and Global Subr INDEXes each start where the previous one ends.
    auto names = cff_index(bytes, header_size);
    if (!names) return std::nullopt;
    auto tops = cff_index(bytes, names->end);
    if (!tops || tops->items.empty()) return std::nullopt;
    auto strings = cff_index(bytes, tops->end);
    if (!strings) return std::nullopt;
    auto global_subrs = cff_index(bytes, strings->end);
    if (!global_subrs) return std::nullopt;
    // Only the first Top DICT is read.
    const CffDict top = cff_dict(item(bytes, *tops, 0));
    // A missing CharstringType means Type 2; any other type refuses the program.
    if (dict_first(top, kCharstringType).value_or(2) != 2) return std::nullopt;
    auto charstrings_at = cff_dict_offset(top, kCharStrings);
    if (!charstrings_at) return std::nullopt;
    auto charstrings = cff_index(bytes, *charstrings_at);
    if (!charstrings || charstrings->items.empty()) return std::nullopt;

    CffProgram program;
    program.bytes = std::string(bytes);
    // An INDEX count is 16-bit, so the cast loses nothing.
    program.glyph_count = static_cast<uint16_t>(charstrings->items.size());
    program.strings = std::move(*strings);
    program.global_subrs = std::move(*global_subrs);
    program.charstrings = std::move(*charstrings);
    program.cid_keyed = top.count(kRos) != 0;
    // A FontMatrix with fewer than six operands keeps the default of 0.001 scale.
    if (auto it = top.find(kFontMatrix); it != top.end() && it->second.size() >= 6)
        std::copy_n(it->second.begin(), 6, program.font_matrix.begin());

    // A missing charset means offset 0, ISOAdobe. An unreadable charset refuses the program.
    auto charset = read_charset(bytes, dict_operand_offset(top, kCharset, 0).value_or(0), program.glyph_count);
    if (!charset) return std::nullopt;
    program.charset = std::move(*charset);

    if (program.cid_keyed) {
        auto fd_array_at = cff_dict_offset(top, kFdArray);
        auto fd_select_at = cff_dict_offset(top, kFdSelect);
        // FDSelect must start inside the program with format 0 or 3, otherwise the program is
        // refused.
        if (!fd_array_at || !fd_select_at || *fd_select_at >= bytes.size()) return std::nullopt;
        const uint8_t format = byte_at(bytes, *fd_select_at);
        if (format != 0 && format != 3) return std::nullopt;
        auto fd_array = cff_index(bytes, *fd_array_at);
        if (!fd_array) return std::nullopt;
        program.fd_of_glyph = cff_fd_select_table(bytes, *fd_select_at, program.glyph_count);
        program.fd_privates.reserve(fd_array->items.size());
        for (size_t fd = 0; fd < fd_array->items.size(); ++fd)
            program.fd_privates.push_back(
                read_private(bytes, cff_dict(item(bytes, *fd_array, fd))).value_or(CffPrivate{}));
    } else {
        program.top_private = read_private(bytes, top).value_or(CffPrivate{});
        // Must come after the charset and glyph count are set, since read_encoding maps SIDs
        // through them.
        program.code_to_glyph = read_encoding(program, top);
    }
    return program;
}

std::optional<uint16_t> cff_glyph_for_code(const CffProgram& program, uint8_t code) {
    if (program.cid_keyed) return std::nullopt;
    const uint16_t glyph = program.code_to_glyph[code];
    // 0 marks an unmapped code, so glyph 0 is never returned.
    if (glyph == 0) return std::nullopt;
    return glyph;
}

std::optional<std::string_view> cff_glyph_name(const CffProgram& program, uint16_t glyph) {
    if (program.cid_keyed || glyph >= program.charset.size() || !program.charset[glyph]) return std::nullopt;
    const uint16_t sid = *program.charset[glyph];
    // Example: SID 393 names String INDEX item 2. A SID below 391 that the embedded list does not
    // reach has no name.
    if (sid < kStandardStringCount) {
        const auto& strings = standard_strings();
        if (sid >= strings.size()) return std::nullopt;
        return strings[sid];
    }
    const size_t k = sid - kStandardStringCount;
    if (k >= program.strings.items.size()) return std::nullopt;
    return item(program.bytes, program.strings, k);
}

std::optional<uint16_t> cff_glyph_by_name(const CffProgram& program, std::string_view name) {
    if (program.cid_keyed) return std::nullopt;
    // A linear scan: an unnamed glyph (none) never equals the name, and the lowest match returns
    // first.
    for (uint16_t g = 0; g < program.glyph_count; ++g)
        if (cff_glyph_name(program, g) == name) return g;
    return std::nullopt;
}

std::optional<uint16_t> cff_glyph_cid(const CffProgram& program, uint16_t glyph) {
    if (!program.cid_keyed || glyph >= program.charset.size()) return std::nullopt;
    // For CID-keyed programs the charset holds CIDs.
    return program.charset[glyph];
}

std::optional<double> cff_glyph_advance(const CffProgram& program, uint16_t glyph) {
    // The charstring count equals glyph_count, so the item lookup stays in range.
    if (glyph >= program.glyph_count) return std::nullopt;
    const CffPrivate* priv = private_of_glyph(program, glyph);
    if (!priv) return std::nullopt;
    return charstring_width(program.bytes, item(program.bytes, program.charstrings, glyph), &program.global_subrs,
                            *priv);
}

// This is 0.001 unless the Top DICT gave six FontMatrix operands.
double cff_font_matrix_scale_x(const CffProgram& program) { return program.font_matrix[0]; }

std::set<std::string> type1c_program_char_names(const CffProgram& program) {
    // The set sorts the names and drops repeats.
    std::set<std::string> names;
    for (uint16_t g = 0; g < program.glyph_count; ++g)
        if (auto name = cff_glyph_name(program, g)) names.emplace(*name);
    return names;
}

}  // namespace tessora::fontfile
