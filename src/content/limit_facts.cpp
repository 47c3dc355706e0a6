// The limit facts of single words, names, literal and hexadecimal strings against a recorder's thresholds.
#include "content/limit_facts.h"

#include "pdf/lexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

namespace {

// Each byte's part in the facts of a hexadecimal string, as bits, so that a
// string is read with no branch per byte.
enum : uint8_t { kHexCounted = 1, kHexInvalid = 2, kHexRefused = 4 };
constexpr std::array<uint8_t, 256> kHexFactBits = [] {
    std::array<uint8_t, 256> table{};
    for (size_t c = 0; c < 256; ++c) {
        const uint8_t kind = kHexStringBytes[c];
        if (kind == kHexWhiteSpace) table[c] = 0;
        else if (kind == kHexNul) table[c] = kHexCounted | kHexInvalid;
        else if (kind == kHexOther) table[c] = kHexCounted | kHexInvalid | kHexRefused;
        else table[c] = kHexCounted;
    }
    return table;
}();

// Keeps the first value and the first value unlike it.
template <typename T>
void keep_first_two_distinct(std::vector<T>& values, T value) {
    if (values.empty() || (values.size() == 1 && values.front() != value)) values.push_back(std::move(value));
}

// Whether a number word that does not fit a double is too large rather than
// too close to zero. Doubles span about 1e-324 to 1e308, so the sign of the
// decimal exponent of its first nonzero digit decides.
bool overflows_double(std::string_view word) {
    int64_t exponent = 0;
    bool after_point = false;
    bool nonzero_seen = false;
    size_t i = 0;
    for (; i < word.size() && word[i] != 'e' && word[i] != 'E'; ++i) {
        const char c = word[i];
        if (c == '.') {
            after_point = true;
        } else if (c >= '0' && c <= '9') {
            if (!nonzero_seen) {
                nonzero_seen = c != '0';
                if (after_point) --exponent;  // 0.001 has its 1 at exponent -3
            } else if (!after_point) {
                ++exponent;
            }
        }
    }
    if (i < word.size()) {
        bool negative = false;
        size_t j = i + 1;
        if (j < word.size() && (word[j] == '-' || word[j] == '+')) negative = word[j++] == '-';
        int64_t written = 0;
        for (; j < word.size(); ++j) written = std::min<int64_t>(written * 10 + (word[j] - '0'), 1'000'000'000);
        exponent += negative ? -written : written;
    }
    return exponent > 0;
}

// The word as a double when it reads as one in decimal or exponent syntax
// (with an optional sign): a value beyond the double range reads as an
// infinity of its sign, one too close to zero as none.
std::optional<double> read_double(std::string_view word) {
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
        if (!word.empty() && (word.front() == '-' || word.front() == '+')) return std::nullopt;
    }
    if (word.empty()) return std::nullopt;
    double value = 0;
    auto res = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    if (res.ptr != word.data() + word.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range && overflows_double(word))
        return word.front() == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (res.ec != std::errc()) return std::nullopt;
    return value;
}

// A word of n bytes without an exponent holds a magnitude below 10^n and, when
// nonzero, of at least 10^-(n-1): the longest such word that lies within the
// word thresholds whatever its digits, with a margin of a factor of two for
// the rounding of the powers. Thresholds that no word can pass pass over all.
size_t plain_words_within(const ValueThresholds& thresholds) {
    constexpr size_t kLongest = 400;  // beyond the double range both ways
    double above = 10;                // 10^n
    double below = 1;                 // 10^-(n-1)
    for (size_t n = 1; n <= kLongest; ++n, above *= 10, below /= 10) {
        if (!(2 * above <= thresholds.max_word_real && below >= 2 * thresholds.min_word_real)) return n - 1;
    }
    return SIZE_MAX;
}

}  // namespace

LimitFactsCollector::LimitFactsCollector(SyntaxLimitFacts& facts, const ValueThresholds& thresholds)
    : facts_(facts), thresholds_(thresholds), plain_words_within_(plain_words_within(thresholds)) {}

void LimitFactsCollector::word(std::string_view word) {
    // Only a word that begins like a number can read as a number: the other
    // words that read as doubles are inf, infinity and nan, all too short to
    // be read below.
    if (word.empty() || !pdf::lex::starts_like_a_number(uint8_t(word.front()))) return;
    if (word.size() <= plain_words_within_ &&
        std::none_of(word.begin(), word.end(), [](char c) { return c == 'e' || c == 'E'; }))
        return;
    // The running lexer reads the numbers it reads fast without measuring them.
    if (pdf::lex::classify_number(word, 0).reads_fast()) return;
    const std::optional<double> value = read_double(word);
    if (!value) return;
    // Read in double precision, as single-precision operands cannot tell a
    // value just past a threshold from one far beyond it.
    if (!(std::fabs(*value) <= thresholds_.max_word_real))
        keep_first_two_distinct(facts_at(word.data()).word_reals_above, *value);
    if (*value != 0 && std::fabs(*value) < thresholds_.min_word_real)
        keep_first_two_distinct(facts_at(word.data()).word_reals_below, *value);
}

void LimitFactsCollector::long_name(std::string_view raw_name) {
    const size_t length = decode_pdf_name(raw_name).size();
    if (length > thresholds_.max_name) keep_first_two_distinct(facts_at(raw_name.data()).name_lengths, length);
}

void LimitFactsCollector::long_literal(std::string_view string) {
    size_t& longest = facts_at(string.data()).longest_literal;
    longest = std::max(longest, string.size());
}

bool LimitFactsCollector::hex_string(std::string_view hex, size_t readable) {
    size_t counted = 0;
    uint8_t seen = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are all digits, as they nearly
    // always are; a block with any other byte goes through the table.
    const char* const data = hex.data();
    for (; i + 16 <= hex.size(); i += 16) {
        __m128i nibbles;
        if (hex_digit_block(data + i, nibbles)) {
            counted += 16;
            continue;
        }
        for (size_t k = i; k < i + 16; ++k) {
            const uint8_t bits = kHexFactBits[uint8_t(data[k])];
            counted += bits & kHexCounted;
            seen |= bits;
        }
    }
    // The short rest, most strings whole, in one block when the stream holds
    // sixteen bytes from it.
    if (i < hex.size() && readable - i >= 16 && hex_digit_prefix(data + i, hex.size() - i)) {
        counted += hex.size() - i;
        i = hex.size();
    }
#endif
    for (; i < hex.size(); ++i) {
        const uint8_t bits = kHexFactBits[uint8_t(hex[i])];
        counted += bits & kHexCounted;
        seen |= bits;
    }
    if (seen & kHexInvalid) facts_at(hex.data()).hex_string_invalid = true;
    if (counted % 2 == 1) facts_at(hex.data()).hex_string_odd = true;
    return !(seen & kHexRefused);
}

}  // namespace tessora::content
