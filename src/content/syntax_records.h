// The byte-level records of content streams: names, inline images, the
// thresholds values are measured against, the facts the raw bytes show
// beyond them and the printing of reals.
// The pass before the run (syntax_prepass.h) reads them from the bytes.
#pragma once

#include "pdf/byte_classes.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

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

#if defined(__SSE2__)
// Sixteen bytes at `in` read as hexadecimal digits: which are decimal and
// which letters, their offsets from '0' and from 'a', and a bit a digit.
struct HexLanes {
    __m128i decimal, is_decimal, letter, is_letter;
    unsigned digits;
};
inline HexLanes hex_lanes(const char* in) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // A byte is at most a bound, unsigned, where their minimum is the byte.
    const __m128i decimal = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i is_decimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    return {decimal, is_decimal, letter, is_letter, unsigned(_mm_movemask_epi8(_mm_or_si128(is_decimal, is_letter)))};
}

// The values of the lanes that are digits.
inline __m128i hex_nibbles(const HexLanes& lanes) {
    return _mm_or_si128(_mm_and_si128(lanes.is_decimal, lanes.decimal),
                        _mm_and_si128(lanes.is_letter, _mm_add_epi8(lanes.letter, _mm_set1_epi8(10))));
}

// Whether the sixteen bytes at `in` are all hexadecimal digits, and their
// values in `nibbles` when they are: most hexadecimal strings are nothing but
// digits, read a block at a time.
inline bool hex_digit_block(const char* in, __m128i& nibbles) {
    const HexLanes lanes = hex_lanes(in);
    if (lanes.digits != 0xFFFF) return false;
    nibbles = hex_nibbles(lanes);
    return true;
}

// Whether the `count` (below sixteen) bytes at `in` are all hexadecimal
// digits; sixteen bytes from `in` must be readable.
inline bool hex_digit_prefix(const char* in, size_t count) {
    const unsigned wanted = (1u << count) - 1;
    return (hex_lanes(in).digits & wanted) == wanted;
}
#endif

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

// The filters PDF/A-2 and PDF/A-3 allow on inline images.
bool is_pdfa2_inline_filter(std::string_view name);

// ------------------------------------------------------------------ limits

// The values a recorder wants to hear of, as plain numbers: the interpreter
// compares every operand with them and the lexer every word, name and
// literal string, and only what lies beyond them is handed on. What a value
// beyond them means is the recorder's to decide. The defaults let nothing
// through.
struct ValueThresholds {
    // Operands: an integer outside [min_integer, max_integer], a real whose
    // magnitude is above max_real or which is not a number (operands are
    // single precision, and so is the threshold), a string longer than
    // max_string.
    int64_t min_integer = INT64_MIN;
    int64_t max_integer = INT64_MAX;
    float max_real = std::numeric_limits<float>::infinity();
    size_t max_string = SIZE_MAX;  // literal strings as written, too
    // The words of the raw bytes that read as numbers in double precision: a
    // magnitude above the first, or a nonzero one below the second. The
    // running lexer reads the numbers classify_number names fast without
    // measuring them: these thresholds lie beyond all of those.
    double max_word_real = std::numeric_limits<double>::infinity();
    double min_word_real = 0;
    size_t max_name = SIZE_MAX;  // in bytes after #-escapes are decoded

    bool integer_beyond(int64_t value) const { return value < min_integer || value > max_integer; }
    bool real_beyond(float value) const { return !(std::fabs(value) <= max_real); }  // NaN too
};

// What the raw bytes of one stream show, independent of where the stream
// runs: the facts of its hexadecimal strings, and the values beyond the
// thresholds it was measured against. Each list keeps its first value and
// the first value unlike it: the finding lists they feed keep no more (see
// core/compact_findings.h).
struct SyntaxLimitFacts {
    bool hex_string_odd = false;
    bool hex_string_invalid = false;
    size_t longest_literal = 0;  // the longest literal string beyond max_string, as written; 0 for none
    std::vector<double> word_reals_above;  // magnitude above max_word_real
    std::vector<double> word_reals_below;  // nonzero, magnitude below min_word_real
    std::vector<size_t> name_lengths;      // above max_name

    friend bool operator==(const SyntaxLimitFacts&, const SyntaxLimitFacts&) = default;
};

// ------------------------------------------------------------------ numbers

// A finite value as a plain decimal without exponent: the shortest digits
// that read back to the same value, no trailing ".0" ("40000", "0.5").
// Non-finite values print as inf, -inf and NaN.
std::string plain_decimal(double value);
std::string plain_decimal(float value);

}  // namespace tessora::content
