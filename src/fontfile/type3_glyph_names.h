// What both the content interpreter and the font checks read of a Type 3
// font's glyph procedures: which procedures shown codes select, and the
// numbers that open a procedure.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fontfile {

// The distinct glyph names that the codes select under the font's simple-font
// encoding, in byte order of the names; codes without a name are dropped.
Result<std::vector<std::string>, PdfError> type3_glyph_names(const Resolver& resolver, const pdf::Dictionary& font,
                                                             std::string_view codes);

// A decimal number as a glyph procedure's metrics write it: an optional sign,
// digits with at most one point, an optional exponent. "nan", "inf",
// hexadecimal floats and values beyond the double range are no numbers.
std::optional<double> read_strict_decimal(std::string_view token);

}  // namespace tessora::fontfile
