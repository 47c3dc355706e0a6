// Reading a few bytes as one word, for hashing and for tagging names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessora {

// The `n` (at most eight) bytes at `p` as a little-endian word. On a
// little-endian machine eight bytes are one load and fewer at most two
// overlapping ones (the overlap reads the same bytes into the same places).
inline uint64_t load_little_endian(const char* p, size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        if (n == 8) {
            uint64_t m;
            std::memcpy(&m, p, 8);
            return m;
        }
        if (n >= 4) {
            uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + n - 4, 4);
            return uint64_t(low) | (uint64_t(high) << (8 * (n - 4)));
        }
        if (n == 0) return 0;
        auto byte = [p](size_t i) { return uint64_t(static_cast<unsigned char>(p[i])); };
        return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
    }
    uint64_t m = 0;
    for (size_t i = 0; i < n; ++i) m |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return m;
}

}  // namespace tessora
