// The running lexer of content bytes: it gives the tokens as the object
// reader's lexer gives them, with words read for speed: numbers are
// converted while their bytes are scanned (a number read so carries its
// value, not its text), and only words that classify_number does not name
// fast go to the reader's own number syntax. Names, the strings and brackets
// of TJ's arrays and closed hexadecimal strings are read here as the
// reader's lexer reads them; every other token comes from that lexer. It
// knows no limit: it hands the words it does not read fast to the facts of
// the raw bytes when asked to (read_ahead.h), and gives the token boundaries
// the pass before the run reads by (syntax_prepass.h).
#pragma once

#include "content/limit_facts.h"
#include "content/syntax_records.h"
#include "pdf/byte_classes.h"
#include "pdf/lexer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

// The byte classes of the object reader's lexer, with the regular bytes a
// number may start with told from the others, and the delimiters that start
// the tokens the running lexer reads itself told apart: it finds what a
// token is from its first byte in one look.
namespace content_byte_class {
// White space and comments first: the bytes a token starts with are the
// classes above kComment.
enum : uint8_t { kWhitespace, kComment, kNumberStart, kWordStart, kString, kName, kBracket, kAngle, kDelimiter };
inline constexpr std::array<uint8_t, 256> kTable = [] {
    namespace classes = pdf::byte_class_table;
    std::array<uint8_t, 256> table{};
    for (size_t c = 0; c < 256; ++c) {
        switch (classes::kTable[c]) {
            case classes::kWhitespace: table[c] = kWhitespace; break;
            case classes::kRegular:
                table[c] = pdf::lex::starts_like_a_number(uint8_t(c)) ? kNumberStart : kWordStart;
                break;
            default:
                switch (c) {
                    case '%': table[c] = kComment; break;
                    case '(': table[c] = kString; break;
                    case '/': table[c] = kName; break;
                    case '[':
                    case ']': table[c] = kBracket; break;
                    case '<': table[c] = kAngle; break;
                    default: table[c] = kDelimiter;
                }
        }
    }
    return table;
}();
}  // namespace content_byte_class

enum class ContentTokenKind : uint8_t {
    Name,        // a /name
    Word,        // a run of regular bytes: numbers, operators, true, false, null
    ArrayStart,  // [
    ArrayEnd,    // ]
    Other,       // a literal or hexadecimal string, <<, or one of ) > { }
};

// A token of the running lexer, as ContentLexer::next writes it: only what
// its kind holds (a number its value, a name, keyword or string its text; a
// number read fast keeps none) and where it starts. It ends where the lexer
// stands after it. Nothing is written on construction: the run loop reuses
// one token and reads only what its kind sets.
struct RunningToken {
    pdf::lex::TokenType type;
    size_t start;
    std::string_view text;
    union {
        int64_t integer;
        float real;
    };
};

// Where a token stands, without its bytes.
struct ContentTokenBounds {
    ContentTokenKind kind = ContentTokenKind::Other;
    size_t start = 0;
    size_t end = 0;  // exclusive
};

class ContentLexer {
public:
    explicit ContentLexer(std::string_view bytes) : buf_(bytes) {}

    size_t position() const { return pos_; }
    void seek(size_t p) { pos_ = p < buf_.size() ? p : buf_.size(); }
    std::string_view bytes() const { return buf_; }
    // Whether the last literal string next() gave holds its value as written.
    bool string_as_written() const { return string_as_written_; }
    // Where the words next() does not read fast, the few that may lie beyond
    // the thresholds, are filed; none for none.
    void file_words_in(LimitFactsCollector* facts) { facts_ = facts; }
    // From now on a hexadecimal string is given as a HexString token that
    // holds no text, the lexer just past its <: the reader of the tokens
    // decodes the digits in the pass that finds the > closing them, and
    // seeks past it, so that the string's bytes are not read twice.
    void hand_hex_strings_over() { hands_hex_strings_over_ = true; }

    // ------------------------------------------------------------ running

