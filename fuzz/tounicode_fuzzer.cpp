// Reads the input as a ToUnicode CMap after an offset byte, then looks up
// codes of one to four bytes taken from the text at that offset. Each code's
// answers, which the map computes per range, must equal those read from the
// code's whole destination, computed byte by byte.
#include "fontfile/tounicode.h"
#include "support/plain_unicode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fe = tessora::fontfile;
using tessora::test_support::plainly_private_use;
using tessora::test_support::plainly_reserved;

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
            const std::string_view code = codes.substr(at, length);
            const auto destination = cmap->destination(code);
            if (cmap->maps_validly(code) != (destination && fe::valid_unicode_bytes(*destination))) std::abort();
            if (cmap->maps_to_private_use(code) != (destination && plainly_private_use(*destination))) std::abort();
            // A destination that some code reaches holds the units the reserved-value test reads.
            if (destination && plainly_reserved(*destination) && !cmap->has_reserved_value()) std::abort();
        }
    }
    return 0;
}
