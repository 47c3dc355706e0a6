#include "fonts/type1_program.h"

#include "fonts/font_dictionaries.h"
#include "fonts/scanner.h"

namespace tessora::fonts {

Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    Scanner& scanner, const pdf::Dictionary& font) {
    TESSORA_TRY(descriptor, font_descriptor_dictionary(scanner.resolver, font));
    if (!descriptor) return std::optional<fontfile::Type1ProgramEncoding>{};
    TESSORA_TRY(stream, scanner.resolver.stream(*descriptor, "FontFile"));
    if (!stream) return std::optional<fontfile::Type1ProgramEncoding>{};
    TESSORA_TRY(program, scanner.decode_font_stream(*stream));
    return std::optional<fontfile::Type1ProgramEncoding>(fontfile::type1_program_encoding(program));
}

}  // namespace tessora::fonts
