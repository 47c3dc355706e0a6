// What the rendered-glyph checks share: the font's /FirstChar and /Widths,
// and the comparison of a program's width with the dictionary's.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessora::fonts {

// /FirstChar with /Widths; widths are compared only when both are present.
struct DictionaryWidths {
    std::optional<int64_t> first_char;
    const pdf::Array* widths = nullptr;

    bool present() const { return first_char && widths; }
    // The /Widths element of the code as a number; none outside the array or
    // for an element that is no number.
    Result<std::optional<float>, PdfError> width(const Resolver& resolver, uint8_t code) const;
};

Result<DictionaryWidths, PdfError> dictionary_widths(const Resolver& resolver, const pdf::Dictionary& font);

// Widths further apart than one glyph-space unit disagree.
bool widths_disagree(double program_width, double dictionary_width);

// "has rendered byte {code} width {program} in its embedded {kind} program but {dictionary} in /Widths",
// both widths with three decimals.
std::string width_mismatch_text(uint8_t code, double program_width, std::string_view kind, double dictionary_width);

}  // namespace tessora::fonts
