#include "content/content_lexer.h"

#include "pdf/parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::content {

namespace {

using pdf::is_pdf_delimiter;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;

// The facts of one hexadecimal string, and whether the running mode reads it
// (it passes over NUL as white space, where the facts count it).
// Each byte's part in those facts, as bits, so that a string is read with
// no branch per byte.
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

// `readable`: how many bytes from the start of `hex` the stream holds.
bool hex_string_facts(std::string_view hex, size_t readable, SyntaxLimitFacts& facts) {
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
    if (seen & kHexInvalid) facts.hex_string_invalid = true;
    if (counted % 2 == 1) facts.hex_string_odd = true;
    return !(seen & kHexRefused);
}

// The number syntax the running mode reads, from `p`: a sign, digits, a
// point and digits. Where it ends and how many digits it holds.
struct NumberSyntax {
    size_t end = 0;
    size_t digits = 0;
};
NumberSyntax number_syntax(std::string_view bytes, size_t p) {
    if (p < bytes.size() && (bytes[p] == '+' || bytes[p] == '-')) ++p;
    size_t digits = 0;
    bool point = false;
    for (; p < bytes.size(); ++p) {
        const char c = bytes[p];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else break;
    }
    return {p, digits};
}

// Whether the word is a number the running mode reads: the syntax above
// with at least one digit. Long runs of digits go to the object reader's own
// number syntax, whose conversion could refuse what the syntax allows.
bool reads_as_number(std::string_view word) {
    const NumberSyntax number = number_syntax(word, 0);
    if (number.end != word.size() || number.digits == 0) return false;
    return number.digits <= 7 || pdf::lex::parse_number(word).has_value();
}

// Whether the running mode reads every operand: it refuses braces, a stray
// ")" or ">", hexadecimal strings with other bytes than digits and white
// space, and inside arrays and dictionaries every word but a number, true,
// false and null, keys that are not names, a key without its value and
// nesting past the object reader's cap. Fed the tokens the fast pass meets.
class DecodabilityTracker {
public:
    bool decodable() const { return decodable_; }
    void refuse() { decodable_ = false; }

    void open(bool dictionary) {
        if (!value_fits() || frames_.size() >= pdf::kMaxObjectNesting) {
            decodable_ = false;
            return;
        }
        frames_.push_back(Frame{dictionary, false});
    }
    void close(bool dictionary) {
        if (frames_.empty() || frames_.back().dictionary != dictionary || frames_.back().has_key) {
            decodable_ = false;
            return;
        }
        frames_.pop_back();
        value_done();
    }
    void name() {
        if (!frames_.empty() && frames_.back().dictionary && !frames_.back().has_key) {
            frames_.back().has_key = true;
            return;
        }
        value_done();
    }
    void scalar() {
        if (!value_fits()) decodable_ = false;
        value_done();
    }
    void word(std::string_view word) {
        if (frames_.empty()) return;  // operands and operators alike
        if (!reads_as_number(word) && word != "true" && word != "false" && word != "null") decodable_ = false;
        scalar();
    }

private:
    struct Frame {
        bool dictionary;
        bool has_key;
    };
    // A value may stand anywhere but where a dictionary waits for a key.
    bool value_fits() const { return frames_.empty() || !frames_.back().dictionary || frames_.back().has_key; }
    void value_done() {
        if (!frames_.empty() && frames_.back().dictionary) frames_.back().has_key = false;
    }

