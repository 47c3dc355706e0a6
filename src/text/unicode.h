// Character data from the generated Unicode tables.
#pragma once

#include <optional>
#include <string_view>

namespace tessora::text {

// The Unicode version the tables were generated from; only the tests ask it.
std::string_view unicode_version();

// The digit value of a Basic Multilingual Plane character of general
// category Nd, or none.
std::optional<int> bmp_decimal_digit_value(char16_t unit);

// A full case mapping: one to three characters.
struct CaseMapping {
    char32_t chars[3] = {0, 0, 0};
    int length = 1;
};

// The full mappings (SpecialCasing's unconditional entries included); a
// character without a mapping maps to itself.
CaseMapping to_upper_full(char32_t c);
CaseMapping to_lower_full(char32_t c);

}  // namespace tessora::text
