// Reading font dictionaries: entry readers shared by every font check, the
// subjects ("labels") and keys of fonts, and the one builder of font findings.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessora::fonts {

// The font-file keys of a font descriptor, always taken in this order.
inline constexpr std::array<std::string_view, 3> kFontFileKeys = {"FontFile", "FontFile2", "FontFile3"};
// A font-file key by its place in `kFontFileKeys`: a Type 1 program, an sfnt
// face, or a program that the stream's /Subtype names (CFF or OpenType).
enum class FontFileKey : uint8_t { FontFile, FontFile2, FontFile3 };
constexpr std::string_view font_file_key_name(FontFileKey key) { return kFontFileKeys[size_t(key)]; }

// What a font-file stream's /Subtype names: a bare CFF program (Type1C for a
// simple font, CIDFontType0C for a CIDFont), an OpenType face, no name at
// all, or another name.
enum class FontFileKind : uint8_t { Absent, Type1C, CIDFontType0C, OpenType, Other };

constexpr FontFileKind font_file_kind(std::optional<std::string_view> subtype) {
    if (!subtype) return FontFileKind::Absent;
    if (*subtype == "Type1C") return FontFileKind::Type1C;
    if (*subtype == "CIDFontType0C") return FontFileKind::CIDFontType0C;
    if (*subtype == "OpenType") return FontFileKind::OpenType;
    return FontFileKind::Other;
}

constexpr bool is_cff(FontFileKind kind) { return kind == FontFileKind::Type1C || kind == FontFileKind::CIDFontType0C; }

// A font-file stream's /Subtype as its kind, with the name as stored
// (borrowed from the document; empty when absent) for the findings that
// print it.
struct FontFileSubtype {
    FontFileKind kind = FontFileKind::Absent;
    std::string_view name;
};

// One of the standard 14 font names, byte for byte (a subset prefix does not match).
bool is_standard_14_font(std::string_view base_font);

// The object resolved; an integer converted to single precision, a real as stored.
Result<std::optional<float>, PdfError> resolved_float(const Resolver& resolver, pdf::Object object);
// /FontDescriptor, when it resolves to a dictionary.
Result<const pdf::Dictionary*, PdfError> font_descriptor_dictionary(const Resolver& resolver,
                                                                    const pdf::Dictionary& font);
// Element 0 of /DescendantFonts, when /DescendantFonts resolves to a non-empty
// array and that element resolves to a dictionary.
Result<const pdf::Dictionary*, PdfError> first_descendant_dictionary(const Resolver& resolver,
                                                                     const pdf::Dictionary& font);

// The key of a Type 0 font's descendant: a reference's object id, else its
// parent's key one level down (a text key below a font object), so that the
// direct descendants of two fonts are two.
ResourceKey descendant_key(const pdf::Object& descendant, const ResourceKey& parent);
// The subject of a Type 0 font's descendant.
std::string describe_descendant(const pdf::Object& descendant, std::string_view parent_label);
// "<subject> <text>", carrying the font's object id.
RuleFailure font_failure(std::optional<PdfObjectId> id, std::string_view subject, std::string_view text);

}  // namespace tessora::fonts
