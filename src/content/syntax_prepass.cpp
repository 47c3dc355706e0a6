// The pass over content bytes before they run: balance, decodability and the limit facts.
#include "content/syntax_prepass.h"

#include "base/cpu_features.h"
#include "content/content_lexer.h"
#include "content/limit_facts.h"
#include "pdf/parser.h"

#include <algorithm>
#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TESSORA_HAS_AVX2_DISPATCH
#define TESSORA_PREPASS_AVX2 1
#include <immintrin.h>
#endif

namespace tessora::content {

namespace {

using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;

// Whether the running lexer reads every operand: it refuses braces, a stray
// ")" or ">", hexadecimal strings with other bytes than digits and white
// space, and inside arrays and dictionaries every word but a number, true,
// false and null, keys that are not names, a key without its value and
// nesting past the object reader's cap. Fed the tokens the pass meets.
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
        if (!pdf::lex::classify_number(word, 0).is_number() && word != "true" && word != "false" && word != "null") decodable_ = false;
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

// The bytes the pass acts on where it looks at no word.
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

#if TESSORA_PREPASS_AVX2
// From `p`, where the pass over words passed a block of sixteen, the bytes it
// would pass too, thirty-two at a time: up to the first pair of blocks that
// holds one of the bytes the pass acts on or an e or E, or a block without a
// space or line feed, which it reads itself.
[[gnu::target("avx2")]] size_t pass_plain_block_pairs(const char* data, size_t p, size_t end) {
    const __m256i bit5 = _mm256_set1_epi8(0x20);
    for (; p + 32 <= end; p += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        const __m256i folded = _mm256_or_si256(v, bit5);
        // The stops as fast_stop_hits finds them, and e.
        __m256i hit = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('%'));
        hit = _mm256_or_si256(
            hit, _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(char(0xFE))), _mm256_set1_epi8('(')));
        hit = _mm256_or_si256(
            hit, _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(char(0xFD))), _mm256_set1_epi8('<')));
        hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('{')));
        hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('}')));
        hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(folded, _mm256_set1_epi8('e')));
        if (_mm256_movemask_epi8(hit) != 0) break;
        const auto spaced = unsigned(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')))));
        if ((spaced & 0xFFFFu) == 0 || (spaced >> 16) == 0) break;
    }
    return p;
}
#endif

// What one pass gathers besides the balance.
struct Scan {
    // The facts of strings, words and names, when gathered.
    LimitFactsCollector* facts = nullptr;
    // Every word and name read one at a time, even where a faster way finds
    // the few that matter.
    bool every_word = false;
    DecodabilityTracker* decoder = nullptr;
};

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

// The elements of an array just opened at `p`, as long as they are what TJ's
// arrays hold: literal and hexadecimal strings, and the numbers the running
// mode reads fast, all of which it reads inside an array and none of which
// can lie beyond the thresholds but for the length of a literal string. Gives where
// anything else starts (the ] too), for the pass to read; stops before
// `end`.
size_t pass_flat_array(std::string_view bytes, size_t p, size_t end, DecodabilityTracker& decoder,
                       LimitFactsCollector& facts) {
    while (p < end) {
        const char c = bytes[p];
        if (is_pdf_whitespace(uint8_t(c))) {
            ++p;
        } else if (c == '(') {
            bool as_written = true;
            const auto string_end = pdf::lex::literal_string_end(bytes, p, as_written);
            if (!string_end || *string_end > end) return p;
            facts.literal(bytes.substr(p + 1, *string_end - p - 2));
            p = *string_end;
        } else if (c == '<') {
            if (p + 1 < bytes.size() && bytes[p + 1] == '<') return p;
            const size_t close = ContentLexer::hex_string_close(bytes, p + 1);
            if (close == std::string_view::npos || close >= end) return p;
            if (!facts.hex_string(bytes.substr(p + 1, close - p - 1), bytes.size() - p - 1)) decoder.refuse();
            p = close + 1;
        } else {
            const pdf::lex::NumberWord number = pdf::lex::classify_number(bytes, p);
            if (!number.reads_fast()) return p;
            p = number.end;
        }
    }
    return p;
}

// Runs of regular bytes at least this long hold a whole block of sixteen
// wherever they start: below it, every word is read one at a time.
constexpr size_t kLongRun = 31;

// Outside arrays and dictionaries, from `p` (where a token or white space
// starts) to the first of the bytes the pass acts on (kFastStopBytes),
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
#if TESSORA_PREPASS_AVX2
    const bool avx2 = has_avx2();
    // Whether the block before this one was passed as well: two blocks in a
    // row go on thirty-two bytes at a time, where a shorter run of plain
    // operands mostly ends before a pair of blocks.
    bool passed = false;
