// What the two halves of the CFF reader lend each other: the structure reader
// (cff.cpp) and the Type 2 charstring width interpreter (type2_widths.cpp).
#pragma once

#include "fontfile/cff.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessora::fontfile::cff_parts {

// Operator keys of the Top and Private DICTs.
inline constexpr uint16_t kCharStrings = 17;
inline constexpr uint16_t kPrivate = 18;
inline constexpr uint16_t kSubrs = 19;
inline constexpr uint16_t kDefaultWidthX = 20;
inline constexpr uint16_t kNominalWidthX = 21;
inline constexpr uint16_t kCharset = 15;
inline constexpr uint16_t kEncoding = 16;
inline constexpr uint16_t kCharstringType = 1206;
inline constexpr uint16_t kFontMatrix = 1207;
inline constexpr uint16_t kRos = 1230;
inline constexpr uint16_t kFdArray = 1236;
inline constexpr uint16_t kFdSelect = 1237;

inline uint8_t byte_at(std::string_view bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }

std::string_view item(std::string_view program, const CffIndex& index, size_t i);

std::optional<double> dict_first(const CffDict& dict, uint16_t key);

// The Private DICT that `dict`'s key 18 points at, with its local subroutines; none when
// the size and offset do not fit the program.
std::optional<CffPrivate> read_private(std::string_view program, const CffDict& dict);

// The width a charstring of `program` declares, calls into the subroutines followed.
std::optional<double> charstring_width(std::string_view program, std::string_view charstring,
                                       const CffIndex* global_subrs, const CffPrivate& priv);

}  // namespace tessora::fontfile::cff_parts
