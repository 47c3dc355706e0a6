// Simple-font encodings: the four built-in code-to-glyph-name tables
// (StandardEncoding, MacRomanEncoding, MacExpertEncoding and WinAnsiEncoding
// of ISO 32000-1 Annex D), a simple font's encoding as a base encoding plus
// /Differences (content/font_encoding.h reads it from a font dictionary), the
// Unicode value of every glyph name those tables use, and the fixed
// glyph-name sets.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::fontfile::encodings {

enum class PredefinedEncoding : uint8_t { Standard, MacRoman, MacExpert, WinAnsi };

// "MacRomanEncoding", "MacExpertEncoding" and "WinAnsiEncoding", exactly.
// Every other name gives none, "StandardEncoding" included: a font that names
// it is read as a font without a base encoding.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name);

// The glyph name of a code; none where the table is empty. Codes 0 to 31 are
// empty in every table.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, uint8_t code);

// The lowest code whose glyph name is `name`; none when the table lacks it.
std::optional<uint8_t> code_of_glyph_name(PredefinedEncoding encoding, std::string_view name);

// The Unicode value of a glyph name of the four tables (from the Adobe Glyph
// List); none for every other name.
std::optional<char32_t> glyph_unicode(std::string_view glyph_name);

// The Unicode value of a code in a built-in encoding: its glyph name's value.
std::optional<char32_t> code_unicode(PredefinedEncoding encoding, uint8_t code);

// A simple font's /Encoding. An empty map without a base encoding means the
// dictionary gives no usable encoding.
struct SimpleFontEncoding {
    // The names as the file holds them: a glyph procedure or charstring is
    // found by these bytes, and a name that is not UTF-8 matches no table.
    std::map<uint8_t, std::string> differences;
    std::optional<PredefinedEncoding> base_encoding;

    // The /Differences name of the code, else the base encoding's name. Callers
    // that have a fallback (a program's built-in encoding) apply it themselves.
    std::optional<std::string_view> glyph_name(uint8_t code) const;

    friend bool operator==(const SimpleFontEncoding&, const SimpleFontEncoding&) = default;
};

// True when some code of one of the four tables carries exactly this name.
bool is_adobe_glyph_name(std::string_view name);

// A fixed set of glyph names of the Symbol font: deliberately not the whole
// Symbol encoding (the ASCII punctuation and digit names, among others, are
// left out).
bool is_symbol_glyph_name(std::string_view name);
// The set, sorted by bytes; only the tests list it.
std::span<const std::string_view> symbol_glyph_names();

// The names of the Latin character set of ISO 32000-1 Annex D.2: every name of
// the Standard, MacRoman and WinAnsi tables, and `minus`, which only
// PDFDocEncoding holds. The MacExpert names (`ff`, `Asmall`) are not Latin
// names. Sorted by bytes; only the tests list them.
std::span<const std::string_view> latin_set_glyph_names();
bool is_latin_set_glyph_name(std::string_view name);

// The names of the Symbol set of ISO 32000-1 Annex D.5: every name of the
// Symbol font's encoding, `Euro` included. Sorted by bytes; only the tests list them.
std::span<const std::string_view> symbol_set_glyph_names();
bool is_symbol_set_glyph_name(std::string_view name);

}  // namespace tessora::fontfile::encodings
