// The tolerant view of an embedded TrueType program that the font checks
// read: the cmap subtables with their glyph lookups, the glyph count and the
// horizontal metrics. A table that is missing or too short makes its fields
// absent; only a face that does not parse at all gives no view.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessora::fontfile {

// One encoding record of the cmap table with its subtable's bytes (from the
// subtable's start to the end of the cmap table; each format reads what it
// declares and answers none past the end).
struct TrueTypeCmapSubtable {
    uint16_t platform_id = 0;
    uint16_t encoding_id = 0;
    std::optional<uint16_t> format;  // none when the subtable lies outside the table
    std::string_view data;
};

// The cmap table: a version and numTables encoding records that all lie
// inside the table, in table order. Each record is read where it is asked
// for: a table may hold 65,535 of them, and a copy of each would cost more
// than the table's own bytes.
class TrueTypeCmap {
public:
    TrueTypeCmap(std::string_view table, uint16_t count) : table_(table), count_(count) {}

    size_t size() const { return count_; }
    TrueTypeCmapSubtable at(size_t index) const;

    class Iterator {
    public:
        Iterator(const TrueTypeCmap& cmap, size_t index) : cmap_(&cmap), index_(index) {}
        TrueTypeCmapSubtable operator*() const { return cmap_->at(index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const TrueTypeCmap* cmap_;
        size_t index_;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, count_); }

private:
    std::string_view table_;
    uint16_t count_;
};

// None when the table is shorter than its header or its records.
std::optional<TrueTypeCmap> parse_truetype_cmap(std::string_view table);

// The glyph a subtable of format 0, 2, 4, 6, 10, 12 or 13 gives the code;
// none for every other format and for an unmapped code. A mapping to glyph 0
// counts as unmapped in every format: glyph 0 is the missing glyph, so a code
// that reaches it has no glyph of its own and a later subtable may still
// answer for it.
std::optional<uint16_t> truetype_cmap_lookup(const TrueTypeCmapSubtable& subtable, uint32_t code);

// Borrows the program bytes it was parsed from.
struct RawTrueType {
    std::optional<uint16_t> number_of_h_metrics;
    std::optional<uint32_t> glyph_count;
    std::optional<uint16_t> units_per_em;
    std::optional<TrueTypeCmap> cmap;
    std::optional<std::string_view> hmtx;
    // Whether the cmap holds a Unicode subtable: platform 0, (3,1) or (3,10).
    bool has_unicode_cmap = false;

    // None when the bytes do not parse as a font file (face 0).
    static std::optional<RawTrueType> parse(std::string_view program);

    // The glyph of a Unicode or Macintosh code: the subtables of platform 0,
    // platform 1 and platform 3 (except the Microsoft Symbol encoding 0) in
    // table order; the first that finds a glyph decides. Only the tests and
    // the fuzz target ask it.
    std::optional<uint16_t> glyph_index(uint32_t code) const;

    // The glyph of a character of a non-symbolic simple font. A program with
    // a Unicode subtable is asked through those alone, for the character, so
    // that a Mac Roman (1,0) subtable before them never reads the character
    // as a Mac OS Roman code. Any other program is read as a Macintosh one,
    // through the same subtables as `glyph_index`: its (1,0) subtables are
    // asked for the Mac OS Roman code of the character's glyph name instead
    // (none: a name that encoding lacks, not found there).
    std::optional<uint16_t> non_symbolic_glyph(char32_t character, std::optional<uint8_t> mac_roman_code) const;

    // The advance width of a glyph below the glyph count in font units;
    // glyphs past the long metrics share the last advance.
    std::optional<uint16_t> glyph_hor_advance(uint16_t glyph) const;
};

}  // namespace tessora::fontfile
