// Parses the input as an XMP packet. The parse is pure, so a second run must
// give the same record.
#include "metadata/xmp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto first = tessora::metadata::parse_xmp(bytes);
    auto second = tessora::metadata::parse_xmp(bytes);
    if (first.has_value() != second.has_value()) std::abort();
    if (first && !(*first == *second)) std::abort();
    if (!first && first.error() != second.error()) std::abort();
    return 0;
}
