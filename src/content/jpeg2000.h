// The JPEG 2000 facts the image checks read: channel count, bit depths and
// colour specifications, from JP2 file-format boxes or from the SIZ segment
// of a raw codestream. No image data is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessora::content {

struct JpxHeader {
    std::optional<uint16_t> channel_count;
    std::vector<uint16_t> bit_depths;    // each 1 to 128
    std::vector<uint8_t> colour_methods;  // METH of every colour specification
    uint32_t approx_one_count = 0;       // colour specifications with APPROX = 1
    std::optional<uint32_t> enumerated_colour_space;

    friend bool operator==(const JpxHeader&, const JpxHeader&) = default;
};

// Walks the boxes from the start of `bytes`, entering jp2h and jp2c. The walk
// keeps the ends of the enclosing boxes on a heap stack, so any nesting is
// read in the order of a recursive descent (the last ihdr still wins) without
// native recursion. A box with a length below 8 (to-end and extended lengths
// included) or one that overruns its container ends the walk of that
// container.
void parse_jp2_boxes(std::string_view bytes, JpxHeader& header);

// The channel count and component depths of the first SIZ segment of a raw
// codestream; a segment that is truncated or too short changes nothing.
void parse_codestream_siz(std::string_view bytes, JpxHeader& header);

// A raw codestream (starting FF 4F) or a JP2 file.
JpxHeader read_jpx_header(std::string_view data);

struct JpxFindings {
    std::optional<uint16_t> bad_channel_count;  // present and not 1, 3 or 4
    bool approx_count_invalid = false;          // two or more specifications, APPROX = 1 not exactly once
    bool method_invalid = false;                // some METH outside 1 to 3
    bool ciejab = false;                        // enumerated colour space 19
    bool bit_depth_invalid = false;             // outside 1 to 38, or two that differ

    friend bool operator==(const JpxFindings&, const JpxFindings&) = default;
};

JpxFindings judge_jpx_header(const JpxHeader& header);

}  // namespace tessora::content