    // The next token, written into `t`, as the object reader's lexer reads it.
    [[gnu::always_inline]] void next(RunningToken& t) {
        using pdf::lex::TokenType;
        namespace classes = content_byte_class;
        uint8_t c = 0;
        const uint8_t kind = pass_whitespace(c);
        if (kind == classes::kNumberStart) return number_or_word(t);
        if (kind == classes::kWordStart) {
            t.start = pos_;
            return keyword(t);
        }
        t.start = pos_;
        // The strings and brackets of TJ's arrays.
        if (kind == classes::kString && literal_string(t)) return;
        if (kind == classes::kBracket) {
            t.type = c == '[' ? TokenType::ArrayOpen : TokenType::ArrayClose;
            ++pos_;
            return;
        }
        if (kind == classes::kName) return name(t);
        if (kind == classes::kAngle && hex_string(t)) return;
        read_by_object_reader(t);
    }

    // The next token's kind and bounds, none once only white space and
    // comments remain. A string or hexadecimal string that does not close
    // runs to the end.
    std::optional<ContentTokenBounds> next_bounds();

    // From `from` (the start, or where an operation ends outside arrays):
    // every complete inline image (BI ... ID data EI at array depth 0, as
    // inline_image_at reads it), up to the first whose header never reaches
    // ID, which is none.
    InlineImageTokenization inline_images(size_t from = 0);

    // ---------------------------------------------------------- boundaries

    // One past the regular bytes from `p`.
    static size_t regular_run_end(std::string_view bytes, size_t p) {
        while (p < bytes.size() && pdf::is_pdf_regular(uint8_t(bytes[p]))) ++p;
        return p;
    }
    // The first > from `from`, which closes a hexadecimal string opened
    // before it; npos for none. Sixteen bytes at a time: most hexadecimal
    // strings are shorter than what a call to memchr costs to set up.
    static size_t hex_string_close(std::string_view bytes, size_t from) {
        size_t p = from;
#if defined(__SSE2__)
        const char* const data = bytes.data();
        for (; p + 16 <= bytes.size(); p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
            if (mask) return p + size_t(__builtin_ctz(mask));
        }
#endif
        for (; p < bytes.size(); ++p) {
            if (bytes[p] == '>') return p;
        }
        return std::string_view::npos;
    }
    // The end of the comment that starts at `p`: its line end, or the end.
    static size_t comment_end(std::string_view bytes, size_t p) {
        while (p < bytes.size() && !pdf::is_pdf_eol(uint8_t(bytes[p]))) ++p;
        return p;
    }

private:
    // Passes white space and comments from the position, and gives the
    // content_byte_class of the byte that ends them, left in `c`: white space
    // at the end. On a local position, so that the member, stored once, is
    // not reloaded per byte.
    [[gnu::always_inline]] uint8_t pass_whitespace(uint8_t& c) {
        namespace classes = content_byte_class;
        const size_t n = buf_.size();
        size_t p = pos_;
        // Nearly every token follows one byte of white space or none: the
        // first two bytes are looked at before the loop.
        if (p + 1 < n) {
            c = uint8_t(buf_[p]);
            uint8_t kind = classes::kTable[c];
            if (kind == classes::kWhitespace) {
                c = uint8_t(buf_[++p]);
                kind = classes::kTable[c];
            }
            if (kind > classes::kComment) {
                pos_ = p;
                return kind;
            }
        }
        while (p < n) {
            c = uint8_t(buf_[p]);
            const uint8_t kind = classes::kTable[c];
            if (kind == classes::kWhitespace) {
                ++p;
            } else if (kind == classes::kComment) {
                p = comment_end(buf_, p);
            } else {
                pos_ = p;
                return kind;
            }
        }
        pos_ = p;
        return classes::kWhitespace;
    }

    // A name as the object reader's lexer reads it: the regular bytes after
    // the slash, still escaped.
    void name(RunningToken& t) {
        t.type = pdf::lex::TokenType::Name;
        pos_ = regular_run_end(buf_, t.start + 1);
        // Within the bytes by construction: no bounds test.
        t.text = std::string_view(buf_.data() + t.start + 1, pos_ - t.start - 1);
    }

