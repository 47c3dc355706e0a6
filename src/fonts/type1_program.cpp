#include "fonts/type1_program.h"

#include "fonts/font_dictionaries.h"
#include "fonts/font_model.h"

namespace tessora::fonts {

Result<std::optional<fontfile::Type1ProgramEncoding>, PdfError> embedded_type1_program_encoding(
    FontResources& resources, FontModel& font) {
    TESSORA_TRY(descriptor, font.descriptor(resources.resolver));
    if (!descriptor) return std::optional<fontfile::Type1ProgramEncoding>{};
    TESSORA_TRY(stream, resources.resolver.stream(*descriptor, "FontFile"));
    if (!stream) return std::optional<fontfile::Type1ProgramEncoding>{};
    TESSORA_TRY(program, resources.decode_font_stream(*stream));
    return std::optional<fontfile::Type1ProgramEncoding>(fontfile::type1_program_encoding(program));
}

}  // namespace tessora::fonts
