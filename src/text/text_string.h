// PDF text strings: UTF-16BE after the byte-order mark FE FF, UTF-8 after
// EF BB BF, PDFDocEncoding otherwise. Two readings of the same bytes: the
// code points, for comparing strings and keying by them, and UTF-8 text, for
// messages. Pure functions; none of them fails.
#pragma once

#include <string>
#include <string_view>

namespace tessora::text {

// A byte that stands for no character (an undefined PDFDocEncoding code, a
// byte of an ill-formed UTF-8 sequence, an odd final byte after FE FF) is
// kept as this base plus the byte: beyond every code point, so that it equals
// no character and no other byte.
inline constexpr char32_t kByteWithoutCharacterBase = 0x110000;

// The code points of a text string, the mark left out. Whatever has no
// character is kept as its own value rather than replaced, so strings that
// differ there stay different: an unpaired surrogate as its code unit, a byte
// as kByteWithoutCharacterBase plus the byte.
std::u32string text_string_code_points(std::string_view bytes);

// The same string as UTF-8: each part with no character (an unpaired
// surrogate, an odd final byte, an undefined code, a maximal ill-formed UTF-8
// subpart) becomes one U+FFFD, so strings that differ only there read alike.
std::string text_string_utf8(std::string_view bytes);

// A Unicode scalar value: a code point that is not a surrogate.
constexpr bool is_character(char32_t value) { return value < 0xD800 || (value > 0xDFFF && value <= 0x10FFFF); }

}  // namespace tessora::text
