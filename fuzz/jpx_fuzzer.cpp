// Reads the input as a JPEG 2000 image (a JP2 box structure or a raw
// codestream), and also through the box walk and the SIZ reader alone, then
// judges each header. The walk keeps no more than the input can describe.
#include "content/jpeg2000.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace content = tessora::content;

namespace {

void judge(const content::JpxHeader& header, size_t size) {
    // A colour specification box is at least 11 bytes, a component depth at least one byte.
    if (header.colour_methods.size() > size / 11 + 1 || header.bit_depths.size() > size) std::abort();
    if (header.approx_one_count > header.colour_methods.size()) std::abort();
    for (uint16_t depth : header.bit_depths)
        if (depth < 1 || depth > 128) std::abort();
    (void)content::judge_jpx_header(header);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    judge(content::read_jpx_header(bytes), size);
    content::JpxHeader boxes;
    content::parse_jp2_boxes(bytes, boxes);
    judge(boxes, size);
    content::JpxHeader siz;
    content::parse_codestream_siz(bytes, siz);
    judge(siz, size);
    return 0;
}
