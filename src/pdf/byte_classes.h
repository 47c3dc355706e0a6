// The byte classes of PDF syntax and hexadecimal digits, shared by the object
// reader's lexer and the raw-byte scans that read the input beside it, so the
// two never disagree about where a token ends.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tessora::pdf {

namespace byte_class_table {
enum : uint8_t { kRegular = 0, kWhitespace = 1, kDelimiter = 2 };
constexpr std::array<uint8_t, 256> make() {
    std::array<uint8_t, 256> table{};
    for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) table[c] = kWhitespace;
    for (char c : std::string_view("()<>[]{}/%")) table[static_cast<unsigned char>(c)] = kDelimiter;
    return table;
}
inline constexpr std::array<uint8_t, 256> kTable = make();
}  // namespace byte_class_table

// NUL, TAB, LF, FF, CR and SPACE.
constexpr bool is_pdf_whitespace(unsigned char c) { return byte_class_table::kTable[c] == byte_class_table::kWhitespace; }
// ( ) < > [ ] { } / %
constexpr bool is_pdf_delimiter(unsigned char c) { return byte_class_table::kTable[c] == byte_class_table::kDelimiter; }
// Neither white space nor a delimiter: the bytes of numbers, keywords and names.
constexpr bool is_pdf_regular(unsigned char c) { return byte_class_table::kTable[c] == byte_class_table::kRegular; }
// White space without NUL (TAB, LF, FF, CR, SPACE): what separates the fields
// of cross-reference lines and what hexadecimal text may hold between digits.
constexpr bool is_pdf_blank(unsigned char c) { return c != 0x00 && is_pdf_whitespace(c); }
constexpr bool is_pdf_eol(unsigned char c) { return c == '\n' || c == '\r'; }
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// -1 when c is not a hexadecimal digit.
constexpr int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace tessora::pdf
