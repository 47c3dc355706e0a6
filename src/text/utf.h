// UTF-8, UTF-16 and UTF-32 helpers. Ill-formed input never fails: every
// maximal ill-formed subpart becomes one U+FFFD, as the Unicode Standard
// recommends, so that messages built from document bytes stay valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessora::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One step of UTF-8 decoding from a position. For an ill-formed part,
// code_point is U+FFFD, valid is false and length covers the maximal
// subpart (at least one byte).
struct Utf8Step {
    char32_t code_point = 0;
    size_t length = 0;
    bool valid = false;
};
Utf8Step decode_utf8_step(std::string_view bytes, size_t position);

bool is_valid_utf8(std::string_view bytes);

// The bytes unchanged when valid, else with each maximal ill-formed subpart
// replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

// Appends the UTF-8 form of a scalar value; surrogates and values above
// U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// UTF-16 code units to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::span<const char16_t> units);

// 32-bit code units to UTF-8; a unit that is not a scalar value becomes U+FFFD.
std::string utf32_to_utf8(std::span<const char32_t> units);

// UTF-8 to UTF-16 code units; ill-formed parts become U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);

}  // namespace tessora::text
