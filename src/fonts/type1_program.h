// The embedded Type 1 program of a font, as the font checks read it.
#pragma once

#include "fontfile/type1.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessora::fonts {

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

}  // namespace tessora::fonts
