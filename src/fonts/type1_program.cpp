/*
 * Parses the parts of an embedded Type 1 program on first request and keeps them for later calls,
 * with names and widths from one parse.
 */
#include "fonts/type1_program.h"

#include "fontfile/font_matrix.h"

namespace tessora::fonts {

const fontfile::Type1ProgramGlyphs& Type1Program::glyphs() {
    if (!glyphs_) {
        glyphs_ = fontfile::type1_program_glyphs(bytes_);
        const double scale = fontfile::type1_font_matrix_scale(bytes_);
        // Widths are scaled into thousandths in place, once, by the program's font matrix scale.
        for (auto& [name, width] : glyphs_->widths) width = fontfile::advance_in_thousandths(width, scale);
    }
    return *glyphs_;
}

const std::set<std::string>& Type1Program::char_names() { return glyphs().names; }

const std::map<std::string, double>& Type1Program::widths() { return glyphs().widths; }

const fontfile::Type1ProgramEncoding& Type1Program::encoding() {
    if (!encoding_) encoding_ = fontfile::type1_program_encoding(bytes_);
    return *encoding_;
}


}  // namespace tessora::fonts
