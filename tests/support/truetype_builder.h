// TrueType programs for tests: cmap subtables of each format written byte by
// byte, and faces built from them with metrics.
#pragma once

#include "support/sfnt_builder.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessora::test_support {

struct CmapEncoding {
    uint16_t platform = 3;
    uint16_t encoding = 1;
    std::string subtable;
};

inline std::string cmap_table(const std::vector<CmapEncoding>& encodings) {
    std::string out;
    put_u16(out, 0);
    put_u16(out, uint16_t(encodings.size()));
    uint32_t offset = uint32_t(4 + 8 * encodings.size());
    std::string data;
    for (const auto& e : encodings) {
        put_u16(out, e.platform);
        put_u16(out, e.encoding);
        put_u32(out, offset + uint32_t(data.size()));
        data += e.subtable;
    }
    return out + data;
}

// Format 0: codes to one-byte glyphs; every other code maps to glyph 0.
inline std::string cmap_format_0(const std::map<uint8_t, uint8_t>& glyphs) {
    std::string out;
    put_u16(out, 0);
    put_u16(out, 262);
    put_u16(out, 0);
    std::string array(256, '\0');
    for (auto [code, glyph] : glyphs) array[code] = char(glyph);
    return out + array;
}

// Format 4 with one segment per run of codes, each through the glyph array,
// plus the closing 0xFFFF segment.
inline std::string cmap_format_4(const std::map<uint16_t, uint16_t>& glyphs) {
    std::vector<std::pair<uint16_t, std::vector<uint16_t>>> runs;  // start, glyphs
    for (auto [code, glyph] : glyphs) {
        if (!runs.empty() && runs.back().first + runs.back().second.size() == code) runs.back().second.push_back(glyph);
        else runs.push_back({code, {glyph}});
    }
    const size_t segments = runs.size() + 1;
    std::string out;
    put_u16(out, 4);
    put_u16(out, 0);  // length, not read
    put_u16(out, 0);
    put_u16(out, uint16_t(2 * segments));
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, 0);
    for (const auto& [start, run] : runs) put_u16(out, uint16_t(start + run.size() - 1));
    put_u16(out, 0xFFFF);
    put_u16(out, 0);
    for (const auto& [start, run] : runs) put_u16(out, start);
    put_u16(out, 0xFFFF);
    for (size_t i = 0; i < segments; ++i) put_u16(out, i + 1 == segments ? 1 : 0);  // idDelta
    // idRangeOffset of segment i points from its own field to its run in the glyph array.
    size_t glyphs_before = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        put_u16(out, uint16_t(2 * (segments - i) + 2 * glyphs_before));
        glyphs_before += runs[i].second.size();
    }
    put_u16(out, 0);
    for (const auto& [start, run] : runs)
        for (uint16_t glyph : run) put_u16(out, glyph);
    return out;
}

// A face with the given cmap encodings, `glyph_count` glyphs and one advance
// per long metric.
inline std::string truetype_face(const std::vector<CmapEncoding>& encodings, uint16_t glyph_count,
                                 const std::vector<uint16_t>& advances, uint16_t units_per_em = 1000) {
    std::string hhea = hhea_table();
    set_u16(hhea, 34, uint16_t(advances.size()));
    std::string hmtx;
    for (uint16_t advance : advances) {
        put_u16(hmtx, advance);
        put_u16(hmtx, 0);
    }
    std::vector<SfntTable> tables = {{"head", head_table(units_per_em)}, {"hhea", hhea},
                                     {"maxp", maxp_table(0x00005000, glyph_count)}, {"hmtx", hmtx}};
    if (!encodings.empty()) tables.push_back({"cmap", cmap_table(encodings)});
    return sfnt_directory(tables);
}

}  // namespace tessora::test_support
