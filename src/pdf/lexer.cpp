/*
 * Holds the out-of-line parts of the PDF lexer. These read the tokens next() leaves alone
 * (strings, stray delimiters, long numbers and keywords), do the general reference-tail and
 * keyword matches, and turn number text and name, literal and hex string contents into values. The
 * Lexer methods move pos_ over the shared buffer and leave it past whatever they consume. The
 * decoders return a view of the raw text when nothing changes, and otherwise a view of the
 * caller's scratch.
 */
#include "pdf/lexer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessora::pdf::lex {

std::optional<uint64_t> read_unsigned(std::string_view buf, size_t& p, uint64_t max) {
    const size_t start = p;
    uint64_t v = 0;
    while (p < buf.size() && is_ascii_digit(uint8_t(buf[p]))) {
        const uint64_t digit = uint64_t(buf[p] - '0');
        // Checks before multiplying: v·10 + digit passes max exactly when v > (max − digit) / 10.
        // With max 255 and v 25, digit 6 gives 25 > 24 and is rejected (256), while digit 5 gives
        // 25 > 25, false, so 255 is accepted. On rejection p stays past the digits already read.
        if (v > (max - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
        ++p;
    }
    // With no digit at all the result is nothing, and p is unchanged.
    if (p == start) return std::nullopt;
    return v;
}

void Lexer::skip_comments() {
    const size_t n = buf_.size();
    while (pos_ < n) {
        uint8_t c = uint8_t(buf_[pos_]);
        // White space is stepped over. A comment runs up to, but not over, its end-of-line byte,
        // which the next pass takes as white space.
        if (is_pdf_whitespace(c)) {
            ++pos_;
        } else if (c == '%') {
            while (pos_ < n && !is_pdf_eol(uint8_t(buf_[pos_]))) ++pos_;
        } else {
            break;
        }
    }
}

void Lexer::read_other(Token& t) {
    const size_t n = buf_.size();
    // At the end of the buffer the token is End, empty at pos_.
    if (pos_ >= n) {
        t.type = TokenType::End;
        t.end = pos_;
        return;
    }
    // next() took brackets, names, short numbers and the doubled angle brackets.
    const uint8_t c = uint8_t(buf_[pos_]);
    switch (c) {
        case '{':
        case '}':
            t.type = TokenType::Error;
            t.text = "unexpected brace outside a content stream";
            ++pos_;
            break;
        case ')':
            t.type = TokenType::Error;
            t.text = "unbalanced closing parenthesis";
            ++pos_;
            break;
        case '>':
            t.type = TokenType::Error;
            t.text = "unexpected '>'";
            ++pos_;
            break;
        // A single '<' opens a hex string (next() already took "<<"), which runs to the first '>'.
        // Its digits are checked only by decode_hex_string. If it is unterminated, pos_ jumps to
        // the end so the next token is End.
        case '<': {
            const size_t close = buf_.find('>', pos_ + 1);
            if (close == std::string_view::npos) {
                t.type = TokenType::Error;
                t.text = "unterminated hexadecimal string";
                pos_ = n;
            } else {
                t.type = TokenType::HexString;
                t.text = text(pos_ + 1, close);
                pos_ = close + 1;
            }
            break;
        }
        case '(': {
            bool as_written = true;
            // literal_string_end balances nested parentheses and skips escaped bytes. *end is one
            // past the closing ')', so the text runs from after '(' to before ')'.
            const std::optional<size_t> end = literal_string_end(buf_, pos_, as_written);
            if (!end) {
                t.type = TokenType::Error;
                t.text = "unterminated literal string";
                pos_ = n;
            } else {
                t.type = TokenType::LiteralString;
                // verbatim stays true only when the string holds no backslash and no carriage
                // return, so its text can be used without decoding.
                t.verbatim = t.verbatim && as_written;
                t.text = text(pos_ + 1, *end - 1);
                pos_ = *end;
            }
            break;
        }
        default:
            // Returns at once because read_number_or_keyword sets t.end itself.
            read_number_or_keyword(t);
            return;
    }
    t.end = pos_;
}

void Lexer::read_number_or_keyword(Token& t) {
    // next() read the short numbers.
    const size_t start = t.start;
    // Long reals such as 153.59166 are tried in blocks first. Any other word is the run of regular
    // bytes from start.
    if (starts_like_a_number(uint8_t(buf_[start])) && read_long_real(buf_, start, t, t.end)) {
        t.text = text(start, t.end);
        pos_ = t.end;
        return;
    }
    const size_t n = buf_.size();
    size_t p = start;
    while (p < n && is_pdf_regular(uint8_t(buf_[p]))) ++p;
    t.end = p;
    t.text = buf_.substr(start, p - start);
    pos_ = p;
    // A word that starts like a number is a number only if parse_number reads all of it. "1.2.3"
    // stops after "1.2" and so becomes a Keyword, as does a lone "+", which has no digit.
    if (starts_like_a_number(uint8_t(buf_[start]))) {
        if (auto num = parse_number(t.text)) {
            if (num->is_integer) {
                t.type = TokenType::Integer;
                t.integer = num->integer;
            } else {
                t.type = TokenType::Real;
                t.real = num->real;
            }
            return;
        }
    }
    t.type = TokenType::Keyword;
    return;
}

std::optional<uint64_t> Lexer::match_any_reference_tail() {
    const size_t n = buf_.size();
    const char* const data = buf_.data();
    size_t p = pos_;
    // skip works on the local p, so pos_ is left untouched on every failure.
    auto skip = [&] {
        while (p < n) {
            uint8_t c = uint8_t(data[p]);
            if (is_pdf_whitespace(c)) ++p;
            else if (c == '%') {
                while (p < n && !is_pdf_eol(uint8_t(data[p]))) ++p;
            } else break;
        }
    };
    skip();
    const size_t digits_start = p;
    while (p < n && is_ascii_digit(uint8_t(data[p]))) ++p;
    const size_t digits_end = p;
    // The digits must end the word, so "12x R" or an empty digit run gives nothing.
    if (p == digits_start || (p < n && is_pdf_regular(uint8_t(data[p])))) return std::nullopt;
    skip();
    if (p >= n || data[p] != 'R') return std::nullopt;
    // R must stand alone, so "0 Rx" is no reference.
    if (p + 1 < n && is_pdf_regular(uint8_t(data[p + 1]))) return std::nullopt;
    // Nearly every number read here is followed by another number, not by R:
    // the generation's value is only worked out for a reference.
    uint64_t value = 0;
    for (size_t k = digits_start; k < digits_end; ++k) {
        // A digit that could carry the value past 64 bits gives nothing.
        if (value > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + uint64_t(data[k] - '0');
    }
    // Consumes everything through the R.
    pos_ = p + 1;
    return value;
}

bool Lexer::match_keyword(std::string_view keyword) {
    // saved restores pos_, skipped white space included, when the keyword does not match.
    size_t saved = pos_;
    skip_whitespace();
    const size_t n = buf_.size();
    // The keyword must end at the buffer's end or before a non-regular byte, so "obj" does not
    // match "objx".
    if (buf_.substr(pos_, keyword.size()) == keyword &&
        (pos_ + keyword.size() >= n || !is_pdf_regular(uint8_t(buf_[pos_ + keyword.size()])))) {
        pos_ += keyword.size();
        return true;
    }
    pos_ = saved;
    return false;
}

std::optional<Number> parse_number(std::string_view text) {
    const NumberWord number = classify_number(text, 0);
    // The number must span all of the text and hold a digit: "-.", "+" and "12a" all give nothing.
    if (number.end != text.size() || number.digits == 0) return std::nullopt;
    return number_value(number, text);
}

Number number_value(const NumberWord& number, std::string_view text) {
    const bool negative = number.negative;
    // The digits start after any sign. For "-12.5" (5 bytes, 3 digits and a point), int_start is 1
    // and int_digits is 2.
    const size_t int_start = text.size() - number.digits - number.point;
    const size_t int_digits = number.digits - number.fraction;
    Number out;
    // Up to 18 digits fit an int64 exactly, so the accumulated value is used directly.
    if (!number.point && number.digits <= kShortIntegerDigits) {
        const int64_t value = int64_t(number.value);
        out.integer = negative ? -value : value;
        return out;
    }
    if (!number.point) {
        // Accumulate as a negative value so that INT64_MIN is representable.
        int64_t value = 0;
        bool overflow = false;
        for (size_t k = int_start; k < int_start + int_digits; ++k) {
            int d = text[k] - '0';
            // value·10 − d stays at or above INT64_MIN exactly when value ≥ (INT64_MIN + d) / 10,
            // with division rounding toward zero. "9223372036854775808" accumulates to INT64_MIN:
            // with a minus sign it is that integer, and without one it cannot be negated, so it
            // becomes a real.
            if (value < (std::numeric_limits<int64_t>::min() + d) / 10) {
                overflow = true;
                break;
            }
            value = value * 10 - d;
        }
        if (!overflow) {
            if (!negative) {
                if (value == std::numeric_limits<int64_t>::min()) overflow = true;
                else value = -value;
            }
            if (!overflow) {
                out.integer = value;
                return out;
            }
        }
    }
    // Reals and overflowed integers both continue here.
    out.is_integer = false;
    // Few digits: the digits as an integer and the power of ten are both
    // exact floats, so one correctly rounded division gives what a full
    // conversion would.
    if (number.digits <= kShortRealDigits) {
        static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
        // Seven digits stay below 2^24, so the float holds them exactly; "1.5" gives 15 / 10 =
        // 1.5. A fraction of at most 7 keeps the index inside the table.
        const float value = float(uint32_t(number.value)) / kPowers[number.fraction];
        out.real = negative ? -value : value;
        return out;
    }
    float value = 0;
    // Up to 15 digits, number.value has not wrapped. real_from_digits declines the halfway cases,
    // which fall through to the full conversion.
    if (number.digits <= 15 && real_from_digits(number.value, number.fraction, value)) {
        out.real = negative ? -value : value;
        return out;
    }
    // The full conversion reads the text after the sign, because number.value may have wrapped. A
    // trailing point is dropped first.
    std::string_view digits = text.substr(int_start);
    if (!digits.empty() && digits.back() == '.') digits.remove_suffix(1);
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    if (res.ec == std::errc::result_out_of_range) {
        // Out of range with a non-zero integer part means too large; otherwise too small.
        bool large = false;
        for (size_t k = int_start; k < int_start + int_digits; ++k)
            if (text[k] != '0') large = true;
        // from_chars leaves value unchanged on a range error, so it is set explicitly here.
        value = large ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    out.real = negative ? -value : value;
    return out;
}

std::string_view decode_escaped_name(std::string_view raw, std::string& scratch) {
    // With no '#', the raw view is returned without a copy. Otherwise the bytes before the first
    // '#' are copied and the rest are decoded byte by byte.
    size_t hash = raw.find('#');
    if (hash == std::string_view::npos) return raw;
    scratch.assign(raw.substr(0, hash));
    for (size_t i = hash; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '#') {
            int hi = i + 1 < raw.size() ? hex_digit_value(uint8_t(raw[i + 1])) : -1;
            int lo = i + 2 < raw.size() ? hex_digit_value(uint8_t(raw[i + 2])) : -1;
            // When both hex digits are present, "A#20B" gives "A B". A '#' without two hex digits
            // after it is copied as it stands, and the bytes after it are read as usual.
            if (hi >= 0 && lo >= 0) {
                scratch.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        scratch.push_back(c);
    }
    return scratch;
}

std::string_view decode_literal_string(std::string_view raw, std::string& scratch) {
    // Most strings hold neither: one plain pass, where find_first_of would
    // search the set for every byte.
    bool changes = false;
    for (const char c : raw) changes |= c == '\\' || c == '\r';
    if (!changes) return raw;
    // Each raw byte gives at most one output byte, so raw.size() is enough room. The second resize
    // trims the string to the count written.
    scratch.resize(raw.size());
    scratch.resize(decode_literal_string_into(raw, scratch.data()));
    return scratch;
}

size_t decode_literal_string_into(std::string_view raw, char* const out) {
    // Written through a pointer into room sized once, where a push_back per
    // byte would test the room and end the string each time.
    size_t length = 0;
    const size_t n = raw.size();
    for (size_t i = 0; i < n; ++i) {
        char c = raw[i];
        // A bare CR or a CR LF pair reads as one LF.
        if (c == '\r') {
            out[length++] = '\n';
            if (i + 1 < n && raw[i + 1] == '\n') ++i;
            continue;
        }
        if (c != '\\') {
            out[length++] = c;
            continue;
        }
        if (++i >= n) break;  // a lone backslash at the end is dropped
        char e = raw[i];
        switch (e) {
            case 'n': out[length++] = '\n'; break;
            case 'r': out[length++] = '\r'; break;
            case 't': out[length++] = '\t'; break;
            case 'b': out[length++] = '\b'; break;
            case 'f': out[length++] = '\f'; break;
            // A backslash before an end of line continues the line: nothing is written, and a CR
            // LF after it is consumed as one.
            case '\r':
                if (i + 1 < n && raw[i + 1] == '\n') ++i;
                break;
            case '\n': break;
            default:
                // Up to three octal digits are read and kept to the low byte: \101 is 65 ('A'),
                // and \777 (511) gives 0xFF.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i + 1 < n && raw[i + 1] >= '0' && raw[i + 1] <= '7'; ++k) value = value * 8 + (raw[++i] - '0');
                    out[length++] = char(value & 0xFF);
                } else {
                    // Any other escaped byte stands for itself, so \( gives "(".
                    out[length++] = e;
                }
        }
    }
    return length;
}

std::optional<std::string_view> decode_hex_string(std::string_view raw, std::string& scratch) {
    scratch.clear();
    // Two hex digits make one byte, and the extra byte of room covers an odd count.
    scratch.reserve(raw.size() / 2 + 1);
    int high = -1;
    for (char ch : raw) {
        uint8_t c = uint8_t(ch);
        if (is_pdf_whitespace(c)) continue;
        int v = hex_digit_value(c);
        // A byte that is neither hex nor white space gives nothing, and scratch then holds the
        // bytes decoded before it.
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            scratch.push_back(char(high * 16 + v));
            high = -1;
        }
    }
    // An odd final digit becomes the high half of a byte, so "ABC" gives 0xAB 0xC0.
    if (high >= 0) scratch.push_back(char(high * 16));
    return std::string_view(scratch);
}

}  // namespace tessora::pdf::lex
