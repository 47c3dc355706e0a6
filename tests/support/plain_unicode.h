// ToUnicode destinations read plainly, byte by byte over the whole
// destination: the measure the tests and the fuzz target hold the per-range
// answers of `UnicodeCmap` against.
#pragma once

#include "fontfile/tounicode.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessora::test_support {

// The whole two-byte units, an odd last byte left out.
inline std::vector<uint32_t> utf16_units(std::string_view destination) {
    std::vector<uint32_t> units;
    for (size_t i = 0; i + 1 < destination.size(); i += 2)
        units.push_back(uint32_t(uint8_t(destination[i])) << 8 | uint8_t(destination[i + 1]));
    return units;
}

// Text in the whole units with a character in a Private Use Area; a
// destination with an unpaired surrogate holds no text.
inline bool plainly_private_use(std::string_view destination) {
    destination.remove_suffix(destination.size() % 2);
    if (!fontfile::valid_unicode_bytes(destination)) return false;
    const std::vector<uint32_t> units = utf16_units(destination);
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t character = units[i];
        if (character >= 0xD800 && character <= 0xDBFF)
            character = 0x10000 + ((character - 0xD800) << 10) + (units[++i] - 0xDC00);
        if ((character >= 0xE000 && character <= 0xF8FF) || (character >= 0xF0000 && character <= 0xFFFFD) ||
            (character >= 0x100000 && character <= 0x10FFFD))
            return true;
    }
    return false;
}

inline bool plainly_reserved(std::string_view destination) {
    const std::vector<uint32_t> units = utf16_units(destination);
    return std::any_of(units.begin(), units.end(),
                       [](uint32_t unit) { return unit == 0x0000 || unit == 0xFEFF || unit == 0xFFFE; });
}

}  // namespace tessora::test_support
