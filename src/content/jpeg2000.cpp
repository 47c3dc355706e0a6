/*
 * Reads and judges the JPEG 2000 header facts without decoding image data. read_jpx_header sends a
 * raw codestream to the SIZ scan and anything else to the box walk, and both fill one JpxHeader
 * through the small big-endian readers. judge_jpx_header then turns that header into findings and
 * reads no bytes itself.
 */
#include "content/jpeg2000.h"

#include <algorithm>

namespace tessora::content {

namespace {

// Big-endian; the caller must ensure four bytes from `at`.
uint32_t read_u32(std::string_view bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

uint16_t read_u16(std::string_view bytes, size_t at) {
    return uint16_t(uint16_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]));
}

// The count sits at payload offset 8 and the depth byte at 10, so at least 11 bytes are needed.
// The low seven bits plus one give the depth: 0x07 reads as 8. Each ihdr adds a depth, while the
// count is overwritten.
void read_ihdr(std::string_view content, JpxHeader& header) {
    if (content.size() <= 10) return;
    header.channel_count = read_u16(content, 8);
    header.bit_depths.push_back(uint16_t((uint8_t(content[10]) & 0x7F) + 1));
}

// The method is byte 0 and APPROX byte 2. The enumerated space is read only for method 1 with at
// least 7 bytes.
void read_colr(std::string_view content, JpxHeader& header) {
    if (content.size() <= 2) return;
    const uint8_t method = uint8_t(content[0]);
    header.colour_methods.push_back(method);
    if (content[2] == 1) ++header.approx_one_count;
    if (content.size() > 6 && method == 1) header.enumerated_colour_space = read_u32(content, 3);
}

}  // namespace

void parse_jp2_boxes(std::string_view bytes, JpxHeader& header) {
    struct Level {
        size_t resume;  // the offset after the enclosing box
        size_t end;     // the end of the container that holds the enclosing box
    };
    std::vector<Level> enclosing;
    size_t offset = 0;
    size_t end = bytes.size();
    // Example: jp2h at offset 32 with length 45 pushes resume 77, and its children are read from
    // 40 up to 77.
    while (true) {
        bool box_read = false;
        if (end - offset >= 8) {
            const uint64_t length = read_u32(bytes, offset);
            const std::string_view type = bytes.substr(offset + 4, 4);
            // Lengths 0 and 1 fall below 8, so the container ends there.
            if (length >= 8 && length <= end - offset) {
                box_read = true;
                const std::string_view content = bytes.substr(offset + 8, size_t(length) - 8);
                if (type == "ihdr") read_ihdr(content, header);
                if (type == "colr") read_colr(content, header);
                if (type == "jp2h" || type == "jp2c") {
                    enclosing.push_back({offset + size_t(length), end});
                    end = offset + size_t(length);
                    offset += 8;
                } else {
                    offset += size_t(length);
                }
            }
        }
        // A failed box pops one level and resumes after the enclosing box, within its parent's
        // end.
        if (box_read) continue;
        if (enclosing.empty()) return;
        offset = enclosing.back().resume;
        end = enclosing.back().end;
        enclosing.pop_back();
    }
}

void parse_codestream_siz(std::string_view bytes, JpxHeader& header) {
    size_t marker = 0;
    while (true) {
        marker = bytes.find('\xFF', marker);
        if (marker == std::string_view::npos || marker + 1 >= bytes.size()) return;
        if (bytes[marker + 1] == '\x51') break;
        ++marker;
    }
    // Lsiz counts from marker+2 and must reach Csiz at marker+38, hence the minimum of 38.
    if (bytes.size() - marker < 4) return;
    const size_t segment_length = read_u16(bytes, marker + 2);
    if (segment_length > bytes.size() - marker - 2 || segment_length < 38) return;
    const size_t components = read_u16(bytes, marker + 38);
    std::vector<uint16_t> depths;
    depths.reserve(components);
    for (size_t i = 0; i < components; ++i) {
        // Component i's Ssiz lies 38+3i bytes into the segment. A list cut short returns before
        // anything changes.
        if (36 + 3 * i >= segment_length - 2) return;
        depths.push_back(uint16_t((uint8_t(bytes[marker + 40 + 3 * i]) & 0x7F) + 1));
    }
    header.channel_count = uint16_t(components);
    header.bit_depths = std::move(depths);
}

JpxHeader read_jpx_header(std::string_view data) {
    JpxHeader header;
    if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\x4F') {
        parse_codestream_siz(data, header);
    } else {
        parse_jp2_boxes(data, header);
    }
    return header;
}

JpxFindings judge_jpx_header(const JpxHeader& header) {
    JpxFindings findings;
    if (header.channel_count && *header.channel_count != 1 && *header.channel_count != 3 &&
        *header.channel_count != 4)
        findings.bad_channel_count = header.channel_count;
    // Only two or more specifications are checked.
    findings.approx_count_invalid = header.colour_methods.size() >= 2 && header.approx_one_count != 1;
    findings.method_invalid = std::any_of(header.colour_methods.begin(), header.colour_methods.end(),
                                          [](uint8_t method) { return method < 1 || method > 3; });
    findings.ciejab = header.enumerated_colour_space == 19u;
    const auto& depths = header.bit_depths;
    // adjacent_find with not_equal_to flags any two depths that differ.
    findings.bit_depth_invalid =
        std::any_of(depths.begin(), depths.end(), [](uint16_t depth) { return depth < 1 || depth > 38; }) ||
        std::adjacent_find(depths.begin(), depths.end(), std::not_equal_to<>()) != depths.end();
    return findings;
}

}  // namespace tessora::content
