// Builds sfnt font files byte by byte for tests: a table directory over the
// given tables, and the three tables every face needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::test_support {

inline void put_u16(std::string& out, uint16_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xFF));
}
inline void put_u32(std::string& out, uint32_t v) {
    put_u16(out, uint16_t(v >> 16));
    put_u16(out, uint16_t(v & 0xFFFF));
}
inline void set_u16(std::string& out, size_t at, uint16_t v) {
    out[at] = char(v >> 8);
    out[at + 1] = char(v & 0xFF);
}

struct SfntTable {
    std::string tag;  // four characters
    std::string data;
};

inline std::string head_table(uint16_t units_per_em = 1000, uint16_t index_to_loc_format = 0) {
    std::string head(54, '\0');
    set_u16(head, 0, 1);  // version 1.0
    set_u16(head, 12, 0x5F0F);
    set_u16(head, 14, 0x3CF5);  // magic number
    set_u16(head, 18, units_per_em);
    set_u16(head, 50, index_to_loc_format);
    return head;
}

inline std::string hhea_table() {
    std::string hhea(36, '\0');
    set_u16(hhea, 0, 1);
    set_u16(hhea, 34, 1);  // numberOfHMetrics
    return hhea;
}

inline std::string maxp_table(uint32_t version = 0x00005000, uint16_t glyph_count = 1) {
    std::string maxp;
    put_u32(maxp, version);
    put_u16(maxp, glyph_count);
    return maxp;
}

// The offset table, the records and the table data, each table padded to
// four bytes. Offsets count from `base`, where the directory will sit in the
// whole file (non-zero inside a collection).
inline std::string sfnt_directory(const std::vector<SfntTable>& tables, uint32_t version = 0x00010000,
                                  size_t base = 0) {
    std::string out;
    put_u32(out, version);
    put_u16(out, uint16_t(tables.size()));
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, 0);
    size_t offset = base + 12 + 16 * tables.size();
    std::string data;
    for (const auto& table : tables) {
        out.append(table.tag.substr(0, 4));
        put_u32(out, 0);
        put_u32(out, uint32_t(offset));
        put_u32(out, uint32_t(table.data.size()));
        std::string padded = table.data;
        padded.resize((padded.size() + 3) / 4 * 4, '\0');
        data += padded;
        offset += padded.size();
    }
    return out + data;
}

inline std::vector<SfntTable> required_tables() {
    return {{"head", head_table()}, {"hhea", hhea_table()}, {"maxp", maxp_table()}};
}

// A face with the three tables every face needs and nothing else.
inline std::string minimal_face(uint32_t version = 0x00010000) { return sfnt_directory(required_tables(), version); }

// A collection of the given faces' tables, one directory each.
inline std::string collection(const std::vector<std::vector<SfntTable>>& faces) {
    std::string header = "ttcf";
    put_u32(header, 0x00010000);
    put_u32(header, uint32_t(faces.size()));
    size_t base = 12 + 4 * faces.size();
    std::string body;
    for (const auto& face : faces) {
        put_u32(header, uint32_t(base + body.size()));
        body += sfnt_directory(face, 0x00010000, base + body.size());
    }
    return header + body;
}

}  // namespace tessora::test_support
