#include "content/content_syntax.h"

#include "core/pdfa_limits.h"
#include "pdf/byte_classes.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "text/utf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessora::content {

namespace {

using pdf::is_pdf_delimiter;
using pdf::is_pdf_regular;
using pdf::is_pdf_whitespace;

bool is_eol(char c) { return c == '\n' || c == '\r'; }

// Index one past the literal string opened at `open` (which holds the "("),
// or none when it is not closed before the end.
std::optional<size_t> literal_string_end(std::string_view bytes, size_t open) {
    size_t depth = 1;
    for (size_t p = open + 1; p < bytes.size(); ++p) {
        char c = bytes[p];
        if (c == '\\') {
            ++p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return p + 1;
        }
    }
    return std::nullopt;
}

size_t regular_run_end(std::string_view bytes, size_t p) {
    while (p < bytes.size() && is_pdf_regular(uint8_t(bytes[p]))) ++p;
    return p;
}

// A token without its bytes: the scans that only look at a few tokens' bytes
// take views instead of copies.
struct RawToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    size_t start = 0;
    size_t end = 0;

    std::string_view text(std::string_view bytes) const { return bytes.substr(start, end - start); }
    // The bytes of a name after the slash, still escaped.
    std::string_view raw_name(std::string_view bytes) const { return bytes.substr(start + 1, end - start - 1); }
};

std::optional<RawToken> scan_token(std::string_view bytes, size_t start) {
    const size_t n = bytes.size();
    size_t p = start;
    while (p < n) {
        const uint8_t c = uint8_t(bytes[p]);
        if (is_pdf_whitespace(c)) {
            ++p;
        } else if (c == '%') {
            while (p < n && !is_eol(bytes[p])) ++p;
        } else {
            break;
        }
    }
    if (p >= n) return std::nullopt;

    RawToken token{ContentTokenKind::Other, p, p + 1};
    switch (bytes[p]) {
        case '(': token.end = literal_string_end(bytes, p).value_or(n); break;
        case ')':
        case '>':
        case '{':
        case '}': break;
        case '/':
            token.kind = ContentTokenKind::Name;
            token.end = regular_run_end(bytes, p + 1);
            break;
        case '<':
            if (p + 1 < n && bytes[p + 1] == '<') {
                token.end = p + 2;
            } else {
                size_t close = bytes.find('>', p + 1);
                token.end = close == std::string_view::npos ? n : close + 1;
            }
            break;
        case '[': token.kind = ContentTokenKind::ArrayStart; break;
        case ']': token.kind = ContentTokenKind::ArrayEnd; break;
        default:
            token.kind = ContentTokenKind::Word;
            token.end = regular_run_end(bytes, p);
    }
    return token;
}

// An unsigned hexadecimal byte from two characters; "+F" counts as one digit
// with a plus sign.
std::optional<uint8_t> hex_byte(char a, char b) {
    if (a == '+') {
        int v = pdf::hex_digit_value(uint8_t(b));
        if (v < 0) return std::nullopt;
        return uint8_t(v);
    }
    int hi = pdf::hex_digit_value(uint8_t(a));
    int lo = pdf::hex_digit_value(uint8_t(b));
    if (hi < 0 || lo < 0) return std::nullopt;
    return uint8_t(hi * 16 + lo);
}

}  // namespace

std::optional<ContentToken> next_content_token(std::string_view bytes, size_t start) {
    auto raw = scan_token(bytes, start);
    if (!raw) return std::nullopt;
    ContentToken token;
    token.kind = raw->kind;
    token.start = raw->start;
    token.end = raw->end;
    if (raw->kind == ContentTokenKind::Name) token.bytes = decode_pdf_name(raw->raw_name(bytes));
    else if (raw->kind == ContentTokenKind::Word) token.bytes.assign(raw->text(bytes));
    return token;
}

