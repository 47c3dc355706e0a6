// The one lexer of content bytes, in two modes.
//
// Running, it gives the tokens as the object reader's lexer gives them, with
// words read for speed: numbers are converted while their bytes are scanned
// (a number read so carries its value, not its text), and only words that
// are no plain number of at most seven digits (or an integer of at most
// eighteen) go to the reader's own number syntax. Names,
// the strings and brackets of TJ's arrays and closed hexadecimal strings are
// read here as the reader's lexer reads them; every other token comes from
// that lexer. It knows no limit: the facts of the raw bytes are all taken
// before the stream runs.
//
// Fast, it passes over the bytes with the same token boundaries and reads
// only what it is asked for: the balance, whether the running mode reads
// every operand, the facts of strings, words and names, and the inline
// images. Outside arrays and dictionaries it looks at the delimiters and at
// the few places where a word or name could lie beyond the thresholds.
#pragma once

#include "content/content_syntax.h"
#include "pdf/byte_classes.h"
#include "pdf/lexer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::content {

enum class ContentTokenKind : uint8_t {
    Name,        // a /name
    Word,        // a run of regular bytes: numbers, operators, true, false, null
    ArrayStart,  // [
    ArrayEnd,    // ]
    Other,       // a literal or hexadecimal string, <<, or one of ) > { }
};

// Where a token stands, without its bytes.
struct ContentTokenBounds {
    ContentTokenKind kind = ContentTokenKind::Other;
    size_t start = 0;
    size_t end = 0;  // exclusive
};

// What decides whether and how a stream runs, from one fast pass over its
// bytes: the balance, whether the running mode reads every operand (known
// before the first operator runs, so that a stream that ends in bytes the
// decoder refuses runs nothing at all), and the facts of its strings, words
// and names (meaningful only when balanced), all recorded before it runs.
struct ContentSyntaxCheck {
    bool balanced = false;
    bool decodable = false;  // only ever true when balanced
    SyntaxLimitFacts facts;
};