    std::vector<Frame> frames_;
    bool decodable_ = true;
};

// The bytes the fast pass acts on where it looks at no word.
constexpr std::array<bool, 256> kFastStopBytes = [] {
    std::array<bool, 256> table{};
    for (char c : std::string_view("%(<>[]){}")) table[uint8_t(c)] = true;
    return table;
}();

// The first of those bytes from `p` on, or `end`: sixteen bytes at a time
// where the processor can, as the runs between them are most of a stream.
#if defined(__SSE2__)
// Which bytes of a block are among those nine, in five tests: ( and ) differ
// in bit 0, < and > in bit 1, [ and { (and ] and }) in bit 5. `folded` is
// the block with bit 5 set.
[[gnu::always_inline]] inline __m128i fast_stop_hits(__m128i block, __m128i folded) {
    __m128i hit = _mm_cmpeq_epi8(block, _mm_set1_epi8('%'));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(char(0xFE))), _mm_set1_epi8('(')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_and_si128(block, _mm_set1_epi8(char(0xFD))), _mm_set1_epi8('<')));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(folded, _mm_set1_epi8('{')));
    return _mm_or_si128(hit, _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
}
#endif

size_t next_fast_stop(std::string_view bytes, size_t p, size_t end) {
#if defined(__SSE2__)
    const char* const data = bytes.data();
    const __m128i bit5 = _mm_set1_epi8(0x20);
    while (p + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i hit = fast_stop_hits(v, _mm_or_si128(v, bit5));
        if (const int mask = _mm_movemask_epi8(hit)) return p + size_t(__builtin_ctz(unsigned(mask)));
        p += 16;
    }
#endif
    while (p < end && !kFastStopBytes[uint8_t(bytes[p])]) ++p;
    return p;
}

}  // namespace

// ------------------------------------------------------------ limit facts

namespace {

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

// Where a pass files the facts of the words, names and literal strings it
// meets, measured against a recorder's thresholds.
class LimitFactsCollector {
public:
    LimitFactsCollector(SyntaxLimitFacts& facts, const ValueThresholds& thresholds)
        : facts_(facts), thresholds_(thresholds), plain_words_within_(plain_words_within(thresholds)) {}
    LimitFactsCollector(const LimitFactsCollector&) = delete;
    LimitFactsCollector& operator=(const LimitFactsCollector&) = delete;

