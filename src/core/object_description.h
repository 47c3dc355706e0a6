// Turning PDF objects and byte strings into text: the report notation of
// objects (used for document information values and the messages that
// quote them), PDF text strings, and one-character-per-byte signatures.
// Pure functions; none of them fails or reads anything but its argument.
#pragma once

#include "pdf/object.h"

#include <string>
#include <string_view>

namespace tessora::core::object_description {

// The fixed text that stands for every boolean, true and false alike: a
// qualified class name with an identity marker, 37 characters in all.
inline constexpr std::string_view kBooleanNotation = "org.tessora.pdf.PdfBoolean@<identity>";

// Any object in the report notation: null, the boolean text,
// integers in decimal, reals to six places with trailing zeros dropped (one
// kept after the point), "/" and the name as UTF-8, strings through
// decode_text_string, arrays as "[a, b]" of their elements,
// "dictionary(size = N)", "stream(size = N)" with the stored data's length,
// and "N G R". Nothing is resolved. Nesting of any depth is rendered without
// native recursion.
std::string object_notation(const pdf::Object& object);

// A PDF text string as UTF-8: UTF-16BE after FE FF, UTF-8 after EF BB BF,
// PDFDocEncoding otherwise. Ill-formed parts (unpaired surrogates, an odd
// final byte, invalid UTF-8 sequences, the undefined codes 0x7F and 0x9F)
// become U+FFFD, so strings that differ only there read alike: comparisons
// take text::text_string_code_points instead.
std::string decode_text_string(std::string_view bytes);

// One character per byte, each byte taken as the code point of its value
// (ISO 8859-1), as UTF-8.
std::string signature(std::string_view bytes);

}  // namespace tessora::core::object_description
