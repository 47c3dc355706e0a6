// Presence and widths of the glyphs that rendered bytes select in embedded
// Type 1 programs, with the widths read from the program's charstrings.
#include "content/font_encoding.h"
#include "fontfile/encodings.h"
#include "fontfile/type1.h"
#include "fonts/font_dictionaries.h"
#include "fonts/glyph_widths.h"
#include "fonts/font_checks.h"


namespace tessora::fonts {

namespace {

// The /Encoding of the dictionary first, then the program's own encoding.
std::string glyph_name_of(const fontfile::encodings::SimpleFontEncoding& encoding,
                          const fontfile::Type1ProgramEncoding& program_encoding, uint8_t code) {
    if (const auto name = encoding.glyph_name(code)) return std::string(*name);
    if (auto entry = program_encoding.entries.find(code); entry != program_encoding.entries.end()) return entry->second;
    if (program_encoding.uses_standard_encoding)
        if (const auto name = fontfile::encodings::glyph_name(fontfile::encodings::PredefinedEncoding::Standard, code))
            return std::string(*name);
    return ".notdef";
}

}  // namespace

Result<void, PdfError> inspect_rendered_type1_glyphs(FontModel& model, FontResources& resources,
                                                     FontSummary& findings) {
    const Resolver& resolver = resources.resolver;
    if (!model.embedded || model.codes().rendered.empty()) return {};
    TESSORA_TRY(stream, model.font_file(resolver, FontFileKey::FontFile));
    if (!stream) return {};
    TESSORA_TRY(program, resources.type1_program(*stream));
    const std::set<std::string>& names = program->char_names();
    if (names.empty()) return {};
    const std::map<std::string, double>& program_widths = program->widths();
    const fontfile::Type1ProgramEncoding& program_encoding = program->encoding();
    TESSORA_TRY(encoding, model.encoding(resources));
    TESSORA_TRY(widths, model.widths(resolver));

    for (const unsigned code : model.codes().rendered.codes()) {
        const uint8_t byte = uint8_t(code);
        const std::string name = glyph_name_of(*encoding, program_encoding, byte);
        if (name == ".notdef")
            findings.notdef_glyph.push_back(
                font_failure(model, "references the .notdef glyph for a rendered byte"));
        if (!names.contains(name))
            findings.type1_glyph_presence.push_back(
                font_failure(model, "has no embedded Type1 glyph for rendered byte " + std::to_string(code)));
        if (!widths->present()) continue;
        // A glyph the program lacks, or a code outside /Widths, counts as width 0. A glyph the
        // program holds but whose charstring gives no width before its first other operator
        // (the width set inside a subroutine, say) is not compared: 0 would be a guess.
        const auto program_width = program_widths.find(name);
        if (program_width == program_widths.end() && names.contains(name)) continue;
        const double font_width = program_width == program_widths.end() ? 0.0 : program_width->second;
        TESSORA_TRY(dictionary_width, widths->width(resolver, byte));
        const double pdf_width = dictionary_width.value_or(0.0f);
        if (widths_disagree(font_width, pdf_width))
            findings.glyph_width.push_back(
                font_failure(model, width_mismatch_text(byte, font_width, "Type1", pdf_width)));
    }
    return {};
}

}  // namespace tessora::fonts
