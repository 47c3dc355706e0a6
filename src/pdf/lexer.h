// PDF tokens over one byte buffer (byte classes in pdf/byte_classes.h), and the
// decoding of names and strings. The lexer never allocates; decoding writes
// into a caller's scratch buffer only when the bytes as written differ from
// the value (escapes, #xx, line ends inside strings).
#pragma once

#include "base/byte_loads.h"
#include "pdf/byte_classes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // Name and LiteralString: the text is the value as it stands (no # in a
    // name; no backslash or carriage return in a string), so that a reader
    // need not look at its bytes again to decode it.
    bool verbatim = true;
    size_t start = 0;  // first byte of the token in the buffer
    size_t end = 0;    // one past its last byte
    std::string_view text;
    int64_t integer = 0;
    float real = 0;
};

// White space and '%': the bytes before a token that skip_whitespace steps over.
inline constexpr auto kLeadsNoToken = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_pdf_whitespace(uint8_t(c)) || c == '%';
    return table;
}();
// The regular bytes but '#': those a name holds as written.
inline constexpr auto kPlainNameByte = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = is_pdf_regular(uint8_t(c)) && c != '#';
    return table;
}();

// One past the literal string opened at `open` (which holds the "("),
// none when it does not close before the end. Both lexers read strings
// through it.
// `as_written` tells whether it holds no backslash and no carriage
// return, so that its bytes are its value.
inline std::optional<size_t> literal_string_end(std::string_view bytes, size_t open, bool& as_written) {
    size_t depth = 1;
    as_written = true;
    size_t p = open + 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time to the next parenthesis, backslash or
    // carriage return, nearly always the one that closes the string.
    const char* const data = bytes.data();
    while (p + 16 <= bytes.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        // ( and ) differ in bit 0 alone.
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8('(')),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
        const unsigned mask = unsigned(_mm_movemask_epi8(hit));
        if (!mask) {
            p += 16;
            continue;
        }
        p += size_t(__builtin_ctz(mask));
        const char c = data[p];
        if (c == '\\') {
            p += 2;
            as_written = false;
            continue;
        }
        if (c == ')' && --depth == 0) return p + 1;
        if (c == '(') ++depth;
        else if (c == '\r') as_written = false;
        ++p;
    }
#endif
    for (; p < bytes.size(); ++p) {
        const char c = bytes[p];
        if (c == '\\') {
            ++p;
            as_written = false;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return p + 1;
        } else if (c == '\r') {
            as_written = false;
        }
    }
    return std::nullopt;
}

class Lexer {
public:
    Lexer(std::string_view buffer, size_t position) : buf_(buffer), pos_(position < buffer.size() ? position : buffer.size()) {}

    // Inline for the tokens most objects are made of (names, short numbers,
    // brackets): the object parser reads every token of every object here,
    // and a call per token cost more than reading most of them.
    [[gnu::always_inline]] Token next();
    // Skips white space and comments. Most tokens follow the last one
    // directly: one test of the byte at hand settles those.
    void skip_whitespace() {
        const size_t n = buf_.size();
        if (pos_ >= n || !kLeadsNoToken[uint8_t(buf_[pos_])]) return;
        // The others mostly follow one byte of white space.
        if (pos_ + 1 < n && buf_[pos_] != '%' && !kLeadsNoToken[uint8_t(buf_[pos_ + 1])]) {
            ++pos_;
            return;
        }
        while (pos_ < n && is_pdf_whitespace(uint8_t(buf_[pos_]))) ++pos_;
        if (pos_ < n && buf_[pos_] == '%') skip_comments();
    }
    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p < buf_.size() ? p : buf_.size(); }
    std::string_view buffer() const { return buf_; }

    // When the bytes from the current position are "<ws> G <ws> R" (G an
    // unsigned integer, R delimited), consumes them and gives G.
    std::optional<uint64_t> match_reference_tail() {
        // " 0 R" before a delimiter, as nearly every writer writes a
        // reference, without the general reading of the tail.
        const size_t left = buf_.size() - pos_;
        if (left >= 4 && std::string_view(buf_.data() + pos_, 4) == " 0 R" &&
            (left == 4 || !is_pdf_regular(uint8_t(buf_[pos_ + 4])))) {
            pos_ += 4;
            return 0;
        }
        // A number in an array or before a key is no reference.
        if (left == 0 || (is_pdf_delimiter(uint8_t(buf_[pos_])) && buf_[pos_] != '%')) return std::nullopt;
        // Nor is a number one space before a word that is no unsigned
        // integer, or before an integer and a word that is not R: the
        // numbers of arrays, told apart without the general reading.
        if (buf_[pos_] == ' ' && left >= 2) {
            const char* const data = buf_.data();
            size_t p = pos_ + 1;
            while (p < buf_.size() && is_ascii_digit(uint8_t(data[p]))) ++p;
            const size_t digits = p - pos_ - 1;
            const uint8_t after = digits == 0 ? uint8_t(data[p]) : p + 1 < buf_.size() && data[p] == ' ' ? uint8_t(data[p + 1]) : 'R';
            if (after != 'R' && after != '%' && !is_pdf_whitespace(after)) return std::nullopt;
        }
        return match_any_reference_tail();
    }
    // When the next token is exactly this keyword, consumes it.
    bool match_keyword(std::string_view keyword);

