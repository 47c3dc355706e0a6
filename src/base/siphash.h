// SipHash-1-3: a keyed hash whose collisions cannot be computed without the
// key (the function Python uses for str and bytes).
#pragma once

#include "base/byte_loads.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>

namespace tessora {

inline uint64_t siphash13(uint64_t key0, uint64_t key1, std::string_view data) {
    auto rotate_left = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    uint64_t v0 = key0 ^ 0x736f6d6570736575ull, v1 = key1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = key0 ^ 0x6c7967656e657261ull, v3 = key1 ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1; v1 = rotate_left(v1, 13); v1 ^= v0; v0 = rotate_left(v0, 32);
        v2 += v3; v3 = rotate_left(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotate_left(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotate_left(v1, 17); v1 ^= v2; v2 = rotate_left(v2, 32);
    };
    // Little-endian words, as the function is defined.
    auto load = [&](size_t at, size_t n) { return load_little_endian(data.data() + at, n); };
    const size_t length = data.size();
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        const uint64_t m = load(at, 8);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    const uint64_t last = (uint64_t(length & 0xFF) << 56) | load(at, length - at);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// For tables keyed by bytes of the input. A fixed function such as std::hash
// has collisions an input can be built of (libstdc++'s whatever its seed), and
// open addressing over them probes past every earlier key for each new one;
// a key drawn once per process leaves the input nothing to aim at.
inline uint64_t input_hash(std::string_view data) {
    static const std::array<uint64_t, 2> key = [] {
        std::random_device device;
        auto word = [&device] { return (uint64_t(device()) << 32) | device(); };
        return std::array<uint64_t, 2>{word(), word()};
    }();
    return siphash13(key[0], key[1], data);
}

// The hasher of unordered containers keyed by bytes of the input.
struct InputHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return input_hash(bytes); }
};

}  // namespace tessora
