/*
 * Reads /FirstChar and /Widths from a font dictionary, looks up the width of one byte code in
 * them, and compares a program's width with it and words the mismatch.
 */
#include "fonts/glyph_widths.h"

#include "fonts/font_dictionaries.h"

#include <cmath>
#include <cstdio>

namespace tessora::fonts {

Result<std::optional<float>, PdfError> DictionaryWidths::width(const Resolver& resolver, uint8_t code) const {
    if (!present()) return std::optional<float>{};
    int64_t index = 0;  // /FirstChar may be any 64-bit integer
    // Example: /FirstChar 32 and code 65 give index 33. Code 20 gives -12 and so none. A
    // /FirstChar near the 64-bit minimum makes the subtraction overflow, which also gives none
    // instead of wrapping.
    if (__builtin_sub_overflow(int64_t(code), *first_char, &index) || index < 0 || uint64_t(index) >= widths->size())
        return std::optional<float>{};
    return resolved_float(resolver, (*widths)[size_t(index)]);
}

Result<DictionaryWidths, PdfError> dictionary_widths(const Resolver& resolver, const pdf::Dictionary& font) {
    DictionaryWidths result;
    TESSORA_TRY(first_char, resolver.integer(font, "FirstChar"));
    TESSORA_TRY(widths, resolver.array(font, "Widths"));
    result.first_char = first_char;
    result.widths = widths;
    return result;
}

bool widths_disagree(double program_width, double dictionary_width) {
    // A gap of exactly 1.0 still agrees; 500 against 501.5 disagrees.
    return std::fabs(program_width - dictionary_width) > 1.0;
}

std::string width_mismatch_text(uint8_t code, double program_width, std::string_view kind, double dictionary_width) {
    char widths[96];
    std::snprintf(widths, sizeof widths, " width %.3f in its embedded ", program_width);
    char dictionary[96];
    std::snprintf(dictionary, sizeof dictionary, " program but %.3f in /Widths", dictionary_width);
    return "has rendered byte " + std::to_string(code) + widths + std::string(kind) + dictionary;
}

}  // namespace tessora::fonts
