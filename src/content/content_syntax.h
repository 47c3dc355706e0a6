// The byte-level view of content streams: a tokenizer, inline images found
// in the bytes, the balance test and the value limits that only the raw bytes
// show. Everything here works on borrowed bytes.
#pragma once

#include "pdf/byte_classes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

// ------------------------------------------------------------------ tokens

enum class ContentTokenKind : uint8_t {
    Name,        // a /name; bytes decoded, without the slash
    Word,        // a run of regular bytes: numbers, operators, true, false, null
    ArrayStart,  // [
    ArrayEnd,    // ]
    Other,       // a literal or hexadecimal string, <<, or one of ) > { }
};

struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    size_t start = 0;
    size_t end = 0;     // exclusive
    std::string bytes;  // Name and Word only
};

// The token at or after `start`; none once only white space and comments remain.
std::optional<ContentToken> next_content_token(std::string_view bytes, size_t start);

// Each byte's part in a hexadecimal string: the value of a digit, else one of
// these. NUL is white space to the content decoder but counts to the facts.
enum : uint8_t { kHexWhiteSpace = 16, kHexNul = 17, kHexOther = 18 };
inline constexpr std::array<uint8_t, 256> kHexStringBytes = [] {
    std::array<uint8_t, 256> table{};
    for (size_t c = 0; c < 256; ++c) {
        const int digit = pdf::hex_digit_value(uint8_t(c));
        if (digit >= 0) table[c] = uint8_t(digit);
        else if (c == 0) table[c] = kHexNul;
        else if (pdf::is_pdf_whitespace(uint8_t(c))) table[c] = kHexWhiteSpace;
        else table[c] = kHexOther;
    }
    return table;
}();

// Name bytes after #-escapes. A # followed by two bytes that read as an
// unsigned hexadecimal number (a leading plus sign with one digit counts, as
// "#+F") becomes that byte; any other # stays as it is.
std::string decode_pdf_name(std::string_view raw);

// ------------------------------------------------------------ inline images

struct InlineImage {
    std::optional<std::string> colour_space;  // name bytes
    std::optional<std::string> intent;       // name bytes
    bool lzw_filter = false;
    bool pdfa2_forbidden_filter = false;
    bool interpolate = false;

    friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

// Where an inline image stands in the bytes: from its BI to the end of its
// EI, or of the bytes. Content reads the whole image as the one word BI.
struct InlineImageSpan {
    size_t start = 0;
    size_t end = 0;

    friend bool operator==(const InlineImageSpan&, const InlineImageSpan&) = default;
};

struct InlineImageTokenization {
    std::vector<InlineImage> images;
    std::vector<InlineImageSpan> spans;  // of each image, in order
};

// Finds every complete inline image (BI ... ID data EI at array depth 0) in
// `bytes`; an image ends at the first EI that stands between white space or
// delimiters, or at the end. An image whose header never reaches ID is none.
InlineImageTokenization tokenize_inline_images(std::string_view bytes);

// The filters PDF/A-2 and PDF/A-3 allow on inline images.
bool is_pdfa2_inline_filter(std::string_view name);

// ---------------------------------------------------------- balance, limits

// Strings, hexadecimal strings, arrays and dictionaries all close, and
// nothing closes that was not opened (braces are not tracked).
bool content_syntax_is_balanced(std::string_view bytes);

// What the raw bytes of one stream show about the value limits, independent
// of where the stream runs. Value lists keep the first value and the first
// value unlike it: the finding lists they feed keep no more (see findings.h).
struct SyntaxLimitFacts {
    bool hex_string_odd = false;
    bool hex_string_invalid = false;
    bool literal_over_65535 = false;
    bool literal_over_32767 = false;  // also set by strings over 65535
    std::vector<std::string> real_range_values;    // beyond the PDF/A-2/3 range, printed plain
    std::vector<std::string> real_minimum_values;  // printed plain
    std::vector<size_t> long_name_lengths;

    friend bool operator==(const SyntaxLimitFacts&, const SyntaxLimitFacts&) = default;
};
SyntaxLimitFacts inspect_content_syntax_limits(std::string_view bytes);
// Both at once: the facts of balanced bytes, none for unbalanced ones.
std::optional<SyntaxLimitFacts> inspect_balanced_content_syntax(std::string_view bytes);

// What decides whether and how a stream runs, from one pass over its bytes:
// the balance, whether the content decoder reads every operand, which is
// known before the first operator runs so that a stream that ends in bytes
// the decoder refuses runs nothing at all, and the facts of its strings
// (meaningful only when balanced). The pass skips the words and names outside
// arrays and dictionaries, most of the bytes: the run's lexer meets those
// and takes their facts (collect_word_limit_facts for bytes it does not lex).
struct ContentSyntaxCheck {
    bool balanced = false;
    bool decodable = false;  // only ever true when balanced
    SyntaxLimitFacts facts;  // of literal and hexadecimal strings only
};
ContentSyntaxCheck check_content_syntax(std::string_view bytes, std::span<const InlineImageSpan> images = {});

// The facts of numbers and names: of one word, of one name (its bytes after
// the slash, still escaped), and of every word and name in `bytes` from
// `from`, a token boundary, in the order they stand.
void note_word_limit_facts(std::string_view word, SyntaxLimitFacts& facts);
void note_name_limit_facts(std::string_view raw_name, SyntaxLimitFacts& facts);
void collect_word_limit_facts(std::string_view bytes, SyntaxLimitFacts& facts, size_t from = 0,
                              std::span<const InlineImageSpan> images = {});

// ------------------------------------------------------------------ numbers

// A finite value as a plain decimal without exponent: the shortest digits
// that read back to the same value, no trailing ".0" ("40000", "0.5").
// Non-finite values print as inf, -inf and NaN.
std::string plain_decimal(double value);
std::string plain_decimal(float value);

}  // namespace tessora::content
