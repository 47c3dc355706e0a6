// The tokens of content bytes as the object reader's lexer gives them, with
// words read for speed: numbers are converted while their bytes are scanned,
// and only words that are no plain number of at most seven digits (or an
// integer of at most eighteen) go to the reader's own number syntax. Every
// other token comes from the reader's lexer. While a stream runs, the lexer
// takes the limit facts of the numbers and names it meets on its slow paths,
// which are the only paths such words take.
#pragma once

#include "content/content_syntax.h"
#include "pdf/byte_classes.h"
#include "pdf/lexer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessora::content {

class ContentLexer {
public:
    explicit ContentLexer(std::string_view bytes) : buf_(bytes) {}

    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p < buf_.size() ? p : buf_.size(); }
    // Where the facts of the numbers and names met from now on go; none stops it.
    void collect_limit_facts(SyntaxLimitFacts* facts) { facts_ = facts; }
    SyntaxLimitFacts* limit_facts() const { return facts_; }
    std::string_view bytes() const { return buf_; }

    [[gnu::always_inline]] pdf::lex::Token next() {
        skip_whitespace();
        if (pos_ < buf_.size()) {
            const uint8_t c = uint8_t(buf_[pos_]);
            if (pdf::is_pdf_regular(c)) return word(c);
            // The brackets and strings of TJ's arrays.
            if (c == '[' || c == ']') return single(c == '[' ? pdf::lex::TokenType::ArrayOpen : pdf::lex::TokenType::ArrayClose);
            if (c == '(') {
                if (auto string = literal_string()) return *string;
            }
        }
        // Names, the rest of the strings and delimiters, and the end: the
        // object reader's lexer.
        pdf::lex::Lexer reader(buf_, pos_);
        pdf::lex::Token token = reader.next();
        pos_ = reader.position();
        if (facts_ && token.type == pdf::lex::TokenType::Name) note_name_limit_facts(token.text, *facts_);
        return token;
    }

private:
    void skip_whitespace() {
        const size_t n = buf_.size();
        while (pos_ < n) {
            const uint8_t c = uint8_t(buf_[pos_]);
            if (pdf::is_pdf_whitespace(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < n && !pdf::is_pdf_eol(uint8_t(buf_[pos_]))) ++pos_;
            } else {
                break;
            }
        }
    }

    pdf::lex::Token single(pdf::lex::TokenType type) {
        pdf::lex::Token t;
        t.type = type;
        t.start = pos_;
        t.end = ++pos_;
        return t;
    }

    // A literal string that closes; none for one that runs to the end.
    std::optional<pdf::lex::Token> literal_string() {
        const size_t n = buf_.size();
        size_t depth = 1;
        size_t p = pos_ + 1;
        while (p < n) {
            const char d = buf_[p++];
            if (d == '\\') ++p;
            else if (d == '(') ++depth;
            else if (d == ')' && --depth == 0) {
                pdf::lex::Token t;
                t.type = pdf::lex::TokenType::LiteralString;
                t.start = pos_;
                t.text = buf_.substr(pos_ + 1, p - pos_ - 2);
                t.end = pos_ = p;
                return t;
            }
        }
        return std::nullopt;
    }

    // A run of regular bytes: a number or a keyword.
    [[gnu::always_inline]] pdf::lex::Token word(uint8_t first) {
        using pdf::lex::TokenType;
        const size_t n = buf_.size();
        const size_t start = pos_;
        size_t p = start;
        pdf::lex::Token t;
        t.start = start;
        const bool numeric_start = pdf::is_ascii_digit(first) || first == '+' || first == '-' || first == '.';
        if (numeric_start) {
            // The common numbers read here; anything else ends the fast path.
            bool negative = false;
            if (first == '+' || first == '-') {
                negative = first == '-';
                ++p;
            }
            uint64_t whole = 0;  // wraps past nineteen digits, where it is not read
            size_t digits = 0, fraction = 0;
            bool point = false, plain = true;
            for (; p < n; ++p) {
                const uint8_t c = uint8_t(buf_[p]);
                const uint8_t kind = kWordBytes[c];
                if (kind == kDigit) {
                    whole = whole * 10 + (c - '0');
                    ++digits;
                    fraction += point;
                } else if (kind == kPoint && !point) {
                    point = true;
                } else {
                    plain = kind == kEnd;
                    break;
                }
            }
            if (plain && digits > 0) {
                if (!point && digits <= 18) {
                    t.type = TokenType::Integer;
                    t.integer = negative ? -int64_t(whole) : int64_t(whole);
                    finish(t, p);
                    return t;
                }
                if (point && digits <= 7) {
                    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
                    const float value = float(uint32_t(whole)) / kPowers[fraction];
                    t.type = TokenType::Real;
                    t.real = negative ? -value : value;
                    finish(t, p);
                    return t;
                }
            }
        }
        while (p < n && pdf::is_pdf_regular(uint8_t(buf_[p]))) ++p;
        t.type = TokenType::Keyword;
        t.text = buf_.substr(start, p - start);
        if (numeric_start) {
            if (facts_) note_word_limit_facts(t.text, *facts_);
            if (auto number = pdf::lex::parse_number(t.text)) {
                if (number->is_integer) {
                    t.type = TokenType::Integer;
                    t.integer = number->integer;
                } else {
                    t.type = TokenType::Real;
                    t.real = number->real;
                }
            }
        }
        finish(t, p);
        return t;
    }

    void finish(pdf::lex::Token& t, size_t end) {
        pos_ = end;
        t.end = end;
        t.text = buf_.substr(t.start, end - t.start);
    }

    enum : uint8_t { kDigit, kPoint, kOtherRegular, kEnd };
    static constexpr std::array<uint8_t, 256> kWordBytes = [] {
        std::array<uint8_t, 256> table{};
        for (size_t c = 0; c < 256; ++c) {
            if (!pdf::is_pdf_regular(uint8_t(c))) table[c] = kEnd;
            else if (pdf::is_ascii_digit(uint8_t(c))) table[c] = kDigit;
            else if (c == '.') table[c] = kPoint;
            else table[c] = kOtherRegular;
        }
        return table;
    }();

    std::string_view buf_;
    size_t pos_ = 0;
    SyntaxLimitFacts* facts_ = nullptr;
};

}  // namespace tessora::content
