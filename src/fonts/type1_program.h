// The embedded Type 1 program of a font, as the font checks read it.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "fontfile/type1.h"
#include "pdf/object.h"

#include <optional>

namespace tessora::fonts {

class FontModel;
struct FontResources;

// The built-in encoding of the descriptor's /FontFile program (only /FontFile:
// CFF and TrueType programs carry no Type 1 encoding); none without one.
Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    FontResources& resources, FontModel& font);

}  // namespace tessora::fonts
