// Type 1 font programs (/FontFile streams) and the /CharSet string of a font
// descriptor. Byte scanners, not PostScript interpreters: they look for fixed token
// patterns and never fail; a program that does not match simply yields fewer names.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tessora::fontfile {

inline constexpr uint16_t kType1EexecKey = 55665;
inline constexpr uint16_t kType1CharstringKey = 4330;

// The data of the PFB segments of a program that starts with a segment header, headers
// dropped; any other input unchanged.
std::string type1_pfb_payload(std::string_view program);

// The ciphertext of the bytes that follow the "eexec" keyword: hexadecimal text turned
// into bytes, or binary bytes as they stand.
std::string type1_eexec_ciphertext(std::string_view after_eexec);

// The format's decryption; the first `drop` plain bytes are left out.
std::string type1_decrypt(std::string_view ciphertext, uint16_t key, uint64_t drop);

// The entries of the program's /CharStrings ("/name n RD <n bytes>", with any
// token in place of RD), read from one decryption of its private part. Here
// and in the encoding a name is the program's bytes, UTF-8 or not, as a font
// dictionary's names are matched with them.
struct Type1ProgramGlyphs {
    std::set<std::string> names;
    // Glyph name to advance width, from the hsbw or sbw operator at the start
    // of each charstring.
    std::map<std::string, double> widths;
};

Type1ProgramGlyphs type1_program_glyphs(std::string_view program);

// The built-in encoding of the clear-text part.
struct Type1ProgramEncoding {
    std::map<uint8_t, std::string> entries;
    bool uses_standard_encoding = false;
};

Type1ProgramEncoding type1_program_encoding(std::string_view program);

// The names of a /CharSet string, as its bytes; borrowed from it.
std::set<std::string_view> type1_charset_names(std::string_view charset);

// The horizontal scale (first element) of the /FontMatrix the clear-text part defines;
// 0.001, the scale of the usual 1000-unit em, when it defines none or its matrix is not
// six numbers.
double type1_font_matrix_scale(std::string_view program);

}  // namespace tessora::fontfile
