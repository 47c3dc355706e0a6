#include "base/siphash.h"
#include "support/hash_collisions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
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

}  // namespace
}  // namespace tessora