private:
    // Comments, and the white space between and after them.
    void skip_comments();
    // The token at the current position when it is none of those next() reads inline.
    void read_other(Token& t);
    // The number or keyword starting at t.start (the current position).
    void read_number_or_keyword(Token& t);
    std::optional<uint64_t> match_any_reference_tail();
    std::string_view text(size_t start, size_t end) const { return std::string_view(buf_.data() + start, end - start); }

    std::string_view buf_;
    size_t pos_;
};

// Reads the number syntax of PDF ([+-] digits [. digits] or [+-] . digits,
// classify_number's grammar): nothing for text that is not one number.
// Integers that overflow 64 bits become reals; reals keep single precision,
// with overflow giving +-infinity.
struct Number {
    bool is_integer = true;
    int64_t integer = 0;
    float real = 0;
};
std::optional<Number> parse_number(std::string_view text);

// Numbers eight bytes at a time: the digits of a number are found by their
// bits and read with three multiplications, where a loop over them would end
// at a byte no branch predictor foresees, once for each part of each number.
namespace number_blocks {

// Each byte of `word` that is no decimal digit marked by its high bits (the
// bytes after the first one so marked may be marked wrongly).
constexpr uint64_t non_digits(uint64_t word) {
    const uint64_t values = word ^ 0x3030303030303030u;  // digits become 0 to 9
    return (values | (values + 0x0606060606060606u)) & 0xF0F0F0F0F0F0F0F0u;
}
// How many of the bytes lead before the first one `marks` marks: 8 for none.
constexpr unsigned leading_bytes(uint64_t marks) { return marks ? unsigned(__builtin_ctzll(marks)) / 8 : 8; }
// The number the first `count` (1 to 8) digits of `word` write, which holds
// the first digit in its lowest byte.
constexpr uint64_t digits_value(uint64_t word, unsigned count) {
    uint64_t v = (word ^ 0x3030303030303030u) << (8 * (8 - count));  // the digits last, zeros before
    v = v * 10 + (v >> 8);                                            // pairs of digits
    return (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
            (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
           32;
}

}  // namespace number_blocks

// The digits a number read while its end is found may hold: eighteen for an
// integer, which cannot overflow 64 bits, and seven with a point, whose
// digits and power of ten are exact floats, so that one division rounds as
// the full conversion does. Longer numbers go to parse_number.
inline constexpr size_t kShortIntegerDigits = 18;
inline constexpr size_t kShortRealDigits = 7;

// A digit, a sign or a point: the bytes a number word starts with.
// Tested on nearly every word: one bit each of a mask from '+' on.
constexpr bool starts_like_a_number(uint8_t c) {
    constexpr uint32_t kNumberStarts = [] {
        uint32_t mask = 0;
        for (char start : std::string_view("+-.0123456789")) mask |= 1u << (start - '+');
        return mask;
    }();
    const unsigned offset = unsigned(c) - '+';
    return offset < 32 && (kNumberStarts >> offset & 1);
}

// The number syntax from a word's first byte, the one grammar of numbers
// both lexers and the pass before a content stream runs read by: a sign,
// digits and at most one point.
struct NumberWord {
    size_t end = 0;       // one past the sign, the digits and the point
    size_t digits = 0;    // before and after the point
    size_t fraction = 0;  // after the point
    bool point = false;
    bool negative = false;
    bool ends_word = false;  // at the end of the bytes or of their regular run
    uint64_t value = 0;      // the digits as one integer, wrapping past nineteen
    // The whole word reads as a number.
    bool is_number() const { return digits > 0 && ends_word; }
    // read_short_number reads it.
    bool reads_fast() const { return is_number() && digits <= (point ? kShortRealDigits : kShortIntegerDigits); }
};
[[gnu::always_inline]] inline NumberWord classify_number(std::string_view bytes, size_t start) {
    const char* const data = bytes.data();
    const size_t n = bytes.size();
    NumberWord number;
    size_t p = start;
    number.negative = p < n && data[p] == '-';
    if (p < n && (data[p] == '+' || number.negative)) ++p;
    // The digits before and after the point in loops of their own, their
    // counts taken from the positions.
    uint64_t value = 0;
    const size_t whole_start = p;
    for (uint32_t digit; p < n && (digit = uint32_t(uint8_t(data[p])) - '0') < 10; ++p) value = value * 10 + digit;
    number.digits = p - whole_start;
    number.point = p < n && data[p] == '.';
    if (number.point) {
        const size_t fraction_start = ++p;
        for (uint32_t digit; p < n && (digit = uint32_t(uint8_t(data[p])) - '0') < 10; ++p) value = value * 10 + digit;
        number.fraction = p - fraction_start;
        number.digits += number.fraction;
    }
    number.end = p;
    number.ends_word = p == n || !is_pdf_regular(uint8_t(data[p]));
    number.value = value;
    return number;
}
// The value of `number`, a number that spans all of `text`.
Number number_value(const NumberWord& number, std::string_view text);

// The float nearest to `digits` / 10^`fraction`, for at most fifteen digits;
// false in the rare case this cannot tell it cheaply. Up to fifteen digits,
// the digits and the power of ten are exact doubles, so one division rounds
// once; rounding that to a float gives the correctly rounded float unless it
// lands halfway between two floats.
inline bool real_from_digits(uint64_t digits, size_t fraction, float& real) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double exact = double(digits) / kPowers[fraction];
    // The 29 bits a double holds below a float's precision.
    constexpr uint64_t kBelowFloat = (uint64_t(1) << 29) - 1;
    if ((std::bit_cast<uint64_t>(exact) & kBelowFloat) == (kBelowFloat + 1) / 2) return false;
    real = float(exact);
    return true;
}

// The reals of eight to fourteen digits whose point and first seven digits
// fill the eight bytes after their sign, common in drawings ("153.59166"),
// read in two blocks of eight bytes with the value parse_number gives. Sets
// the value of `t` and `end` and gives true, as read_short_number does; false
// for any other word, and then writes nothing. Out of line from
// read_short_number: a branch for them there costs every short number more
// than these save.
template <typename NumberToken>
bool read_long_real(std::string_view bytes, size_t start, NumberToken& t, size_t& end) {
    static constexpr uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const char* const data = bytes.data();
    size_t p = start;
    const bool negative = data[p] == '-';
    if (data[p] == '+' || negative) ++p;
    if (bytes.size() - p < 16) return false;
    const uint64_t word = load_little_endian(data + p, 8);
    const uint64_t marks = number_blocks::non_digits(word);
    const unsigned whole = number_blocks::leading_bytes(marks);
    if (whole == 8 || uint8_t(word >> (8 * whole)) != '.') return false;
    // Every byte after the point a digit: the point marks no byte after it.
    if (whole < 7 && (marks >> (8 * (whole + 1))) != 0) return false;
    const uint64_t rest = load_little_endian(data + p + 8, 8);
    const unsigned more = number_blocks::leading_bytes(number_blocks::non_digits(rest));
    if (more == 0 || more == 8 || is_pdf_regular(uint8_t(rest >> (8 * more)))) return false;
    // The point taken out: the digits after it moved down one byte.
    const uint64_t whole_bytes = (uint64_t(1) << (8 * whole)) - 1;
    const uint64_t joined = (word & whole_bytes) | ((word >> 8) & ~whole_bytes);
    const uint64_t digits =
        number_blocks::digits_value(joined, 7) * kScales[more] + number_blocks::digits_value(rest, more);
    float real = 0;
    if (!real_from_digits(digits, 7 - whole + more, real)) return false;
    t.type = TokenType::Real;
    t.real = negative ? -real : real;
    end = p + 8 + more;
    return true;
}

// The common numbers, read while their end is found: those that
// NumberWord::reads_fast names. Sets the type and the value of `t` (a token
// with a type, an integer and a real) and `end`, for the number that starts
// at `start` (a byte of `bytes`), and gives true; false for any other word,
// which parse_number reads, and then writes nothing. Both lexers read
// numbers this way, so they give the same values, those of parse_number.
template <typename NumberToken>
[[gnu::always_inline]] inline bool read_short_number(std::string_view bytes, size_t start, NumberToken& t,
                                                     size_t& end) {
    // A block of eight bytes holds the digits and the point of a short real.
    static_assert(kShortRealDigits == 7);
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* const data = bytes.data();
    const size_t n = bytes.size();
    size_t p = start;
    const bool negative = data[p] == '-';
    if (data[p] == '+' || negative) ++p;
    // Eight bytes at once where they follow the sign and hold the whole
    // number's digits before any point.
    if (n - p >= 8) {
        const uint64_t word = load_little_endian(data + p, 8);
        const uint64_t marks = number_blocks::non_digits(word);
        const unsigned whole = number_blocks::leading_bytes(marks);
        if (whole < 8 && uint8_t(word >> (8 * whole)) != '.') {
            const size_t stop = p + whole;
            if (whole == 0 || is_pdf_regular(uint8_t(data[stop]))) return false;
            const int64_t value = int64_t(number_blocks::digits_value(word, whole));
            t.type = TokenType::Integer;
            t.integer = negative ? -value : value;
            end = stop;
            return true;
        }
        if (whole < 8) {
            // The fraction's digits, up to the end of the word (one more
            // digit after it would be one too many). The point marks no
            // byte after it.
            const uint64_t fraction_marks = whole < 7 ? marks >> (8 * (whole + 1)) : 0;
            const unsigned fraction = std::min(number_blocks::leading_bytes(fraction_marks), unsigned(kShortRealDigits) - whole);
            const unsigned digits = whole + fraction;
            const size_t stop = p + whole + 1 + fraction;
            if (digits == 0 || (stop < n && is_pdf_regular(uint8_t(data[stop])))) return false;
            // The point taken out: the fraction's digits moved down one byte.
            const uint64_t whole_bytes = (uint64_t(1) << (8 * whole)) - 1;
            const uint64_t joined = (word & whole_bytes) | ((word >> 8) & ~whole_bytes);
            const float value = float(uint32_t(number_blocks::digits_value(joined, digits))) / kPowers[fraction];
            t.type = TokenType::Real;
            t.real = negative ? -value : value;
            end = stop;
            return true;
        }
        // Eight digits or more: a long integer, read below.
    }
    const NumberWord number = classify_number(bytes, start);
    if (!number.reads_fast()) return false;
    if (!number.point) {
        t.type = TokenType::Integer;
        t.integer = negative ? -int64_t(number.value) : int64_t(number.value);
    } else {
        const float value = float(uint32_t(number.value)) / kPowers[number.fraction];
        t.type = TokenType::Real;
        t.real = negative ? -value : value;
    }
    end = number.end;
    return true;
}
inline bool read_short_number(std::string_view bytes, Token& t) { return read_short_number(bytes, t.start, t, t.end); }

[[gnu::always_inline]] inline Token Lexer::next() {
    skip_whitespace();
    Token t;
    t.start = pos_;
    const size_t n = buf_.size();
    if (pos_ < n) {
        const uint8_t c = uint8_t(buf_[pos_]);
        if (c == '/') {
            size_t p = pos_ + 1;
            while (p < n && kPlainNameByte[uint8_t(buf_[p])]) ++p;
            // An escape ends the plain run; the name goes on to the end of its regular bytes.
            const bool escape = p < n && buf_[p] == '#';
            if (escape)
                while (p < n && is_pdf_regular(uint8_t(buf_[p]))) ++p;
            t.type = TokenType::Name;
            t.verbatim = !escape;
            t.text = text(pos_ + 1, p);
            t.end = pos_ = p;
            return t;
        }
        if (starts_like_a_number(c) && read_short_number(buf_, t.start, t, t.end)) {
            t.text = text(t.start, t.end);
            pos_ = t.end;
            return t;
        }
        if (c == '[' || c == ']') {
            t.type = c == '[' ? TokenType::ArrayOpen : TokenType::ArrayClose;
            t.end = ++pos_;
            return t;
        }
        if ((c == '<' || c == '>') && pos_ + 1 < n && buf_[pos_ + 1] == char(c)) {
            t.type = c == '<' ? TokenType::DictOpen : TokenType::DictClose;
            t.end = pos_ += 2;
            return t;
        }
    }
    read_other(t);
    return t;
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
// The same written to `out`, which has room for raw.size() bytes (never
// fewer are needed); the count written. For callers that know the string
// holds an escape or a carriage return and keep the bytes in room of their own.
size_t decode_literal_string_into(std::string_view raw, char* out);
// Hexadecimal string contents; white space is ignored and an odd final digit
// is completed with 0. Nothing when a byte is neither hex nor white space.
std::optional<std::string_view> decode_hex_string(std::string_view raw, std::string& scratch);

}  // namespace tessora::pdf::lex
