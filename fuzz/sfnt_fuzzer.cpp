// Reads the input as a TrueType or OpenType file: the table directory of the
// first two faces, the face check, and the tolerant TrueType view with its
// glyph and width lookups; then the input itself as a cmap table with a
// lookup through every subtable. Tables handed out lie inside the input, and
// no lookup answers glyph 0.
#include "fontfile/sfnt.h"
#include "fontfile/truetype.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace ff = tessora::fontfile;
namespace sfnt = tessora::fontfile::sfnt;

namespace {

constexpr std::initializer_list<uint32_t> kCodes = {0, 1, 0x20, 0x41, 0x7F, 0xA0, 0xFF, 0x100, 0x3000, 0x8140,
                                                    0xF020, 0xF041, 0xFFFE, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF,
                                                    0xFFFFFFFF};

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void look_up(const ff::TrueTypeCmapSubtable& subtable) {
    for (uint32_t code : kCodes) {
        if (ff::truetype_cmap_lookup(subtable, code) == uint16_t{0}) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (uint32_t face : {0u, 1u}) {
        auto directory = sfnt::read_table_directory(bytes, face);
        if (!directory) continue;
        for (const auto& record : directory->records) {
            const auto table = directory->table(record.tag);
            if (table && !inside(*table, bytes)) std::abort();
        }
        (void)sfnt::parse_face(bytes, face);
    }

    if (const auto font = ff::RawTrueType::parse(bytes)) {
        if (font->hmtx && !inside(*font->hmtx, bytes)) std::abort();
        for (uint32_t code : kCodes) {
            const auto glyph = font->glyph_index(code);
            if (glyph == uint16_t{0}) std::abort();
        }
        const uint32_t glyphs = font->glyph_count.value_or(0);
        for (uint32_t glyph = 0; glyph < glyphs && glyph < 300; ++glyph) (void)font->glyph_hor_advance(uint16_t(glyph));
        (void)font->glyph_hor_advance(0xFFFF);
        if (font->cmap) {
            for (const auto subtable : *font->cmap) look_up(subtable);
        }
    }

    if (const auto cmap = ff::parse_truetype_cmap(bytes)) {
        for (const auto subtable : *cmap) {
            if (subtable.format && !inside(subtable.data, bytes)) std::abort();
            look_up(subtable);
        }
    }
    return 0;
}
