// The Type 3 pass of the font inspection: every rendered code of a Type 3
// font has a glyph procedure, .notdef is noted, and each procedure's advance
// width agrees with /Widths.
#pragma once

#include "base/result.h"
#include "core/error.h"

#include <optional>
#include <string_view>

namespace tessora::fonts {

// The advance width a glyph procedure declares with its opening d0 or d1;
// none when it opens otherwise.
std::optional<double> type3_charproc_width(std::string_view procedure);

}  // namespace tessora::fonts
