// Character codes already looked at, for the passes over rendered text that
// look each distinct code up once: text repeats its codes many times over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tessora::fonts {

class SeenCodes {
public:
    // True the first time a code is offered. Codes of one and two bytes
    // (nearly all) take one bit each; longer ones are kept as views, so their
    // bytes must outlive the set.
    bool insert(std::string_view code) {
        if (code.size() == 1 || code.size() == 2) {
            size_t index = uint8_t(code[0]);
            if (code.size() == 2) index = 256 + (index << 8 | uint8_t(code[1]));
            uint64_t& word = short_codes_[index / 64];
            const uint64_t bit = uint64_t(1) << (index % 64);
            if (word & bit) return false;
            word |= bit;
            return true;
        }
        return long_codes_.insert(code).second;
    }

private:
    std::vector<uint64_t> short_codes_ = std::vector<uint64_t>((256 + 65536) / 64);
    std::unordered_set<std::string_view> long_codes_;
};

}  // namespace tessora::fonts
