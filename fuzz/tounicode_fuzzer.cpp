// Reads the input as a ToUnicode CMap after an offset byte, then looks up
// codes of one to four bytes taken from the text at that offset. Every
// destination handed out must be valid UTF-16BE, since the parse refuses a
// CMap with any destination that is not.
#include "fontfile/tounicode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fe = tessora::fontfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view codes = text.substr(std::min<size_t>(data[0], text.size()));

    if (fe::valid_unicode_bytes(codes) && (codes.empty() || codes.size() % 2 != 0)) std::abort();
    std::string sum(codes.substr(0, 8));
    fe::add_to_bytes(sum, 0xFFFFFFFFu);
    if (sum.size() != std::min<size_t>(codes.size(), 8)) std::abort();

    const auto cmap = fe::UnicodeCmap::parse(text);
    if (!cmap) return 0;
    if (cmap->piece_count() == 0) std::abort();
    for (size_t length = 1; length <= 4; ++length) {
        for (size_t at = 0; at + length <= codes.size() && at < 256; ++at) {
            const auto destination = cmap->destination(codes.substr(at, length));
            if (destination && !fe::valid_unicode_bytes(*destination)) std::abort();
        }
    }
    return 0;
}
