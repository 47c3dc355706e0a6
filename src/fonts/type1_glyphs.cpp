// Presence and widths of the glyphs that rendered bytes select in embedded
// Type 1 programs, with the widths read from the program's charstrings.
#include "content/font_encoding.h"
#include "fontfile/encodings.h"
#include "fontfile/type1.h"
#include "fonts/font_dictionaries.h"
#include "fonts/glyph_widths.h"
#include "fonts/scanner.h"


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

Result<void, PdfError> Scanner::inspect_rendered_type1_glyphs() {
    for (auto& [key, use] : fonts) {
        if (!use.embedded || !is_type1(use.kind()) || use.codes().rendered.empty())
            continue;
        const pdf::Dictionary& font = use.dictionary();
        TESSORA_TRY(descriptor, use.descriptor(resolver));
        if (!descriptor) continue;
        TESSORA_TRY(stream, resolver.stream(*descriptor, "FontFile"));
        if (!stream) continue;
        TESSORA_TRY(program, decode_font_stream(*stream));
        const std::set<std::string> names = fontfile::type1_program_char_names(program);
        if (names.empty()) continue;
        const std::map<std::string, double> program_widths = fontfile::type1_program_widths(program);
        const fontfile::Type1ProgramEncoding program_encoding = fontfile::type1_program_encoding(program);
        TESSORA_TRY(encoding, content::simple_font_encoding(resolver, font));
        TESSORA_TRY(widths, dictionary_widths(resolver, font));

        for (const unsigned code : use.codes().rendered.codes()) {
            const uint8_t byte = uint8_t(code);
            const std::string name = glyph_name_of(encoding, program_encoding, byte);
            if (name == ".notdef")
                findings.notdef_glyph.push_back(
                    font_failure(use, "references the .notdef glyph for a rendered byte"));
            if (!names.contains(name))
                findings.type1_glyph_presence.push_back(font_failure(use, "has no embedded Type1 glyph for rendered byte " + std::to_string(code)));
            if (!widths.present()) continue;
            // A glyph the program lacks, or a code outside /Widths, counts as width 0. A glyph the
            // program holds but whose charstring gives no width before its first other operator
            // (the width set inside a subroutine, say) is not compared: 0 would be a guess.
            const auto program_width = program_widths.find(name);
            if (program_width == program_widths.end() && names.contains(name)) continue;
            const double font_width = program_width == program_widths.end() ? 0.0 : program_width->second;
            TESSORA_TRY(dictionary_width, widths.width(resolver, byte));
            const double pdf_width = dictionary_width.value_or(0.0f);
            if (widths_disagree(font_width, pdf_width))
                findings.glyph_width.push_back(font_failure(use, width_mismatch_text(byte, font_width, "Type1", pdf_width)));
        }
    }
    return {};
}

}  // namespace tessora::fonts
