// Keys that share one std::hash<std::string_view> value under libstdc++,
// whatever its seed: its 64-bit MurmurHash2 xors each mixed 8-byte block into
// its state and multiplies by an odd constant, so two blocks whose mixed
// values differ only in the top bit, each taken twice in a row, leave the
// state alike whatever it was. `units` free choices give 2**units keys.
#pragma once

#include <string>
#include <vector>

namespace tessora::test_support {

inline std::vector<std::string> keys_of_one_std_hash(int units) {
    const std::string blocks[2] = {"Ud9L`6!Z", "Ud|2\xc5Py\xcb"};
    std::vector<std::string> keys{""};
    for (int unit = 0; unit < units; ++unit) {
        std::vector<std::string> longer;
        for (const auto& key : keys)
            for (const auto& block : blocks) longer.push_back(key + block + block);
        keys = std::move(longer);
    }
    return keys;
}

}  // namespace tessora::test_support
