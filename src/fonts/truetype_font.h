// The encoding and cmap rules of simple TrueType fonts, checked once per
// font at its first sight, and the readers of the font dictionary that the
// rendered-glyph checks share with them.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "pdf/object.h"

#include <optional>
#include <string_view>

namespace tessora::fonts {

class FontModel;
struct FontResources;

// What a simple TrueType font's /Encoding says.
struct TrueTypeEncoding {
    std::optional<std::string_view> base_encoding;  // the /Encoding name or /BaseEncoding
    bool has_differences = false;
    bool differences_compliant = true;
};

// What the cmap table of the embedded /FontFile2 program holds.
struct TrueTypeCmapSummary {
    size_t subtable_count = 0;
    bool has_microsoft_symbol = false;   // platform 3, encoding 0
    bool has_microsoft_unicode = false;  // platform 3, encoding 1
};

Result<TrueTypeEncoding, PdfError> truetype_encoding(FontResources& resources, FontModel& font);

// Every /Differences name is a glyph name of the built-in encodings, a Symbol
// glyph name or .notdef, and the embedded program has a Microsoft Unicode
// cmap; an encoding without /Differences passes.
Result<bool, PdfError> differences_are_unicode_compliant(FontResources& resources, FontModel& font,
                                                         const pdf::Dictionary& encoding);

// None without a /FontFile2 stream whose program parses with a cmap table.
Result<std::optional<TrueTypeCmapSummary>, PdfError> truetype_cmap_summary(FontResources& resources,
                                                                           FontModel& font);

// The Symbolic flag (value 4) of the descriptor's /Flags.
Result<bool, PdfError> is_symbolic_font(FontResources& resources, const pdf::Dictionary* descriptor);

}  // namespace tessora::fonts
