// The kinds of font dictionary, by /Subtype. Content decides by the kind how
// it keeps a font's text, and the font checks dispatch on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessora {

enum class FontKind : uint8_t {
    Unknown,  // a missing or unknown /Subtype, or no font dictionary at all
    Type0,
    Type1,
    MMType1,
    TrueType,
    Type3,
    CIDFontType0,
    CIDFontType2,
};

constexpr FontKind font_kind(std::string_view subtype) {
    if (subtype == "Type0") return FontKind::Type0;
    if (subtype == "Type1") return FontKind::Type1;
    if (subtype == "MMType1") return FontKind::MMType1;
    if (subtype == "TrueType") return FontKind::TrueType;
    if (subtype == "Type3") return FontKind::Type3;
    if (subtype == "CIDFontType0") return FontKind::CIDFontType0;
    if (subtype == "CIDFontType2") return FontKind::CIDFontType2;
    return FontKind::Unknown;
}

// Fonts whose codes are single bytes.
constexpr bool is_simple(FontKind kind) {
    return kind == FontKind::Type1 || kind == FontKind::MMType1 || kind == FontKind::TrueType || kind == FontKind::Type3;
}

constexpr bool is_type1(FontKind kind) { return kind == FontKind::Type1 || kind == FontKind::MMType1; }

}  // namespace tessora
