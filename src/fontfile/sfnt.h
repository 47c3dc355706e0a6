// The sfnt container of TrueType and OpenType programs: the table directory
// of one face and its raw tables by tag.
//
// What "parses as a font file" means, exactly (it decides which embedded
// TrueType and OpenType programs count as embedded at all):
// 1. The data begins with the sfnt version 0x00010000, 'true' or 'OTTO', or is
//    a 'ttcf' collection whose offset table lists the requested face; that
//    face's directory must itself begin with one of the three versions.
// 2. The 12-byte offset table and every one of its numTables 16-byte table
//    records lie inside the data. A directory cut short is malformed.
// 3. A table whose record points (in part) outside the data is answered as
//    missing; the directory itself stays usable. The first record of a tag
//    wins.
// 4. Three tables must be present and readable:
//    'head': at least 54 bytes, unitsPerEm from 16 to 16384, indexToLocFormat
//            0 or 1;
//    'hhea': at least 36 bytes;
//    'maxp': at least 6 bytes, version 0.5 (0x00005000) or 1.0 (0x00010000),
//            numGlyphs at least 1.
// Nothing else is read here: checksums, table order and the contents of every
// other table do not matter to whether the face parses.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessora::fontfile::sfnt {

// A table tag as the big-endian number of its four bytes.
constexpr uint32_t tag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

struct TableRecord {
    uint32_t tag = 0;
    uint32_t checksum = 0;
    uint32_t offset = 0;  // from the start of the file, also inside a collection
    uint32_t length = 0;
};

// The directory of one face; views into the font file's bytes.
struct TableDirectory {
    std::string_view data;  // the whole font file
    uint32_t sfnt_version = 0;
    std::vector<TableRecord> records;  // in directory order

    // The bytes of the first table with this tag; none when the directory has
    // no such table or its record points outside the data.
    std::optional<std::string_view> table(uint32_t table_tag) const;
};

// Why a face does not parse.
enum class FaceError : uint8_t {
    UnknownMagic,          // neither an sfnt version nor a collection
    FaceIndexOutOfBounds,  // the collection has no such face
    Malformed,             // the offset table or a table record is cut short
    NoHead,                // 'head' missing or unreadable
    NoHhea,                // 'hhea' missing or unreadable
    NoMaxp,                // 'maxp' missing or unreadable
};

// Rules 1 to 3 above: the table directory of the face, without any table checked.
Result<TableDirectory, FaceError> read_table_directory(std::string_view data, uint32_t face_index = 0);

// Rules 1 to 4: the face parses as a font file.
Result<TableDirectory, FaceError> parse_face(std::string_view data, uint32_t face_index = 0);

// Big-endian reads inside `bytes`; none past its end.
std::optional<uint16_t> read_u16(std::string_view bytes, size_t offset);
std::optional<uint32_t> read_u32(std::string_view bytes, size_t offset);

}  // namespace tessora::fontfile::sfnt