std::string decode_pdf_name(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '#' && i + 2 < raw.size()) {
            if (auto byte = hex_byte(raw[i + 1], raw[i + 2])) {
                out.push_back(char(*byte));
                i += 2;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
    return out;
}

// ------------------------------------------------------------ inline images

bool is_pdfa2_inline_filter(std::string_view name) {
    static constexpr std::array<std::string_view, 12> kAllowed = {
        "AHx", "A85", "Fl", "RL", "CCF", "DCT", "ASCIIHexDecode", "ASCII85Decode",
        "FlateDecode", "RunLengthDecode", "CCITTFaxDecode", "DCTDecode"};
    for (std::string_view allowed : kAllowed)
        if (name == allowed) return true;
    return false;
}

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
        bool before = p > 0 && is_separator(uint8_t(bytes[p - 1]));
        bool after = p + 2 >= bytes.size() || is_separator(uint8_t(bytes[p + 2]));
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

InlineImageTokenization tokenize_inline_images(std::string_view bytes) {
    InlineImageTokenization result;
    // Nearly every stream has no image: skip the token walk when no BI is there.
    if (bytes.find("BI") == std::string_view::npos) return result;
    size_t depth = 0;
    size_t p = 0;
    while (auto token = scan_token(bytes, p)) {
        p = token->end;
        if (token->kind == ContentTokenKind::ArrayStart) {
            ++depth;
        } else if (token->kind == ContentTokenKind::ArrayEnd) {
            if (depth > 0) --depth;
        } else if (token->kind == ContentTokenKind::Word && depth == 0 && token->text(bytes) == "BI") {
            InlineImage image;
            auto data_start = read_inline_image_header(bytes, token->end, image);
            if (!data_start) break;
            p = inline_image_data_end(bytes, *data_start);
            result.images.push_back(std::move(image));
            result.spans.push_back(InlineImageSpan{token->start, p});
        }
    }
    return result;
}

// ---------------------------------------------------------- balance, limits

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

// The facts of one hexadecimal string, and whether the content decoder reads
// it (it passes over NUL as white space, where the facts count it).
bool hex_string_facts(std::string_view hex, SyntaxLimitFacts& facts) {
    size_t counted = 0;
    bool invalid = false;
    bool decodes = true;
    for (char ch : hex) {
        const uint8_t kind = kHexStringBytes[uint8_t(ch)];
        if (kind == kHexWhiteSpace) continue;
        ++counted;
        if (kind == kHexNul) {
            invalid = true;
        } else if (kind == kHexOther) {
            invalid = true;
            decodes = false;
        }
    }
    if (invalid) facts.hex_string_invalid = true;
    if (counted % 2 == 1) facts.hex_string_odd = true;
    return decodes;
}

// The limits a name shows: its length once #-escapes are decoded.
void name_facts(std::string_view raw_name, SyntaxLimitFacts& facts) {
    // Escapes only shorten a name: short raw names need no decoding.
    if (raw_name.size() <= core::pdfa_limits::kMaxNameLength) return;
    const size_t length = decode_pdf_name(raw_name).size();
    if (length > core::pdfa_limits::kMaxNameLength) keep_first_two_distinct(facts.long_name_lengths, length);
}

bool starts_like_a_number(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }

// The limits a word shows: a real beyond the PDF/A-2/3 range (read in double
// precision, as the single-precision operands cannot tell a value just past
// their range from one far beyond it), or a nonzero real below the minimum.
void word_facts(std::string_view word, SyntaxLimitFacts& facts) {
    // Only a word that begins like a number can read as a number: the other
    // words that read as doubles are inf, infinity and nan, all too short to
    // be read below.
    if (!starts_like_a_number(word.front())) return;
    // Without an exponent a magnitude below the minimum needs 38 zeros after
    // the point and one above the maximum 39 digits before it, so shorter
    // plain words need not be read.
    if (word.size() <= 38 && std::none_of(word.begin(), word.end(), [](char c) { return c == 'e' || c == 'E'; }))
        return;
    if (!text::is_valid_utf8(word)) return;
    auto value = read_double(word);
    if (!value) return;
    if (core::pdfa_limits::real_out_of_range(*value)) keep_first_two_distinct(facts.real_range_values, plain_decimal(*value));
    if (core::pdfa_limits::real_below_minimum(*value)) keep_first_two_distinct(facts.real_minimum_values, plain_decimal(*value));
}

// The bytes the raw pass acts on where it looks at no word; runs of all
// others are skipped in one loop.
constexpr std::array<bool, 256> kRawSyntaxBytes = [] {
    std::array<bool, 256> table{};
    for (char c : std::string_view("%(<>[]){}")) table[uint8_t(c)] = true;
    return table;
}();

// Whether the content decoder will read every operand: it refuses braces, a
// stray ")" or ">", hexadecimal strings with other bytes than digits and
// white space, and inside arrays and dictionaries every word but a number,
// true, false and null, keys that are not names, a key without its value and
// nesting past the object reader's cap. Fed the tokens the raw pass meets,
// which are the decoder's tokens.
// The number syntax the content decoder reads: a sign, digits, a point and
// digits, with at least one digit. Long runs of digits go to the decoder's
// own reader, whose conversion could refuse what the syntax allows.
bool reads_as_number(std::string_view word) {
    size_t i = word.front() == '+' || word.front() == '-' ? 1 : 0;
    size_t digits = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    if (digits == 0) return false;
    return digits <= 7 || pdf::lex::parse_number(word).has_value();
}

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

// What one raw pass gathers: the facts of strings, those of words and names,
// and whether the content decoder reads the bytes.
struct RawScan {
    SyntaxLimitFacts* facts = nullptr;
    bool string_facts = false;
    bool word_facts = false;
    DecodabilityTracker* decoder = nullptr;
};

// One pass over the raw bytes gives the balance and what `scan` asks for:
// the facts of hexadecimal and literal strings, and of the names and words
// between them, which it meets where a tokenizer would (strings, hexadecimal
// strings and comments skipped whole). The decoder needs the words and names
// inside arrays and dictionaries only. The pass stops early only at a literal
// string that never closes, where a tokenizer's last token would run to the
// end.
bool scan_raw_syntax(std::string_view bytes, const RawScan& scan, size_t from = 0,
                     std::span<const InlineImageSpan> images = {}) {
    SyntaxLimitFacts* const facts = scan.facts;
    DecodabilityTracker* const decoder = scan.decoder;
    const size_t n = bytes.size();
    size_t dictionaries = 0;
    size_t arrays = 0;
    bool balanced = true;
    size_t p = from;
    size_t next_image = 0;
    while (next_image < images.size() && images[next_image].start < from) ++next_image;
    size_t image_start = next_image < images.size() ? images[next_image].start : n;
    while (p < n) {
        const bool decoder_reads_words = decoder && dictionaries + arrays != 0;
        if (p >= image_start) {
            // An inline image reads as the one word BI.
            if (decoder_reads_words) decoder->word("BI");
            p = images[next_image++].end;
            image_start = next_image < images.size() ? images[next_image].start : n;
            continue;
        }
        // Words and white space, nearly every byte, before the delimiters.
        if (scan.word_facts || decoder_reads_words) {
            const uint8_t c = uint8_t(bytes[p]);
            if (is_pdf_whitespace(c)) {
                ++p;
                continue;
            }
            if (is_pdf_regular(c)) {
                const size_t end = regular_run_end(bytes, p + 1);
                const std::string_view word = bytes.substr(p, end - p);
                if (scan.word_facts) word_facts(word, *facts);
                if (decoder_reads_words) decoder->word(word);
                p = end;
                continue;
            }
        }
        switch (bytes[p]) {
            case '%':
                while (p < n && !is_eol(bytes[p])) ++p;
                break;
            case '(': {
                auto end = literal_string_end(bytes, p);
                if (!end) return false;  // the facts pass ends here too
                if (scan.string_facts) {
                    const size_t length = *end - p - 2;
                    if (length > core::pdfa_limits::kMaxStringLengthPdfA1) facts->literal_over_65535 = true;
                    if (length > core::pdfa_limits::kMaxStringLengthPdfA2) facts->literal_over_32767 = true;
                }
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
                size_t close = bytes.find('>', p + 1);
                if (close == std::string_view::npos) balanced = false;
                const size_t end = close == std::string_view::npos ? n : close;
                if (scan.string_facts) {
                    const bool decodes = hex_string_facts(bytes.substr(p + 1, end - p - 1), *facts);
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
                if (bytes[p] == '/' && (scan.word_facts || decoder_reads_words)) {
                    const size_t end = regular_run_end(bytes, p + 1);
                    if (scan.word_facts) name_facts(bytes.substr(p + 1, end - p - 1), *facts);
                    if (decoder_reads_words) decoder->name();
                    p = end;
                } else {
                    // Outside arrays and dictionaries the decoder reads every
                    // name and word: only the delimiters matter.
                    ++p;
                    while (p < image_start && !kRawSyntaxBytes[uint8_t(bytes[p])]) ++p;
                }
        }
    }
    return balanced && dictionaries == 0 && arrays == 0;
}

}  // namespace

bool content_syntax_is_balanced(std::string_view bytes) { return scan_raw_syntax(bytes, RawScan{}); }

SyntaxLimitFacts inspect_content_syntax_limits(std::string_view bytes) {
    SyntaxLimitFacts facts;
    scan_raw_syntax(bytes, RawScan{&facts, true, true, nullptr});
    return facts;
}

std::optional<SyntaxLimitFacts> inspect_balanced_content_syntax(std::string_view bytes) {
    SyntaxLimitFacts facts;
    if (!scan_raw_syntax(bytes, RawScan{&facts, true, true, nullptr})) return std::nullopt;
    return facts;
}

ContentSyntaxCheck check_content_syntax(std::string_view bytes, std::span<const InlineImageSpan> images) {
    ContentSyntaxCheck check;
    DecodabilityTracker decoder;
    check.balanced = scan_raw_syntax(bytes, RawScan{&check.facts, true, false, &decoder}, 0, images);
    check.decodable = check.balanced && decoder.decodable();
    return check;
}

void note_word_limit_facts(std::string_view word, SyntaxLimitFacts& facts) {
    if (!word.empty()) word_facts(word, facts);
}

void note_name_limit_facts(std::string_view raw_name, SyntaxLimitFacts& facts) { name_facts(raw_name, facts); }

void collect_word_limit_facts(std::string_view bytes, SyntaxLimitFacts& facts, size_t from,
                              std::span<const InlineImageSpan> images) {
    scan_raw_syntax(bytes, RawScan{&facts, false, true, nullptr}, from, images);
}

// ------------------------------------------------------------------ numbers

namespace {

// Shortest scientific form ("-1.5e+04") rewritten without the exponent.
std::string plain_from_scientific(std::string_view scientific) {
    std::string out;
    size_t i = 0;
    if (scientific[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    const size_t e = scientific.find('e');
    std::string digits;
    for (size_t k = i; k < e; ++k)
        if (scientific[k] != '.') digits.push_back(scientific[k]);
    int exponent = 0;
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                    exponent);
    if (digits == "0") return out + "0";
    const long point = long(exponent) + 1;  // digits before the decimal point
    const long count = long(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(size_t(point - count), '0');
    } else {
        out.append(digits, 0, size_t(point));
        out.push_back('.');
        out.append(digits, size_t(point), std::string::npos);
    }
    return out;
}

template <typename T>
std::string plain_decimal_of(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::array<char, 64> buffer{};
    auto res = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    return plain_from_scientific(std::string_view(buffer.data(), size_t(res.ptr - buffer.data())));
}

}  // namespace

std::string plain_decimal(double value) { return plain_decimal_of(value); }
std::string plain_decimal(float value) { return plain_decimal_of(value); }

}  // namespace tessora::content
