// PDF tokens over one byte buffer (byte classes in pdf/byte_classes.h), and the
// decoding of names and strings. The lexer never allocates; decoding writes
// into a caller's scratch buffer only when the bytes as written differ from
// the value (escapes, #xx, line ends inside strings).
#pragma once

#include "pdf/byte_classes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessora::pdf::lex {

// An unsigned decimal run at p, advancing p past it. Nothing when there is no
// digit or the value passes `max`.
std::optional<uint64_t> read_unsigned(std::string_view buf, size_t& p, uint64_t max);

enum class TokenType : uint8_t {
    End,            // no more input
    Integer,
    Real,
    Name,           // text: the bytes after the slash, undecoded
    LiteralString,  // text: the bytes between the outer parentheses, unescaped
    HexString,      // text: the bytes between < and >
    ArrayOpen,
    ArrayClose,
    DictOpen,
    DictClose,
    Keyword,        // any other run of regular characters (true, R, obj, ...)
    Error,          // text: a fixed description
};

struct Token {
    TokenType type = TokenType::End;
    size_t start = 0;  // first byte of the token in the buffer
    size_t end = 0;    // one past its last byte
    std::string_view text;
    int64_t integer = 0;
    float real = 0;
};

class Lexer {
public:
    Lexer(std::string_view buffer, size_t position) : buf_(buffer), pos_(position < buffer.size() ? position : buffer.size()) {}

    Token next();
    // Skips white space and comments.
    void skip_whitespace();
    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p < buf_.size() ? p : buf_.size(); }
    std::string_view buffer() const { return buf_; }

    // When the bytes from the current position are "<ws> G <ws> R" (G an
    // unsigned integer, R delimited), consumes them and gives G.
    std::optional<uint64_t> match_reference_tail();
    // When the next token is exactly this keyword, consumes it.
    bool match_keyword(std::string_view keyword);

private:
    // The number or keyword starting at t.start (the current position).
    void read_number_or_keyword(Token& t);

    std::string_view buf_;
    size_t pos_;
};

// Reads the number syntax of PDF ([+-] digits [. digits] or [+-] . digits).
// Integers that overflow 64 bits become reals; reals keep single precision,
// with overflow giving +-infinity.
struct Number {
    bool is_integer = true;
    int64_t integer = 0;
    float real = 0;
};
std::optional<Number> parse_number(std::string_view text);

// The common numbers, read while their end is found: a sign, digits and at
// most one point up to the end of the regular bytes, with at most eighteen
// digits for an integer and seven with a point. Sets the type, the value and
// the end of `t`, which starts at t.start (a byte of `bytes`), and gives true;
// false for any other word, which parse_number reads. Both lexers read numbers
// this way, so they give the same values, those of parse_number.
[[gnu::always_inline]] inline bool read_short_number(std::string_view bytes, Token& t) {
    const char* const data = bytes.data();
    const size_t n = bytes.size();
    size_t p = t.start;
    const bool negative = data[p] == '-';
    if (data[p] == '+' || data[p] == '-') ++p;
    // The digits before and after the point in loops of their own, their
    // counts taken from the positions.
    uint64_t whole = 0;  // wraps past nineteen digits, where it is not read
    const size_t whole_start = p;
    for (uint32_t digit; p < n && (digit = uint32_t(uint8_t(data[p])) - '0') < 10; ++p) whole = whole * 10 + digit;
    size_t digits = p - whole_start, fraction = 0;
    const bool point = p < n && data[p] == '.';
    if (point) {
        const size_t fraction_start = ++p;
        for (uint32_t digit; p < n && (digit = uint32_t(uint8_t(data[p])) - '0') < 10; ++p) whole = whole * 10 + digit;
        fraction = p - fraction_start;
        digits += fraction;
    }
    if (digits == 0 || (p < n && is_pdf_regular(uint8_t(data[p])))) return false;
    if (!point) {
        if (digits > 18) return false;
        t.type = TokenType::Integer;
        t.integer = negative ? -int64_t(whole) : int64_t(whole);
    } else {
        if (digits > 7) return false;
        static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
        const float value = float(uint32_t(whole)) / kPowers[fraction];
        t.type = TokenType::Real;
        t.real = negative ? -value : value;
    }
    t.end = p;
    return true;
}

// Name bytes after #xx decoding; a # not followed by two hex digits is kept.
// Returns a view of `raw` when nothing changes, otherwise of `scratch`.
std::string_view decode_escaped_name(std::string_view raw, std::string& scratch);
// Names are short and seldom escaped: a plain look for '#' before the call.
inline std::string_view decode_name(std::string_view raw, std::string& scratch) {
    for (const char c : raw)
        if (c == '#') return decode_escaped_name(raw, scratch);
    return raw;
}
// Literal string contents after escapes; an unescaped end of line reads as LF.
std::string_view decode_literal_string(std::string_view raw, std::string& scratch);
// Hexadecimal string contents; white space is ignored and an odd final digit
// is completed with 0. Nothing when a byte is neither hex nor white space.
std::optional<std::string_view> decode_hex_string(std::string_view raw, std::string& scratch);

}  // namespace tessora::pdf::lex