    SyntaxLimitFacts& facts() { return facts_; }
    // Any word.
    void word(std::string_view word);
    // A name's bytes after the slash, still escaped.
    void name(std::string_view raw_name);
    // The longest literal string of a pass, as written.
    void literal(size_t longest);
    // Words and names without e or E no longer than this lie within the
    // thresholds: a pass may look only at longer runs of regular bytes.
    size_t plain_runs_within() const { return std::min(plain_words_within_, thresholds_.max_name); }

private:
    SyntaxLimitFacts& facts_;
    const ValueThresholds& thresholds_;
    // Words of digits, a sign and a point no longer than this lie within the
    // word thresholds whatever their digits, and are not read.
    size_t plain_words_within_;
};

void LimitFactsCollector::word(std::string_view word) {
    // Only a word that begins like a number can read as a number: the other
    // words that read as doubles are inf, infinity and nan, all too short to
    // be read below.
    if (word.empty() || !ContentLexer::starts_like_a_number(uint8_t(word.front()))) return;
    if (word.size() <= plain_words_within_ &&
        std::none_of(word.begin(), word.end(), [](char c) { return c == 'e' || c == 'E'; }))
        return;
    // The running mode reads plain short numbers without measuring them.
    if (ContentLexer::reads_fast(word)) return;
    const std::optional<double> value = read_double(word);
    if (!value) return;
    // Read in double precision, as single-precision operands cannot tell a
    // value just past a threshold from one far beyond it.
    if (!(std::fabs(*value) <= thresholds_.max_word_real)) keep_first_two_distinct(facts_.word_reals_above, *value);
    if (*value != 0 && std::fabs(*value) < thresholds_.min_word_real)
        keep_first_two_distinct(facts_.word_reals_below, *value);
}

void LimitFactsCollector::name(std::string_view raw_name) {
    // Escapes only shorten a name: short raw names need no decoding.
    if (raw_name.size() <= thresholds_.max_name) return;
    const size_t length = decode_pdf_name(raw_name).size();
    if (length > thresholds_.max_name) keep_first_two_distinct(facts_.name_lengths, length);
}

void LimitFactsCollector::literal(size_t longest) {
    if (longest > thresholds_.max_string) facts_.longest_literal = std::max(facts_.longest_literal, longest);
}

// ------------------------------------------------------------------ lexer

void ContentLexer::read_long_number(RunningToken& t) {
    if (auto number = pdf::lex::parse_number(t.text)) {
        if (number->is_integer) {
            t.type = pdf::lex::TokenType::Integer;
            t.integer = number->integer;
        } else {
            t.type = pdf::lex::TokenType::Real;
            t.real = number->real;
        }
    }
}

void ContentLexer::read_by_object_reader(RunningToken& t) {
    pdf::lex::Lexer reader(buf_, pos_);
    const pdf::lex::Token token = reader.next();
    pos_ = reader.position();
    t.type = token.type;
    t.start = token.start;
    t.text = token.text;
    if (token.type == pdf::lex::TokenType::Integer) t.integer = token.integer;
    else if (token.type == pdf::lex::TokenType::Real) t.real = token.real;
}

bool ContentLexer::reads_fast(std::string_view word) {
    pdf::lex::Token token;  // from the word's first byte
    return pdf::lex::read_short_number(word, token);
}

std::optional<ContentTokenBounds> ContentLexer::next_bounds() {
    uint8_t c = 0;
    pass_whitespace(c);
    const size_t n = buf_.size();
    if (pos_ >= n) return std::nullopt;
    ContentTokenBounds token{ContentTokenKind::Other, pos_, pos_ + 1};
    switch (buf_[pos_]) {
        case '(': {
            bool as_written = true;
            token.end = literal_string_end(buf_, pos_, as_written).value_or(n);
            break;
        }
        case ')':
        case '>':
        case '{':
        case '}': break;
        case '/':
            token.kind = ContentTokenKind::Name;
            token.end = regular_run_end(buf_, pos_ + 1);
            break;
        case '<':
            if (pos_ + 1 < n && buf_[pos_ + 1] == '<') {
                token.end = pos_ + 2;
            } else {
                const size_t close = buf_.find('>', pos_ + 1);
                token.end = close == std::string_view::npos ? n : close + 1;
            }
            break;
        case '[': token.kind = ContentTokenKind::ArrayStart; break;
        case ']': token.kind = ContentTokenKind::ArrayEnd; break;
        default:
            token.kind = ContentTokenKind::Word;
            token.end = regular_run_end(buf_, pos_);
    }
    pos_ = token.end;
    return token;
}

// What one fast pass gathers besides the balance.
struct ContentLexer::Scan {
    // The facts of strings, words and names, when gathered.
    LimitFactsCollector* facts = nullptr;
    // Every word and name read one at a time, even where a faster way finds
    // the few that matter.
    bool every_word = false;
    DecodabilityTracker* decoder = nullptr;
};

namespace {

// Hands `facts` the words and names that stand from `p` (where one starts,
// or white space) to `end`, one at a time, and gives where it stopped: at
// `end` or the first byte that is neither regular, white space nor a slash,
// or past the word or name that crosses `end`.
size_t read_words_one_by_one(std::string_view bytes, size_t p, size_t end, LimitFactsCollector& facts) {
    while (p < end) {
        const uint8_t c = uint8_t(bytes[p]);
        if (is_pdf_whitespace(c)) {
            ++p;
        } else if (is_pdf_regular(c) || c == '/') {
            const size_t start = c == '/' ? p + 1 : p;
            const size_t run_end = ContentLexer::regular_run_end(bytes, start);
            const std::string_view run = bytes.substr(start, run_end - start);
            if (c == '/') facts.name(run);
            else facts.word(run);
            p = run_end;
        } else {
            break;
        }
    }
    return p;
}

// One past the plain number of at most seven digits that starts at `p`, as
// the running mode reads it fast; `p` for any other word.
size_t plain_short_number_end(std::string_view bytes, size_t p) {
    const NumberSyntax number = number_syntax(bytes, p);
    if (number.digits == 0 || number.digits > 7 ||
        (number.end < bytes.size() && is_pdf_regular(uint8_t(bytes[number.end]))))
        return p;
    return number.end;
}

// The elements of an array just opened at `p`, as long as they are what TJ's
// arrays hold: literal and hexadecimal strings, and plain short numbers, all
// of which the running mode reads inside an array and none of which can lie
// beyond the thresholds but for the length of a literal string. Gives where
// anything else starts (the ] too), for the pass to read; stops before
// `end`.
size_t pass_flat_array(std::string_view bytes, size_t p, size_t end, size_t& longest_literal,
                       DecodabilityTracker& decoder, SyntaxLimitFacts& facts) {
    while (p < end) {
        const char c = bytes[p];
        if (is_pdf_whitespace(uint8_t(c))) {
            ++p;
        } else if (c == '(') {
            bool as_written = true;
            const auto string_end = ContentLexer::literal_string_end(bytes, p, as_written);
            if (!string_end || *string_end > end) return p;
            longest_literal = std::max(longest_literal, *string_end - p - 2);
            p = *string_end;
        } else if (c == '<') {
            if (p + 1 < bytes.size() && bytes[p + 1] == '<') return p;
            const size_t close = bytes.find('>', p + 1);
            if (close == std::string_view::npos || close >= end) return p;
            if (!hex_string_facts(bytes.substr(p + 1, close - p - 1), bytes.size() - p - 1, facts)) decoder.refuse();
            p = close + 1;
        } else {
            const size_t number_end = plain_short_number_end(bytes, p);
            if (number_end == p) return p;
            p = number_end;
        }
    }
    return p;
}

// Runs of regular bytes at least this long hold a whole block of sixteen
// wherever they start: below it, every word is read one at a time.
constexpr size_t kLongRun = 31;

// Outside arrays and dictionaries, from `p` (where a token or white space
// starts) to the first of the bytes the fast pass acts on (kFastStopBytes),
// or `end`: the words and names between that could lie beyond the
// thresholds handed to `facts`, and the place of that byte given. A word
// that could holds an e or E or is long, and so is a name that could: the
// pass reads only the runs that hold an e or E, and those in a block of
// sixteen bytes without a space or a line feed (every long run holds one),
// sixteen bytes at a time where the processor can.
size_t pass_words(std::string_view bytes, size_t p, size_t end, LimitFactsCollector& facts) {
#if defined(__SSE2__)
    const char* const data = bytes.data();
    // Where the last word or name read ends: what lies before is read.
    size_t boundary = p;
    // The start of the word or name a byte stands in, the byte itself when
    // it is white space or a slash.
    auto token_start = [&](size_t q) {
        if (q < end && is_pdf_regular(uint8_t(data[q]))) {
            while (q > boundary && is_pdf_regular(uint8_t(data[q - 1]))) --q;
            if (q > boundary && data[q - 1] == '/') --q;
        }
        return q;
    };
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i letter_e = _mm_set1_epi8('e');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i line_feed = _mm_set1_epi8('\n');
    while (p + 16 <= end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
        const __m128i folded = _mm_or_si128(v, bit5);
        const unsigned stop = unsigned(_mm_movemask_epi8(fast_stop_hits(v, folded)));
        // Only the bytes before the stop belong to this pass.
        const unsigned before = stop ? (1u << __builtin_ctz(stop)) - 1 : 0xFFFFu;
        const unsigned e_bytes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, letter_e))) & before;
        const bool unspaced =
            !stop && !_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, line_feed)));
        if (unspaced || e_bytes) {
            // A block without a space or line feed may lie in a long word or
            // name, and is read whole; else the word or name of its first e.
            const size_t start = token_start(unspaced ? p : p + size_t(__builtin_ctz(e_bytes)));
            const size_t read_end = unspaced ? p + 16 : start + 1;
            boundary = p = read_words_one_by_one(bytes, start, read_end, facts);
            if (p < end && kFastStopBytes[uint8_t(data[p])]) return p;
            continue;
        }
        if (stop) return p + size_t(__builtin_ctz(stop));
        p += 16;
    }
    // The rest, shorter than a block, from the start of the word or name it
    // begins in.
    p = token_start(p);