class ContentLexer {
public:
    explicit ContentLexer(std::string_view bytes) : buf_(bytes) {}

    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p < buf_.size() ? p : buf_.size(); }
    std::string_view bytes() const { return buf_; }
    // Whether the last literal string next() gave holds its value as written.
    bool string_as_written() const { return string_as_written_; }

    // ------------------------------------------------------------ running

    [[gnu::always_inline]] pdf::lex::Token next() {
        skip_whitespace();
        if (pos_ < buf_.size()) {
            const uint8_t c = uint8_t(buf_[pos_]);
            if (pdf::is_pdf_regular(c)) return word(c);
            // The brackets and strings of TJ's arrays.
            if (c == '[' || c == ']') return single(c == '[' ? pdf::lex::TokenType::ArrayOpen : pdf::lex::TokenType::ArrayClose);
            // A string comes back as a plain token, End when it does not
            // close: an optional around it would be built on the stack in
            // pieces and copied whole, a stall on every string.
            if (c == '(') {
                pdf::lex::Token string = literal_string();
                if (string.type != pdf::lex::TokenType::End) return string;
            }
            if (c == '/') return name();
            if (c == '<') {
                pdf::lex::Token hex = hex_string();
                if (hex.type != pdf::lex::TokenType::End) return hex;
            }
        }
        // The rest of the strings and delimiters, and the end: the object
        // reader's lexer.
        pdf::lex::Lexer reader(buf_, pos_);
        pdf::lex::Token token = reader.next();
        pos_ = reader.position();
        return token;
    }

    // The next token's kind and bounds, none once only white space and
    // comments remain. A string or hexadecimal string that does not close
    // runs to the end.
    std::optional<ContentTokenBounds> next_bounds();

    // --------------------------------------------------------------- fast

    // From the start of the bytes, skipping `images`, each read as the word
    // BI; strings, words and names measured against `thresholds`.
    ContentSyntaxCheck check_syntax(const ValueThresholds& thresholds, std::span<const InlineImageSpan> images = {});
    // From the position: strings, arrays and dictionaries all close, and
    // nothing closes that was not opened (braces are not tracked).
    bool balanced();
    // From the start, `images` skipped: the facts of strings, words and names
    // with every word and name read one at a time, as the running mode meets
    // them; whether the bytes are balanced. The pass the tests and the
    // fuzzer hold check_syntax to.
    bool read_every_limit_fact(SyntaxLimitFacts& facts, const ValueThresholds& thresholds,
                               std::span<const InlineImageSpan> images = {});
    // From the start: every complete inline image (BI ... ID data EI at array
    // depth 0); an image ends at the first EI that stands between white space
    // or delimiters, or at the end. An image whose header never reaches ID is
    // none.
    InlineImageTokenization inline_images();

    // ---------------------------------------------------------- boundaries

    // One past the regular bytes from `p`.
    static size_t regular_run_end(std::string_view bytes, size_t p) {
        while (p < bytes.size() && pdf::is_pdf_regular(uint8_t(bytes[p]))) ++p;
        return p;
    }
    // One past the literal string opened at `open` (which holds the "("),
    // none when it does not close before the end.
    // `as_written` tells whether it holds no backslash and no carriage
    // return, so that its bytes are its value.
    static std::optional<size_t> literal_string_end(std::string_view bytes, size_t open, bool& as_written) {
        size_t depth = 1;
        as_written = true;
        for (size_t p = open + 1; p < bytes.size(); ++p) {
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
    // A digit, a sign or a point: the bytes a number word starts with.
    static bool starts_like_a_number(uint8_t c) { return pdf::is_ascii_digit(c) || c == '+' || c == '-' || c == '.'; }
    // Whether the running mode reads `word` (which starts like a number) as
    // a plain short number: such numbers never break a value limit.
    static bool reads_fast(std::string_view word);
    // The end of the comment that starts at `p`: its line end, or the end.
    static size_t comment_end(std::string_view bytes, size_t p) {
        while (p < bytes.size() && !pdf::is_pdf_eol(uint8_t(bytes[p]))) ++p;
        return p;
    }

private:
    struct Scan;
    bool scan(const Scan& scan, std::span<const InlineImageSpan> images);

    void skip_whitespace() {
        // On a local position: the member, stored once, is not reloaded per byte.
        const size_t n = buf_.size();
        size_t p = pos_;
        while (p < n) {
            const uint8_t c = uint8_t(buf_[p]);
            if (pdf::is_pdf_whitespace(c)) ++p;
            else if (c == '%') p = comment_end(buf_, p);
            else break;
        }
        pos_ = p;
    }

    pdf::lex::Token single(pdf::lex::TokenType type) {
        pdf::lex::Token t;
        t.type = type;
        t.start = pos_;
        t.end = ++pos_;
        return t;
    }

    // A name as the object reader's lexer reads it: the regular bytes after
    // the slash, still escaped.
    pdf::lex::Token name() {
        pdf::lex::Token t;
        t.type = pdf::lex::TokenType::Name;
        t.start = pos_;
        pos_ = regular_run_end(buf_, pos_ + 1);
        t.end = pos_;
        t.text = buf_.substr(t.start + 1, pos_ - t.start - 1);
        return t;
    }

    // A hexadecimal string that closes, as the object reader's lexer reads it
    // (the bytes up to the first >); an End token for << and for one that
    // runs to the end.
    [[gnu::noinline]] pdf::lex::Token hex_string() {
        pdf::lex::Token t;
        if (pos_ + 1 < buf_.size() && buf_[pos_ + 1] == '<') return t;
        const size_t close = buf_.find('>', pos_ + 1);
        if (close == std::string_view::npos) return t;
        t.type = pdf::lex::TokenType::HexString;
        t.start = pos_;
        t.text = buf_.substr(pos_ + 1, close - pos_ - 1);
        t.end = pos_ = close + 1;
        return t;
    }

    // A literal string that closes; an End token for one that runs to the end.
    pdf::lex::Token literal_string() {
        pdf::lex::Token t;
        const auto end = literal_string_end(buf_, pos_, string_as_written_);
        if (!end) return t;
        t.type = pdf::lex::TokenType::LiteralString;
        t.start = pos_;
        t.text = buf_.substr(pos_ + 1, *end - pos_ - 2);
        t.end = pos_ = *end;
        return t;
    }

    // A run of regular bytes: a number or a keyword.
    [[gnu::always_inline]] pdf::lex::Token word(uint8_t first) {
        using pdf::lex::TokenType;
        const size_t start = pos_;
        pdf::lex::Token t;
        t.start = start;
        const bool numeric_start = starts_like_a_number(first);
        // A number read so keeps no text: its value is all the running mode
        // reads of it.
        if (numeric_start && pdf::lex::read_short_number(buf_, t)) {
            pos_ = t.end;
            return t;
        }
        const size_t p = regular_run_end(buf_, start);
        t.type = TokenType::Keyword;
        // Within the bytes by construction: no bounds test.
        t.text = std::string_view(buf_.data() + start, p - start);
        if (numeric_start) {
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
        pos_ = p;
        t.end = p;
        return t;
    }

    std::string_view buf_;
    size_t pos_ = 0;
    bool string_as_written_ = true;
};

// ----------------------------------------------- the fast mode, from the start

struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    size_t start = 0;
    size_t end = 0;     // exclusive
    std::string bytes;  // Name (decoded, without the slash) and Word only
};
// The token at or after `start`; none once only white space and comments remain.
std::optional<ContentToken> next_content_token(std::string_view bytes, size_t start);

inline ContentSyntaxCheck check_content_syntax(std::string_view bytes, const ValueThresholds& thresholds,
                                                std::span<const InlineImageSpan> images = {}) {
    return ContentLexer(bytes).check_syntax(thresholds, images);
}

// For the tests and the fuzzer, which compare the passes with one another:
// whether the bytes are balanced; the facts of strings, words and names read
// one word at a time, `images` skipped; the same for balanced bytes only,
// none for unbalanced ones.
inline bool content_syntax_is_balanced(std::string_view bytes) { return ContentLexer(bytes).balanced(); }
SyntaxLimitFacts inspect_content_syntax_limits(std::string_view bytes, const ValueThresholds& thresholds,
                                               std::span<const InlineImageSpan> images = {});
std::optional<SyntaxLimitFacts> inspect_balanced_content_syntax(std::string_view bytes,
                                                                const ValueThresholds& thresholds);
inline InlineImageTokenization tokenize_inline_images(std::string_view bytes) {
    return ContentLexer(bytes).inline_images();
}

}  // namespace tessora::content
