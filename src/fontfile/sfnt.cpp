/*
 * Reads one face out of an sfnt font file or a 'ttcf' collection and checks that it can be used.
 * read_table_directory finds the face's offset table, either at byte 0 or through the collection's
 * offset array. It checks once that every table record lies in the data and copies the records.
 * TableDirectory::table bounds-checks a record only when its tag is asked for. parse_face runs
 * read_table_directory first and then tests 'head', 'hhea' and 'maxp' in that order, so the first
 * of them that fails names the error.
 */
#include "fontfile/sfnt.h"

namespace tessora::fontfile::sfnt {

namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr size_t kOffsetTableSize = 12;
constexpr size_t kTableRecordSize = 16;

bool is_face_version(uint32_t version) {
    return version == kTrueTypeVersion || version == tag("true") || version == tag("OTTO");
}

bool head_is_readable(std::string_view head) {
    // 54 bytes cover both fields read below (offset 50 plus 2 is 52), so both dereferences always
    // hold a value.
    if (head.size() < 54) return false;
    const uint16_t units_per_em = *read_u16(head, 18);
    const uint16_t index_to_loc_format = *read_u16(head, 50);
    return units_per_em >= 16 && units_per_em <= 16384 && index_to_loc_format <= 1;
}

bool maxp_is_readable(std::string_view maxp) {
    const auto version = read_u32(maxp, 0);
    const auto glyph_count = read_u16(maxp, 4);
    // A 'maxp' under 6 bytes fails one of these reads and so counts as unreadable.
    if (!version || !glyph_count) return false;
    return (*version == 0x00005000 || *version == 0x00010000) && *glyph_count >= 1;
}

}  // namespace

std::optional<uint16_t> read_u16(std::string_view bytes, size_t offset) {
    // Testing the offset against the size first keeps size minus offset from wrapping; with 3
    // bytes, offset 2 leaves 1 byte and gives none.
    if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
    return uint16_t(uint8_t(bytes[offset]) << 8 | uint8_t(bytes[offset + 1]));
}

std::optional<uint32_t> read_u32(std::string_view bytes, size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
    return uint32_t(uint8_t(bytes[offset])) << 24 | uint32_t(uint8_t(bytes[offset + 1])) << 16 |
           uint32_t(uint8_t(bytes[offset + 2])) << 8 | uint32_t(uint8_t(bytes[offset + 3]));
}

std::optional<std::string_view> TableDirectory::table(uint32_t table_tag) const {
    for (const TableRecord& record : records) {
        if (record.tag != table_tag) continue;
        // The first record with the tag decides: if it points outside the data, none is returned
        // even when a later record of that tag would fit.
        if (record.offset > data.size() || data.size() - record.offset < record.length) return std::nullopt;
        return data.substr(record.offset, record.length);
    }
    return std::nullopt;
}

Result<TableDirectory, FaceError> read_table_directory(std::string_view data, uint32_t face_index) {
    const auto magic = read_u32(data, 0);
    if (!magic) return unexpected(FaceError::UnknownMagic);

    size_t directory_offset = 0;
    if (*magic == tag("ttcf")) {
        const auto face_count = read_u32(data, 8);
        if (!face_count) return unexpected(FaceError::Malformed);
        if (face_index >= *face_count) return unexpected(FaceError::FaceIndexOutOfBounds);
        // The face count is at byte 8, then one 32-bit offset per face from byte 12, so face 2's
        // offset is read at byte 20; the size_t cast keeps the multiplication from wrapping 32
        // bits.
        const auto face_offset = read_u32(data, 12 + size_t(face_index) * 4);
        if (!face_offset) return unexpected(FaceError::Malformed);
        directory_offset = *face_offset;
    } else if (face_index != 0) {
        return unexpected(FaceError::FaceIndexOutOfBounds);
    }

    const auto version = read_u32(data, directory_offset);
    if (!version) return unexpected(FaceError::Malformed);
    // A collection face with a wrong version counts as an unknown magic, not as malformed.
    if (!is_face_version(*version)) return unexpected(FaceError::UnknownMagic);
    const auto table_count = read_u16(data, directory_offset + 4);
    if (!table_count) return unexpected(FaceError::Malformed);
    const size_t records_start = directory_offset + kOffsetTableSize;
    const size_t records_size = size_t(*table_count) * kTableRecordSize;
    // Once this passes, every read in the record loop below lies inside the data, so its
    // dereferences always hold a value.
    if (records_start > data.size() || data.size() - records_start < records_size)
        return unexpected(FaceError::Malformed);

    TableDirectory directory{data, *version, {}};
    directory.records.reserve(*table_count);
    for (size_t i = 0; i < *table_count; ++i) {
        const size_t at = records_start + i * kTableRecordSize;
        directory.records.push_back({*read_u32(data, at), *read_u32(data, at + 4), *read_u32(data, at + 8),
                                     *read_u32(data, at + 12)});
    }
    return directory;
}

Result<TableDirectory, FaceError> parse_face(std::string_view data, uint32_t face_index) {
    auto directory = read_table_directory(data, face_index);
    if (!directory) return directory;
    const auto head = directory->table(tag("head"));
    if (!head || !head_is_readable(*head)) return unexpected(FaceError::NoHead);
    const auto hhea = directory->table(tag("hhea"));
    if (!hhea || hhea->size() < 36) return unexpected(FaceError::NoHhea);
    const auto maxp = directory->table(tag("maxp"));
    if (!maxp || !maxp_is_readable(*maxp)) return unexpected(FaceError::NoMaxp);
    return directory;
}

}  // namespace tessora::fontfile::sfnt