#endif
    p = read_words_one_by_one(bytes, p, end, facts);
    return p < end ? p : end;
}

}  // namespace

// One pass from the position gives the balance and what `scan` asks for: the
// facts of hexadecimal and literal strings, and of the names and words
// between them, met where the running mode meets them (strings, hexadecimal
// strings and comments passed whole). The decoder needs the words and names
// inside arrays and dictionaries only. The pass stops early only at a literal
// string that never closes, where the last token runs to the end.
bool ContentLexer::scan(const Scan& scan, std::span<const InlineImageSpan> images) {
    LimitFactsCollector* const facts = scan.facts;
    DecodabilityTracker* const decoder = scan.decoder;
    const std::string_view bytes = buf_;
    const size_t n = bytes.size();
    size_t dictionaries = 0;
    size_t arrays = 0;
    size_t longest_literal = 0;
    bool balanced = true;
    size_t& p = pos_;
    size_t next_image = 0;
    while (next_image < images.size() && images[next_image].start < p) ++next_image;
    size_t image_start = next_image < images.size() ? images[next_image].start : n;
    auto finish = [&](bool closed) {
        if (facts && longest_literal > 0) facts->literal(longest_literal);
        return closed && balanced && dictionaries == 0 && arrays == 0;
    };
    // Plain words a block and a half long lie within the thresholds: the pass
    // need not read every word and name to find those beyond.
    const bool few_words_matter = !scan.every_word && (!facts || facts->plain_runs_within() >= kLongRun - 1);
    // TJ's arrays are read in a loop of their own.
    const bool flat_arrays = decoder && facts && few_words_matter;
    while (p < n) {
        const bool in_container = dictionaries + arrays != 0;
        const bool decoder_reads_words = decoder && in_container;
        const bool word_facts_one_by_one = facts && (in_container || !few_words_matter);
        if (p >= image_start) {
            // An inline image reads as the one word BI.
            if (decoder_reads_words) decoder->word("BI");
            p = images[next_image++].end;
            image_start = next_image < images.size() ? images[next_image].start : n;
            continue;
        }
        // Words and white space, nearly every byte, before the delimiters.
        if (word_facts_one_by_one || decoder_reads_words) {
            const uint8_t c = uint8_t(bytes[p]);
            if (is_pdf_whitespace(c)) {
                ++p;
                continue;
            }
            if (is_pdf_regular(c)) {
                const size_t end = regular_run_end(bytes, p + 1);
                const std::string_view word = bytes.substr(p, end - p);
                if (word_facts_one_by_one) facts->word(word);
                if (decoder_reads_words) decoder->word(word);
                p = end;
                continue;
            }
        }
        switch (bytes[p]) {
            case '%': p = comment_end(bytes, p); break;
            case '(': {
                bool as_written = true;
                const auto end = literal_string_end(bytes, p, as_written);
                if (!end) return finish(false);
                longest_literal = std::max(longest_literal, *end - p - 2);
                if (decoder) decoder->scalar();
                p = *end;
                break;
            }
            case '<': {
                if (p + 1 < n && bytes[p + 1] == '<') {
                    ++dictionaries;
                    if (decoder) decoder->open(true);
                    p += 2;
                    break;
                }
                const size_t close = bytes.find('>', p + 1);
                if (close == std::string_view::npos) balanced = false;
                const size_t end = close == std::string_view::npos ? n : close;
                if (facts) {
                    const bool decodes = hex_string_facts(bytes.substr(p + 1, end - p - 1), n - p - 1, facts->facts());
                    if (decoder) {
                        if (!decodes) decoder->refuse();
                        decoder->scalar();
                    }
                }
                p = close == std::string_view::npos ? n : close + 1;
                break;
            }
            case '>':
                if (p + 1 < n && bytes[p + 1] == '>') {
                    if (dictionaries == 0) balanced = false;
                    else --dictionaries;
                    if (decoder) decoder->close(true);
                    p += 2;
                } else {
                    if (decoder) decoder->refuse();
                    ++p;
                }
                break;
            case '[':
                ++arrays;
                if (decoder) decoder->open(false);
                ++p;
                if (flat_arrays) p = pass_flat_array(bytes, p, image_start, longest_literal, *decoder, facts->facts());
                break;
            case ']':
                if (arrays == 0) balanced = false;
                else --arrays;
                if (decoder) decoder->close(false);
                ++p;
                break;
            case ')':
            case '{':
            case '}':
                if (decoder) decoder->refuse();
                ++p;
                break;
            default:
                if (bytes[p] == '/' && (word_facts_one_by_one || decoder_reads_words)) {
                    const size_t end = regular_run_end(bytes, p + 1);
                    if (word_facts_one_by_one) facts->name(bytes.substr(p + 1, end - p - 1));
                    if (decoder_reads_words) decoder->name();
                    p = end;
                } else if (facts) {
                    // Outside arrays and dictionaries the running mode reads
                    // every name and word: only the delimiters matter, and
                    // the few words and names that may lie beyond the
                    // thresholds.
                    p = pass_words(bytes, p, image_start, *facts);
                } else {
                    p = next_fast_stop(bytes, p + 1, image_start);
                }
        }
    }
    return finish(true);
}