#endif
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
#if TESSORA_PREPASS_AVX2
            passed = false;
#endif
            continue;
        }
        if (stop) return p + size_t(__builtin_ctz(stop));
        p += 16;
#if TESSORA_PREPASS_AVX2
        // Long runs of plain operands pass two blocks at a time.
        if (avx2 && passed) p = pass_plain_block_pairs(data, p, end);
        passed = true;
#endif
    }
    // The rest, shorter than a block, from the start of the word or name it
    // begins in.
    p = token_start(p);
#endif
    p = read_words_one_by_one(bytes, p, end, facts);
    return p < end ? p : end;
}

// One pass from `from` (the start, or where the running lexer ended an
// operation) gives the balance and what `wanted` asks for: the facts of
// hexadecimal and literal strings, and of the names and words between them,
// met where the running lexer meets them (strings, hexadecimal strings and
// comments passed whole). The decoder needs the words and names inside arrays
// and dictionaries only. The pass stops early only at a literal string that
// never closes, where the last token runs to the end.
bool scan(std::string_view bytes, const Scan& wanted, std::span<const InlineImageSpan> images, size_t from = 0) {
    LimitFactsCollector* const facts = wanted.facts;
    DecodabilityTracker* const decoder = wanted.decoder;
    const size_t n = bytes.size();
    size_t dictionaries = 0;
    size_t arrays = 0;
    bool balanced = true;
    size_t p = from;
    size_t next_image = 0;
    size_t image_start = images.empty() ? n : images.front().start;
    auto finish = [&](bool closed) { return closed && balanced && dictionaries == 0 && arrays == 0; };
    // Plain words a block and a half long lie within the thresholds: the pass
    // need not read every word and name to find those beyond.
    const bool few_words_matter = !wanted.every_word && (!facts || facts->plain_runs_within() >= kLongRun - 1);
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
                const size_t end = ContentLexer::regular_run_end(bytes, p + 1);
                const std::string_view word = bytes.substr(p, end - p);
                if (word_facts_one_by_one) facts->word(word);
                if (decoder_reads_words) decoder->word(word);
                p = end;
                continue;
            }
        }
        switch (bytes[p]) {
            case '%': p = ContentLexer::comment_end(bytes, p); break;
            case '(': {
                bool as_written = true;
                const auto end = pdf::lex::literal_string_end(bytes, p, as_written);
                if (!end) return finish(false);
                if (facts) facts->literal(bytes.substr(p + 1, *end - p - 2));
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
                const size_t close = ContentLexer::hex_string_close(bytes, p + 1);
                if (close == std::string_view::npos) balanced = false;
                const size_t end = close == std::string_view::npos ? n : close;
                if (facts) {
                    const bool decodes = facts->hex_string(bytes.substr(p + 1, end - p - 1), n - p - 1);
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
                if (flat_arrays) p = pass_flat_array(bytes, p, image_start, *decoder, *facts);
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
                    const size_t end = ContentLexer::regular_run_end(bytes, p + 1);
                    if (word_facts_one_by_one) facts->name(bytes.substr(p + 1, end - p - 1));
                    if (decoder_reads_words) decoder->name();
                    p = end;
                } else if (facts) {
                    // Outside arrays and dictionaries the running lexer reads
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

}  // namespace

ContentSyntaxCheck check_content_syntax(std::string_view bytes, const ValueThresholds& thresholds,
                                        std::span<const InlineImageSpan> images) {
    ContentSyntaxCheck check;
    LimitFactsCollector facts(check.facts, thresholds);
    const ContentSyntaxVerdict verdict = check_content_syntax_from(bytes, 0, facts, images);
    check.balanced = verdict.balanced;
    check.decodable = verdict.decodable;
    return check;
}

ContentSyntaxVerdict check_content_syntax_from(std::string_view bytes, size_t from, LimitFactsCollector& facts,
                                               std::span<const InlineImageSpan> images) {
    DecodabilityTracker decoder;
    const bool balanced = scan(bytes, Scan{&facts, false, &decoder}, images, from);
    return {balanced, balanced && decoder.decodable()};
}

void gather_content_syntax_limits(std::string_view bytes, LimitFactsCollector& facts) {
    scan(bytes, Scan{&facts, true, nullptr}, {});
}

bool content_syntax_is_balanced(std::string_view bytes) { return scan(bytes, Scan{}, {}); }

SyntaxLimitFacts inspect_content_syntax_limits(std::string_view bytes, const ValueThresholds& thresholds,
                                               std::span<const InlineImageSpan> images) {
    SyntaxLimitFacts facts;
    LimitFactsCollector collector(facts, thresholds);
    scan(bytes, Scan{&collector, true, nullptr}, images);
    return facts;
}

}  // namespace tessora::content
