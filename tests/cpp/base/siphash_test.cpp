#include "base/siphash.h"
#include "support/hash_collisions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace tessora {
namespace {

// Tables keyed by input bytes take the low bits of input_hash: keys built to
// share a std::hash must spread over them as any keys would.
TEST(InputHash, SpreadsKeysThatShareOneStdHash) {
    const auto keys = test_support::keys_of_one_std_hash(10);
    std::set<size_t> std_hashes;
    std::set<uint64_t> slots;
    for (const auto& key : keys) {
        std_hashes.insert(std::hash<std::string_view>{}(key));
        slots.insert(InputHash{}(key) % 4096);
    }
    ASSERT_EQ(std_hashes.size(), 1u);
    // 1024 keys over 4096 slots take about 906 of them when spread at random.
    EXPECT_GT(slots.size(), 800u);
}

// The word loads read each length's bytes as the function defines them:
// against a reading one byte at a time, for every tail length and alignment.
TEST(InputHash, WordLoadsReadTheBytesOfEveryLength) {
    auto reference = [](uint64_t key0, uint64_t key1, std::string_view data) {
        auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
        uint64_t v0 = key0 ^ 0x736f6d6570736575ull, v1 = key1 ^ 0x646f72616e646f6dull;
        uint64_t v2 = key0 ^ 0x6c7967656e657261ull, v3 = key1 ^ 0x7465646279746573ull;
        auto round = [&] {
            v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
            v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
            v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
            v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
        };
        const size_t words = data.size() / 8;
        for (size_t w = 0; w <= words; ++w) {
            uint64_t m = 0;
            const size_t n = w < words ? 8 : data.size() % 8;
            for (size_t i = 0; i < n; ++i) m |= uint64_t(uint8_t(data[w * 8 + i])) << (8 * i);
            if (w == words) m |= uint64_t(data.size() & 0xFF) << 56;
            v3 ^= m;
            round();
            v0 ^= m;
        }
        v2 ^= 0xFF;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    };
    std::string bytes;
    for (int i = 0; i < 64; ++i) bytes.push_back(char(i * 37 + 11));
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; offset + length <= bytes.size(); ++length) {
            const std::string_view data(bytes.data() + offset, length);
            EXPECT_EQ(siphash13(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, data),
                      reference(0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull, data))
                << offset << " " << length;
        }
}

}  // namespace
}  // namespace tessora
