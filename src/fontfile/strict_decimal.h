// The numbers that open a Type 3 glyph procedure, read as its metrics write
// them: both the content interpreter and the font checks read them this way.
#pragma once

#include <optional>
#include <string_view>

namespace tessora::fontfile {

// A decimal number as a glyph procedure's metrics write it: an optional sign,
// digits with at most one point, an optional exponent. "nan", "inf",
// hexadecimal floats and values beyond the double range are no numbers.
std::optional<double> read_strict_decimal(std::string_view token);

}  // namespace tessora::fontfile