ContentSyntaxCheck ContentLexer::check_syntax(const ValueThresholds& thresholds,
                                              std::span<const InlineImageSpan> images) {
    ContentSyntaxCheck check;
    LimitFactsCollector facts(check.facts, thresholds);
    DecodabilityTracker decoder;
    pos_ = 0;
    check.balanced = scan(Scan{&facts, false, &decoder}, images);
    check.decodable = check.balanced && decoder.decodable();
    return check;
}

bool ContentLexer::balanced() { return scan(Scan{}, {}); }

bool ContentLexer::read_every_limit_fact(SyntaxLimitFacts& facts, const ValueThresholds& thresholds,
                                         std::span<const InlineImageSpan> images) {
    LimitFactsCollector collector(facts, thresholds);
    pos_ = 0;
    return scan(Scan{&collector, true, nullptr}, images);
}

// ------------------------------------------------------------ inline images

namespace {

enum class ImageKey : uint8_t { None, Filter, Interpolate, ColorSpace, Intent };

ImageKey image_key(std::string_view name) {
    if (name == "F" || name == "Filter") return ImageKey::Filter;
    if (name == "I" || name == "Interpolate") return ImageKey::Interpolate;
    if (name == "CS" || name == "ColorSpace") return ImageKey::ColorSpace;
    if (name == "Intent") return ImageKey::Intent;
    return ImageKey::None;
}

void note_filter(InlineImage& image, std::string_view name) {
    if (name == "LZW" || name == "LZWDecode") image.lzw_filter = true;
    if (!is_pdfa2_inline_filter(name)) image.pdfa2_forbidden_filter = true;
}

bool is_separator(uint8_t c) { return is_pdf_whitespace(c) || is_pdf_delimiter(c); }

// The end of the first EI at or after `from` that stands between a white
// space or delimiter and a white space, a delimiter or the end; the end of
// the bytes when there is none.
size_t inline_image_data_end(std::string_view bytes, size_t from) {
    size_t p = from;
    while ((p = bytes.find("EI", p)) != std::string_view::npos) {
        const bool before = p > 0 && is_separator(uint8_t(bytes[p - 1]));
        const bool after = p + 2 >= bytes.size() || is_separator(uint8_t(bytes[p + 2]));
        if (before && after) return p + 2;
        ++p;
    }
    return bytes.size();
}

// Reads the image header after BI up to ID; the end of the ID token, or none
// when the bytes end first.
std::optional<size_t> read_inline_image_header(std::string_view bytes, size_t from, InlineImage& image) {
    ImageKey pending = ImageKey::None;
    size_t p = from;
    while (auto token = next_content_token(bytes, p)) {
        p = token->end;
        if (token->kind == ContentTokenKind::Word && token->bytes == "ID") return p;
        const ImageKey key = pending;
        pending = ImageKey::None;
        if (token->kind == ContentTokenKind::Name) {
            switch (key) {
                case ImageKey::None: pending = image_key(token->bytes); break;
                case ImageKey::ColorSpace: image.colour_space = std::move(token->bytes); break;
                case ImageKey::Intent: image.intent = std::move(token->bytes); break;
                case ImageKey::Filter: note_filter(image, token->bytes); break;
                case ImageKey::Interpolate: break;
            }
        } else if (token->kind == ContentTokenKind::ArrayStart && key == ImageKey::Filter) {
            size_t depth = 1;
            while (depth > 0) {
                auto inner = next_content_token(bytes, p);
                if (!inner) return std::nullopt;
                p = inner->end;
                if (inner->kind == ContentTokenKind::ArrayStart) ++depth;
                else if (inner->kind == ContentTokenKind::ArrayEnd) --depth;
                else if (inner->kind == ContentTokenKind::Name) note_filter(image, inner->bytes);
            }
        } else if (token->kind == ContentTokenKind::Word && key == ImageKey::Interpolate) {
            if (token->bytes == "true") image.interpolate = true;
        }
    }
    return std::nullopt;
}

}  // namespace