    // A hexadecimal string that closes, as the object reader's lexer reads it
    // (the bytes up to the first >); false for << and for one that runs to
    // the end. Handed over open, as its < alone, when asked.
    bool hex_string(RunningToken& t) {
        if (pos_ + 1 < buf_.size() && buf_[pos_ + 1] == '<') return false;
        if (hands_hex_strings_over_) {
            t.type = pdf::lex::TokenType::HexString;
            ++pos_;
            return true;
        }
        return closed_hex_string(t);
    }
    [[gnu::noinline]] bool closed_hex_string(RunningToken& t) {
        const size_t close = hex_string_close(buf_, pos_ + 1);
        if (close == std::string_view::npos) return false;
        t.type = pdf::lex::TokenType::HexString;
        // Within the bytes by construction: no bounds test.
        t.text = std::string_view(buf_.data() + pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        return true;
    }

    // A literal string that closes; false for one that runs to the end.
    bool literal_string(RunningToken& t) {
        const auto end = pdf::lex::literal_string_end(buf_, pos_, string_as_written_);
        if (!end) return false;
        t.type = pdf::lex::TokenType::LiteralString;
        t.text = std::string_view(buf_.data() + pos_ + 1, *end - pos_ - 2);
        pos_ = *end;
        return true;
    }

    // A run of regular bytes that starts like a number: a number or a
    // keyword.
    [[gnu::always_inline]] void number_or_word(RunningToken& t) {
        t.start = pos_;
        // A lone digit, a third to a half of the numbers content holds
        // ("0 0 1 rg", "1 0 0 1 72 720 cm"), read before the blocks of eight
        // bytes, which cost it several times more.
        const uint32_t digit = uint32_t(uint8_t(buf_[pos_])) - '0';
        if (digit < 10 && pos_ + 1 < buf_.size() && !pdf::is_pdf_regular(uint8_t(buf_[pos_ + 1]))) {
            t.type = pdf::lex::TokenType::Integer;
            t.integer = digit;
            ++pos_;
            return;
        }
        // A number read so keeps no text: its value is all the running mode
        // reads of it.
        if (short_number(t)) return;
        long_number_or_keyword(t);
    }
    // The word at the position, read as a keyword. Its first byte is a
    // regular one, which its callers have seen: the run is read after it.
    [[gnu::always_inline]] void keyword(RunningToken& t) {
        const size_t p = regular_run_end(buf_, pos_ + 1);
        t.type = pdf::lex::TokenType::Keyword;
        // Within the bytes by construction: no bounds test.
        t.text = std::string_view(buf_.data() + pos_, p - pos_);
        pos_ = p;
    }

    // The plain number at the position, read into `t` as the object
    // reader's lexer reads it; false for any other word.
    [[gnu::always_inline]] bool short_number(RunningToken& t) {
        return pdf::lex::read_short_number(buf_, pos_, t, pos_);
    }
    // A word that starts like a number but is not read fast: a number when
    // it reads as one, else a keyword.
    [[gnu::noinline]] void long_number_or_keyword(RunningToken& t);
    // The rest of the strings and delimiters, and the end: the object
    // reader's lexer.
    [[gnu::noinline]] void read_by_object_reader(RunningToken& t);

    std::string_view buf_;
    size_t pos_ = 0;
    bool string_as_written_ = true;
    bool hands_hex_strings_over_ = false;
    LimitFactsCollector* facts_ = nullptr;
};

// The inline image whose word BI starts at `start`: its header read up to ID,
// its data up to the first EI that stands between white space or delimiters,
// or the end. None when the bytes end before ID.
struct FoundInlineImage {
    InlineImage image;
    InlineImageSpan span;
};
std::optional<FoundInlineImage> inline_image_at(std::string_view bytes, size_t start);

// ------------------------------------------------- bounds, from the start

struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    size_t start = 0;
    size_t end = 0;     // exclusive
    std::string bytes;  // Name (decoded, without the slash) and Word only
};
// The token at or after `start`; none once only white space and comments remain.
std::optional<ContentToken> next_content_token(std::string_view bytes, size_t start);

inline InlineImageTokenization tokenize_inline_images(std::string_view bytes, size_t from = 0) {
    return ContentLexer(bytes).inline_images(from);
}

}  // namespace tessora::content
