/*
 * Reads the fixed fields of an ICC profile header from its first 20 bytes. It then tests whether
 * the profile is a PDF/A input profile. The PDF/A-1 and PDF/A-2 tests share one device-class and
 * colour-space check and differ only in the highest major version they allow.
 */
#include "core/icc_header.h"

#include "core/object_description.h"

#include <algorithm>
#include <array>

namespace tessora {

std::optional<IccHeader> IccHeader::parse(std::string_view profile) {
    if (profile.size() < kPrefixSize) return std::nullopt;
    IccHeader header;
    header.device_class = core::object_description::signature(profile.substr(12, 4));
    header.color_space = core::object_description::signature(profile.substr(16, 4));
    header.major = uint8_t(profile[8]);
    // Shifting keeps only the high nibble of byte 9, so a byte 0x42 gives minor 4.
    header.minor = uint8_t(uint8_t(profile[9]) >> 4);
    return header;
}

namespace {

bool is_input_profile_kind(const IccHeader& header) {
    static constexpr std::array<std::string_view, 4> kClasses = {"prtr", "mntr", "scnr", "spac"};
    static constexpr std::array<std::string_view, 4> kSpaces = {"RGB ", "CMYK", "GRAY", "Lab "};
    // Both signatures must be listed, compared byte for byte with their padding spaces; an
    // unlisted class fails whatever the version.
    return std::find(kClasses.begin(), kClasses.end(), header.device_class) != kClasses.end() &&
           std::find(kSpaces.begin(), kSpaces.end(), header.color_space) != kSpaces.end();
}

}  // namespace

bool IccHeader::conforms_to_pdfa_1_input_profile() const { return is_input_profile_kind(*this) && major < 3; }

bool IccHeader::conforms_to_pdfa_2_input_profile() const { return is_input_profile_kind(*this) && major < 5; }

}  // namespace tessora
