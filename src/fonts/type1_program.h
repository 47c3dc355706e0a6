// The embedded Type 1 program of a font, as the font checks read it.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "fontfile/type1.h"
#include "pdf/object.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessora::fonts {

class FontModel;
struct FontResources;

// One /FontFile program: each part is read at the first check that asks, and
// once however many checks and fonts read it. The bytes are the kept stream's.
class Type1Program {
public:
    explicit Type1Program(std::string_view bytes) : bytes_(bytes) {}

    const std::set<std::string>& char_names();
    // Glyph name to advance width in thousandths of a text-space unit: the
    // charstrings' widths under the program's font matrix.
    const std::map<std::string, double>& widths();
    const fontfile::Type1ProgramEncoding& encoding();

private:
    // Names and widths come from one decryption of the private part, so the
    // first of either reads both.
    const fontfile::Type1ProgramGlyphs& glyphs();

    std::string_view bytes_;
    std::optional<fontfile::Type1ProgramGlyphs> glyphs_;
    std::optional<fontfile::Type1ProgramEncoding> encoding_;
};

// The built-in encoding of the descriptor's /FontFile program, else of its
// Type1C /FontFile3 program: the name of the glyph that the CFF program's own
// encoding (Standard, Expert or its table) selects for each code; none without
// either.
Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    FontResources& resources, FontModel& font);

}  // namespace tessora::fonts
