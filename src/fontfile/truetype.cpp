/*
 * Maps character codes to glyph indices through a TrueType font's cmap subtables, and reads the
 * glyph count and horizontal advances. RawTrueType::parse finds the tables through the sfnt face
 * and wraps cmap as a TrueTypeCmap, whose records at() decodes only when asked.
 * truetype_cmap_lookup sends each lookup to the reader for the subtable's format, and found() then
 * drops glyph 0 and failed reads. first_glyph walks the subtables in table order and returns the
 * first glyph that a usable one gives.
 */
#include "fontfile/truetype.h"

#include "fontfile/sfnt.h"

#include <algorithm>

namespace tessora::fontfile {

namespace {

using sfnt::read_u16;
using sfnt::read_u32;

// Each encoding record holds platformID and encodingID (two bytes each) and a four-byte offset,
// after the table's four-byte header of version and numTables.
constexpr size_t kCmapRecordSize = 8;

// Turns a failed read, glyph 0 or an index that does not fit in 16 bits into none.
std::optional<uint16_t> found(std::optional<uint32_t> glyph) {
    if (!glyph || *glyph == 0 || *glyph > 0xFFFF) return std::nullopt;
    return uint16_t(*glyph);
}

// Widens the 16-bit glyph so formats 6 and 10 can pass it to found().
std::optional<uint32_t> read_glyph(std::string_view data, size_t offset) {
    const auto glyph = read_u16(data, offset);
    if (!glyph) return std::nullopt;
    return *glyph;
}

std::optional<uint16_t> lookup_format_0(std::string_view data, uint32_t code) {
    constexpr size_t kGlyphs = 6;
    // The 256 glyph bytes start at offset 6, and codes past the bytes actually present answer
    // none. For example, 106 bytes of data allow codes 0 to 99. The first test keeps the
    // subtraction from wrapping.
    if (data.size() <= kGlyphs || code >= std::min<size_t>(256, data.size() - kGlyphs)) return std::nullopt;
    return found(uint8_t(data[kGlyphs + code]));
}

// High-byte mapping: a code below 256 is one byte through subheader 0; a
// larger code picks the subheader of its high byte.
std::optional<uint16_t> lookup_format_2(std::string_view data, uint32_t code) {
    constexpr size_t kKeys = 6;
    // The 256 subHeaderKeys start at offset 6, so the subheaders start at 6 + 512 = 518.
    constexpr size_t kSubHeaders = kKeys + 512;
    if (code > 0xFFFF) return std::nullopt;
    const uint16_t high = uint16_t(code >> 8);
    const uint16_t low = uint16_t(code & 0xFF);
    size_t index = 0;
    if (code >= 0x100) {
        const auto key = read_u16(data, kKeys + 2 * size_t(high));
        if (!key) return std::nullopt;
        // A key is a byte offset into the subheaders, which are 8 bytes each, so key 16 selects
        // subheader 2.
        index = *key / 8;
        if (index == 0) return std::nullopt;  // a one-byte high byte starts no two-byte code
    }
    const size_t header = kSubHeaders + 8 * index;
    const auto first_code = read_u16(data, header);
    const auto entry_count = read_u16(data, header + 2);
    const auto id_delta = read_u16(data, header + 4);
    const auto id_range_offset = read_u16(data, header + 6);
    if (!first_code || !entry_count || !id_delta || !id_range_offset) return std::nullopt;
    // A one-byte code indexes subheader 0 by the whole code, and a two-byte code indexes its
    // subheader by the low byte.
    const uint16_t position = code >= 0x100 ? low : uint16_t(code);
    if (position < *first_code || position - *first_code >= *entry_count) return std::nullopt;
    // idRangeOffset counts from its own field.
    const auto glyph = read_u16(data, header + 6 + *id_range_offset + 2 * size_t(position - *first_code));
    if (!glyph || *glyph == 0) return std::nullopt;
    // The uint16_t cast makes adding idDelta wrap modulo 65536.
    return found(uint16_t(*glyph + *id_delta));
}

// Segments ordered by end code, searched by binary search as the format intends.
std::optional<uint16_t> lookup_format_4(std::string_view data, uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    // segCountX2 is at offset 6, and a value below 2 gives no segments.
    const auto seg_count_x2 = read_u16(data, 6);
    if (!seg_count_x2 || *seg_count_x2 < 2) return std::nullopt;
    const size_t segments = *seg_count_x2 / 2;
    const size_t ends = 14;
    // The extra 2 skips the reservedPad word that follows the endCode array.
    const size_t starts = ends + 2 * segments + 2;
    const size_t deltas = starts + 2 * segments;
    const size_t range_offsets = deltas + 2 * segments;
    // Every array read below uses an index below `segments`, so this one check keeps all of the
    // unchecked dereferences inside the data.
    if (data.size() < range_offsets + 2 * segments) return std::nullopt;

    size_t low = 0;
    size_t high = segments;
    // This is a lower-bound search. With end codes 0x7E and 0xFFFF, code 0xE9 stops at segment 1.
    while (low < high) {  // the first segment whose end code is not below the code
        const size_t middle = low + (high - low) / 2;
        if (*read_u16(data, ends + 2 * middle) < code) low = middle + 1;
        else high = middle;
    }
    if (low == segments) return std::nullopt;
    const uint16_t start = *read_u16(data, starts + 2 * low);
    if (code < start) return std::nullopt;
    const uint16_t delta = *read_u16(data, deltas + 2 * low);
    const size_t range_offset_at = range_offsets + 2 * low;
    const uint16_t range_offset = *read_u16(data, range_offset_at);
    // With no range offset the glyph is the code plus delta modulo 65536: code 0x41 with delta
    // 0xFFE3 gives glyph 0x24.
    if (range_offset == 0) return found(uint16_t(code + delta));
    // As in format 2, the offset counts from the idRangeOffset entry's own position.
    const auto glyph = read_u16(data, range_offset_at + range_offset + 2 * size_t(code - start));
    if (!glyph || *glyph == 0) return std::nullopt;
    return found(uint16_t(*glyph + delta));
}

std::optional<uint16_t> lookup_format_6(std::string_view data, uint32_t code) {
    const auto first = read_u16(data, 6);
    const auto count = read_u16(data, 8);
    // firstCode is at offset 6, entryCount at 8, and the glyph array starts at 10. The earlier
    // tests keep `code - *first` from wrapping.
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    return found(read_glyph(data, 10 + 2 * size_t(code - *first)));
}

std::optional<uint16_t> lookup_format_10(std::string_view data, uint32_t code) {
    // The 32-bit startCharCode is at 12, numChars at 16, and the glyph array starts at 20.
    const auto first = read_u32(data, 12);
    const auto count = read_u32(data, 16);
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    return found(read_glyph(data, 20 + 2 * size_t(code - *first)));
}

// Groups ordered by start code; format 12 steps the glyph through the group,
// format 13 maps the whole group to one glyph.
std::optional<uint16_t> lookup_groups(std::string_view data, uint32_t code, bool many_to_one) {
    constexpr size_t kGroups = 16;
    constexpr size_t kGroupSize = 12;
    // numGroups is at offset 12. The groups start at 16 and are 12 bytes each: start code, end
    // code, start glyph.
    const auto declared = read_u32(data, 12);
    if (!declared || data.size() < kGroups) return std::nullopt;
    // The count is clamped to the groups wholly present. For example, 40 bytes allow (40 - 16) /
    // 12 = 2 groups, whatever the declared count.
    const size_t groups = std::min<size_t>(*declared, (data.size() - kGroups) / kGroupSize);
    size_t low = 0;
    size_t high = groups;
    while (low < high) {  // the first group whose end is not below the code
        const size_t middle = low + (high - low) / 2;
        // This compares each group's end code, which sits 4 bytes into the group.
        if (*read_u32(data, kGroups + kGroupSize * middle + 4) < code) low = middle + 1;
        else high = middle;
    }
    if (low == groups) return std::nullopt;
    const size_t at = kGroups + kGroupSize * low;
    const uint32_t start = *read_u32(data, at);
    if (code < start) return std::nullopt;
    const uint64_t start_glyph = *read_u32(data, at + 8);
    // 64-bit arithmetic keeps start glyph plus offset from wrapping before the 0xFFFF test.
    const uint64_t glyph = many_to_one ? start_glyph : start_glyph + (code - start);
    if (glyph > 0xFFFF) return std::nullopt;
    return found(uint32_t(glyph));
}

// The first rule that applies: maxp's count, the loca offsets, the metrics.
std::optional<uint32_t> count_glyphs(std::optional<std::string_view> maxp, std::optional<std::string_view> head,
                                    std::optional<std::string_view> loca, std::optional<uint16_t> long_metrics,
                                    std::optional<std::string_view> hmtx) {
    // maxp's numGlyphs, at offset 4, takes precedence over every other source.
    if (maxp && maxp->size() >= 6) return *read_u16(*maxp, 4);
    // indexToLocFormat is at head offset 50: 0 means 2-byte offsets and 1 means 4-byte offsets.
    // loca holds one offset more than there are glyphs, so a 202-byte short loca gives 100 glyphs.
    if (head && head->size() >= 52 && *read_u16(*head, 50) <= 1 && loca) {
        const size_t offset_size = *read_u16(*head, 50) == 0 ? 2 : 4;
        if (loca->size() % offset_size == 0 && loca->size() >= offset_size)
            return uint32_t(loca->size() / offset_size - 1);
    }
    // hmtx holds 4-byte long metrics followed by 2-byte side bearings. Three long metrics in 20
    // bytes give 3 + (20 - 12) / 2 = 7 glyphs.
    if (long_metrics && hmtx && hmtx->size() % 2 == 0 && hmtx->size() >= 4 * size_t(*long_metrics))
        return uint32_t(*long_metrics + (hmtx->size() - 4 * size_t(*long_metrics)) / 2);
    return std::nullopt;
}

// Platform 0, or Microsoft's Unicode BMP (3,1) and full repertoire (3,10).
bool is_unicode_subtable(const TrueTypeCmapSubtable& subtable) {
    return subtable.platform_id == 0 ||
           (subtable.platform_id == 3 && (subtable.encoding_id == 1 || subtable.encoding_id == 10));
}

// The first glyph that a subtable of platform 0, platform 1 or platform 3
// (except the Microsoft Symbol encoding 0) gives, in table order; `code_for`
// gives the code a subtable is asked for, none to pass it over.
template <typename CodeFor>
std::optional<uint16_t> first_glyph(const TrueTypeCmap& cmap, CodeFor code_for) {
    // Each subtable is taken by value because the iterator builds a fresh one at every step.
    for (const TrueTypeCmapSubtable subtable : cmap) {
        const bool usable = subtable.platform_id == 0 || subtable.platform_id == 1 ||
                            (subtable.platform_id == 3 && subtable.encoding_id != 0);
        if (!usable) continue;
        const std::optional<uint32_t> code = code_for(subtable);
        if (!code) continue;
        // A subtable that gives nothing or glyph 0 lets later subtables answer.
        if (const auto glyph = truetype_cmap_lookup(subtable, *code)) return glyph;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TrueTypeCmap> parse_truetype_cmap(std::string_view table) {
    const auto count = read_u16(table, 2);
    // The record array must fit after the 4-byte header, because at() dereferences its reads
    // without checking.
    if (!count || table.size() - 4 < size_t(*count) * kCmapRecordSize) return std::nullopt;
    return TrueTypeCmap(table, *count);
}

TrueTypeCmapSubtable TrueTypeCmap::at(size_t index) const {
    const size_t at = 4 + index * kCmapRecordSize;
    TrueTypeCmapSubtable subtable{*read_u16(table_, at), *read_u16(table_, at + 2), std::nullopt, {}};
    const uint32_t offset = *read_u32(table_, at + 4);
    // An offset at or past the table's end leaves the data empty and the format none, so every
    // lookup on that subtable answers none.
    if (offset < table_.size()) {
        subtable.data = table_.substr(offset);
        subtable.format = read_u16(subtable.data, 0);
    }
    return subtable;
}

std::optional<uint16_t> truetype_cmap_lookup(const TrueTypeCmapSubtable& subtable, uint32_t code) {
    if (!subtable.format) return std::nullopt;
    switch (*subtable.format) {
    case 0: return lookup_format_0(subtable.data, code);
    case 2: return lookup_format_2(subtable.data, code);
    case 4: return lookup_format_4(subtable.data, code);
    case 6: return lookup_format_6(subtable.data, code);
    case 10: return lookup_format_10(subtable.data, code);
    case 12: return lookup_groups(subtable.data, code, false);
    case 13: return lookup_groups(subtable.data, code, true);
    default: return std::nullopt;  // formats 8 and 14 map no single code
    }
}

std::optional<RawTrueType> RawTrueType::parse(std::string_view program) {
    const auto face = sfnt::parse_face(program);
    if (!face) return std::nullopt;
    RawTrueType font;
    const auto head = face->table(sfnt::tag("head"));
    const auto hhea = face->table(sfnt::tag("hhea"));
    const auto maxp = face->table(sfnt::tag("maxp"));
    const auto loca = face->table(sfnt::tag("loca"));
    font.hmtx = face->table(sfnt::tag("hmtx"));
    if (const auto cmap = face->table(sfnt::tag("cmap"))) font.cmap = parse_truetype_cmap(*cmap);
    // The scan stops at the first Unicode subtable found.
    if (font.cmap)
        for (const TrueTypeCmapSubtable subtable : *font.cmap)
            if (is_unicode_subtable(subtable)) {
                font.has_unicode_cmap = true;
                break;
            }

    // numberOfHMetrics is at hhea offset 34. A zero is left absent, which also keeps
    // `*number_of_h_metrics - 1` in glyph_hor_advance from wrapping.
    if (hhea && hhea->size() >= 36 && *read_u16(*hhea, 34) != 0) font.number_of_h_metrics = read_u16(*hhea, 34);
    // unitsPerEm is at head offset 18, and a zero is left absent.
    if (head && head->size() >= 20 && *read_u16(*head, 18) != 0) font.units_per_em = read_u16(*head, 18);

    // The metric count is the one validated just above.
    font.glyph_count = count_glyphs(maxp, head, loca, font.number_of_h_metrics, font.hmtx);
    return font;
}

std::optional<uint16_t> RawTrueType::glyph_index(uint32_t code) const {
    if (!cmap) return std::nullopt;
    // Every usable subtable is asked for the same code.
    return first_glyph(*cmap, [code](const TrueTypeCmapSubtable&) { return std::optional<uint32_t>(code); });
}

std::optional<uint16_t> RawTrueType::non_symbolic_glyph(char32_t character,
                                                        std::optional<uint8_t> mac_roman_code) const {
    if (!cmap) return std::nullopt;
    if (has_unicode_cmap)
        return first_glyph(*cmap, [&](const TrueTypeCmapSubtable& subtable) -> std::optional<uint32_t> {
            // When a Unicode subtable exists, only the Unicode subtables are asked.
            if (!is_unicode_subtable(subtable)) return std::nullopt;
            return uint32_t(character);
        });
    return first_glyph(*cmap, [&](const TrueTypeCmapSubtable& subtable) -> std::optional<uint32_t> {
        // The (1,0) subtables are asked for the Mac OS Roman code, and a none skips them. Every
        // other usable subtable is asked for the character.
        if (subtable.platform_id == 1 && subtable.encoding_id == 0) return mac_roman_code;
        return uint32_t(character);
    });
}

std::optional<uint16_t> RawTrueType::glyph_hor_advance(uint16_t glyph) const {
    if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics || !hmtx) return std::nullopt;
    // With 3 long metrics, glyph 5 reads metric 2, which is the advance at byte 8.
    const size_t metric = std::min<size_t>(glyph, *number_of_h_metrics - 1);
    // The advance is the first two bytes of each 4-byte long metric.
    return read_u16(*hmtx, 4 * metric);
}

}  // namespace tessora::fontfile
