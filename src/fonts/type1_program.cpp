#include "fonts/type1_program.h"

#include "fontfile/font_matrix.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_model.h"
#include "fonts/parsed_program.h"

namespace tessora::fonts {

const fontfile::Type1ProgramGlyphs& Type1Program::glyphs() {
    if (!glyphs_) {
        glyphs_ = fontfile::type1_program_glyphs(bytes_);
        const double scale = fontfile::type1_font_matrix_scale(bytes_);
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

Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    FontResources& resources, FontModel& font) {
    TESSORA_TRY(stream, font.font_file(resources.resolver, FontFileKey::FontFile));
    if (stream) {
        TESSORA_TRY(program, resources.type1_program(*stream));
        return std::optional<fontfile::Type1ProgramEncoding>(program->encoding());
    }
    TESSORA_TRY(compact, font_file3_cff_program(resources, font, FontFileKind::Type1C));
    if (!compact) return std::optional<fontfile::Type1ProgramEncoding>{};
    // A CFF program's own encoding selects glyphs, which carry the names; a
    // code whose glyph the program lacks has none.
    const fontfile::CffProgram& cff = *compact->cff;
    fontfile::Type1ProgramEncoding encoding;
    for (unsigned code = 0; code < 256; ++code)
        if (auto glyph = fontfile::cff_glyph_for_code(cff, uint8_t(code)))
            if (auto name = fontfile::cff_glyph_name(cff, *glyph)) encoding.entries.emplace(uint8_t(code), *name);
    return std::optional<fontfile::Type1ProgramEncoding>(std::move(encoding));
}

}  // namespace tessora::fonts