InlineImageTokenization ContentLexer::inline_images() {
    InlineImageTokenization result;
    pos_ = 0;
    // Nearly every stream has no image: no token walk when no BI is there.
    if (buf_.find("BI") == std::string_view::npos) return result;
    size_t depth = 0;
    while (auto token = next_bounds()) {
        if (token->kind == ContentTokenKind::ArrayStart) {
            ++depth;
        } else if (token->kind == ContentTokenKind::ArrayEnd) {
            if (depth > 0) --depth;
        } else if (token->kind == ContentTokenKind::Word && depth == 0 &&
                   buf_.substr(token->start, token->end - token->start) == "BI") {
            InlineImage image;
            const auto data_start = read_inline_image_header(buf_, token->end, image);
            if (!data_start) break;
            const size_t end = inline_image_data_end(buf_, *data_start);
            result.images.push_back(std::move(image));
            result.spans.push_back(InlineImageSpan{token->start, end});
            pos_ = end;
        }
    }
    return result;
}

// ----------------------------------------------- the fast mode, from the start

std::optional<ContentToken> next_content_token(std::string_view bytes, size_t start) {
    ContentLexer lexer(bytes);
    lexer.seek(start);
    const auto bounds = lexer.next_bounds();
    if (!bounds) return std::nullopt;
    ContentToken token;
    token.kind = bounds->kind;
    token.start = bounds->start;
    token.end = bounds->end;
    if (bounds->kind == ContentTokenKind::Name)
        token.bytes = decode_pdf_name(bytes.substr(bounds->start + 1, bounds->end - bounds->start - 1));
    else if (bounds->kind == ContentTokenKind::Word)
        token.bytes.assign(bytes.substr(bounds->start, bounds->end - bounds->start));
    return token;
}

SyntaxLimitFacts inspect_content_syntax_limits(std::string_view bytes, const ValueThresholds& thresholds,
                                               std::span<const InlineImageSpan> images) {
    SyntaxLimitFacts facts;
    ContentLexer(bytes).read_every_limit_fact(facts, thresholds, images);
    return facts;
}

}  // namespace tessora::content
