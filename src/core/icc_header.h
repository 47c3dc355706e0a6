// The part of an ICC profile header that PDF/A cares about, and the
// input-profile tests the colour checks apply to ICC-based colour spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessora {

struct IccHeader {
    std::string device_class;  // bytes 12..15, one character per byte
    std::string color_space;   // bytes 16..19, one character per byte
    uint8_t major = 0;         // byte 8
    uint8_t minor = 0;         // high four bits of byte 9

    static constexpr size_t kPrefixSize = 20;

    // None when fewer than 20 bytes are given; nothing past the prefix is read.
    static std::optional<IccHeader> parse(std::string_view profile);

    bool conforms_to_pdfa_1_input_profile() const;  // version 2 or older
    bool conforms_to_pdfa_2_input_profile() const;  // version 4 or older

    friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

}  // namespace tessora
