#include "fontfile/type1.h"

#include "fontfile/strict_decimal.h"
#include "pdf/lexer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessora::fontfile {
namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name_delimiter(char c) {
    return is_space(c) || c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

size_t skip_spaces(std::string_view text, size_t i) {
    while (i < text.size() && is_space(text[i])) ++i;
    return i;
}

bool is_pfb(std::string_view program) {
    return program.size() >= 2 && static_cast<uint8_t>(program[0]) == 0x80 && static_cast<uint8_t>(program[1]) == 0x01;
}

// Where the first "eexec" of `text` starts, or npos. Found by its 'x', rare in
// a program's clear text, as a search by the first byte stops at every 'e' of
// the glyph names of its encoding. Each "eexec" holds one 'x', two bytes in.
size_t find_eexec(std::string_view text) {
    constexpr std::string_view kEexec = "eexec";
    for (size_t x = text.find('x', 2); x != std::string_view::npos; x = text.find('x', x + 1))
        if (text.substr(x - 2, kEexec.size()) == kEexec) return x - 2;
    return std::string_view::npos;
}

// The payload of a program without a copy unless it is in PFB segments, which
// `joined` then holds.
std::string_view payload_of(std::string_view program, std::string& joined) {
    if (!is_pfb(program)) return program;
    joined = type1_pfb_payload(program);
    return joined;
}

constexpr uint16_t kCipherMultiplier = 52845;
constexpr uint16_t kCipherIncrement = 22719;

uint16_t next_cipher_key(uint16_t r, uint8_t cipher) {
    return static_cast<uint16_t>((cipher + r) * unsigned{kCipherMultiplier} + kCipherIncrement);
}

#if defined(__SSE2__)
// The multiplier raised to `n`, modulo 2^16.
constexpr uint16_t multiplier_power(unsigned n) {
    uint16_t power = 1;
    while (n-- > 0) power = static_cast<uint16_t>(power * unsigned{kCipherMultiplier});
    return power;
}

// Eight bytes' decryption at once. The key recurrence r' = A*r + (A*c + B) is
// affine in r with terms of the ciphertext alone, so the eight keys of a block
// are A^j * r plus a prefix sum of those terms, built in three doubling steps
// (each lane adds the lane 1, 2 and 4 before it, scaled by A, A^2 and A^4).
// The 16-bit lanes wrap modulo 2^16 as the key does. `keys` holds the block's
// first key in every lane and leaves with the next block's.
__m128i decrypt_lanes(__m128i cipher, __m128i& keys) {
    auto times = [](__m128i lanes, uint16_t factor) {
        return _mm_mullo_epi16(lanes, _mm_set1_epi16(static_cast<short>(factor)));
    };
    __m128i terms = _mm_add_epi16(times(cipher, kCipherMultiplier),
                                  _mm_set1_epi16(static_cast<short>(kCipherIncrement)));
    terms = _mm_add_epi16(terms, times(_mm_slli_si128(terms, 2), multiplier_power(1)));
    terms = _mm_add_epi16(terms, times(_mm_slli_si128(terms, 4), multiplier_power(2)));
    terms = _mm_add_epi16(terms, times(_mm_slli_si128(terms, 8), multiplier_power(4)));
    // Lane j of `terms` now holds key j + 1 less A^(j+1) times the first key.
    const __m128i powers = _mm_setr_epi16(
        static_cast<short>(multiplier_power(0)), static_cast<short>(multiplier_power(1)),
        static_cast<short>(multiplier_power(2)), static_cast<short>(multiplier_power(3)),
        static_cast<short>(multiplier_power(4)), static_cast<short>(multiplier_power(5)),
        static_cast<short>(multiplier_power(6)), static_cast<short>(multiplier_power(7)));
    const __m128i block_keys = _mm_add_epi16(_mm_mullo_epi16(keys, powers), _mm_slli_si128(terms, 2));
    const __m128i last_term = _mm_unpackhi_epi64(_mm_shufflehi_epi16(terms, 0xFF), _mm_shufflehi_epi16(terms, 0xFF));
    keys = _mm_add_epi16(times(keys, multiplier_power(8)), last_term);
    return _mm_xor_si128(cipher, _mm_srli_epi16(block_keys, 8));
}
#endif

// The format's decryption into `out`, which is resized to the plain bytes kept:
// one buffer serves every charstring of a program.
void decrypt_into(std::string_view ciphertext, uint16_t key, uint64_t drop, std::string& out) {
    if (ciphertext.size() <= drop) {
        out.clear();
        return;
    }
    out.resize(ciphertext.size() - drop);
    const auto* in = reinterpret_cast<const uint8_t*>(ciphertext.data());
    char* plain = out.data();
    uint16_t r = key;
    for (size_t i = 0; i < drop; ++i) r = next_cipher_key(r, in[i]);
    size_t i = drop;
#if defined(__SSE2__)
    __m128i keys = _mm_set1_epi16(static_cast<short>(r));
    const __m128i zero = _mm_setzero_si128();
    for (; ciphertext.size() - i >= 16; i += 16) {
        const __m128i cipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i low = decrypt_lanes(_mm_unpacklo_epi8(cipher, zero), keys);
        const __m128i high = decrypt_lanes(_mm_unpackhi_epi8(cipher, zero), keys);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plain + (i - drop)), _mm_packus_epi16(low, high));
    }
    r = static_cast<uint16_t>(_mm_cvtsi128_si32(keys));
#endif
    for (; i < ciphertext.size(); ++i) {
        plain[i - drop] = static_cast<char>(in[i] ^ (r >> 8));
        r = next_cipher_key(r, in[i]);
    }
}

// The decrypted private part: the eexec ciphertext after the first "eexec" of the
// payload, decrypted with the eexec key; empty when there is no "eexec".
std::string private_part(std::string_view payload) {
    const size_t at = find_eexec(payload);
    if (at == std::string_view::npos) return {};
    return type1_decrypt(type1_eexec_ciphertext(payload.substr(at + 5)), kType1EexecKey, 4);
}

// A decimal integer from 0 to 4294967295 made of the run of whitespace, digits and '-'
// starting at `i` (whitespace trimmed); `i` moves past the run.
std::optional<uint64_t> read_count(std::string_view text, size_t& i) {
    const size_t start = i;
    while (i < text.size() && (is_space(text[i]) || is_digit(text[i]) || text[i] == '-')) ++i;
    std::string_view run = text.substr(start, i - start);
    while (!run.empty() && is_space(run.front())) run.remove_prefix(1);
    while (!run.empty() && is_space(run.back())) run.remove_suffix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (run.empty() || ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
    if (value < 0 || value > 4294967295LL) return std::nullopt;
    return static_cast<uint64_t>(value);
}

// Whether text between entries holds the token "end".
bool holds_end(std::string_view between) {
    constexpr std::string_view kEnd = "end";
    for (size_t at = between.find(kEnd); at != std::string_view::npos; at = between.find(kEnd, at + 1)) {
        const size_t after = at + kEnd.size();
        if ((at == 0 || is_name_delimiter(between[at - 1])) &&
            (after == between.size() || is_name_delimiter(between[after])))
            return true;
    }
    return false;
}

// Calls `visit(name, charstring)` for each entry of /CharStrings in the
// decrypted private part, in order. An entry is "/name n token <n bytes>":
// the token is whatever the font defined to read the bytes (RD, -| or another
// name), and one white-space byte separates it from them. The bytes are
// skipped by their count, so a "/" inside charstring data starts no entry. A
// name without a count (a sign, a procedure, another key) is passed over; a
// count running past the text ends the walk, and so does the "end" that
// closes the dictionary: past it the decrypted trailer of zeros reads as
// random bytes, which may look like an entry.
template <typename Visit>
void for_each_charstring(std::string_view text, Visit visit) {
    constexpr std::string_view kCharStrings = "/CharStrings";
    size_t i = text.find(kCharStrings);
    if (i == std::string_view::npos) return;
    i += kCharStrings.size();  // the key's own count sizes the dictionary
    for (size_t slash; (slash = text.find('/', i)) != std::string_view::npos;) {
        if (holds_end(text.substr(i, slash - i))) return;
        i = slash;
        const size_t start = ++i;
        while (i < text.size() && !is_name_delimiter(text[i])) ++i;
        const std::string_view name = text.substr(start, i - start);
        if (name.empty()) continue;
        size_t k = skip_spaces(text, i);
        const size_t digits = k;
        while (k < text.size() && is_digit(text[k])) ++k;
        if (k == digits) continue;
        uint64_t length = 0;
        if (std::from_chars(text.data() + digits, text.data() + k, length).ec != std::errc()) return;
        k = skip_spaces(text, k);
        const size_t token = k;
        while (k < text.size() && !is_name_delimiter(text[k])) ++k;
        if (k == token) continue;
        if (k < text.size() && is_space(text[k])) ++k;
        if (text.size() - k < length) return;
        visit(name, text.substr(k, length));
        i = k + length;
    }
}

// The width that hsbw or sbw declares at the start of a decrypted Type 1 charstring.
// Operands may be computed with div (12 12) before the first real operator:
// fonts write fractional side bearings and widths that way (the Computer
// Modern fonts at most sizes do), and reading div as "no width" would report
// a width of 0 for glyphs whose width is right.
std::optional<double> charstring_width(std::string_view code) {
    constexpr size_t kStackLimit = 24;  // the Type 1 operand stack
    double operands[kStackLimit] = {};
    size_t count = 0;
    size_t i = 0;
    auto push = [&](double v) {
        if (count == kStackLimit) return false;
        operands[count++] = v;
        return true;
    };
    while (i < code.size()) {
        const auto v = static_cast<uint8_t>(code[i]);
        bool pushed = true;
        if (v >= 32 && v <= 246) {
            pushed = push(v - 139.0);
            i += 1;
        } else if (v >= 247 && v <= 254 && i + 1 < code.size()) {
            const auto w = static_cast<uint8_t>(code[i + 1]);
            pushed = push(v <= 250 ? (v - 247) * 256.0 + w + 108 : -(v - 251) * 256.0 - w - 108);
            i += 2;
        } else if (v == 255 && i + 4 < code.size()) {
            uint32_t u = 0;
            for (size_t k = 1; k <= 4; ++k) u = u << 8 | static_cast<uint8_t>(code[i + k]);
            pushed = push(static_cast<int32_t>(u));
            i += 5;
        } else if (v == 12 && i + 1 < code.size() && static_cast<uint8_t>(code[i + 1]) == 12 && count >= 2 &&
                   operands[count - 1] != 0) {
            operands[count - 2] /= operands[count - 1];
            --count;
            i += 2;
        } else {
            break;
        }
        if (!pushed) return std::nullopt;
    }
    if (i >= code.size()) return std::nullopt;
    const auto op = static_cast<uint8_t>(code[i]);
    if (op == 13 && count >= 2) return operands[1];
    if (op == 12 && i + 1 < code.size() && static_cast<uint8_t>(code[i + 1]) == 7 && count >= 3)
        return operands[2];
    return std::nullopt;
}

}  // namespace

std::string type1_pfb_payload(std::string_view program) {
    if (!is_pfb(program)) return std::string(program);
    std::string payload;
    size_t i = 0;
    while (program.size() - i >= 6 && static_cast<uint8_t>(program[i]) == 0x80) {
        const auto type = static_cast<uint8_t>(program[i + 1]);
        if (type == 3) break;
        uint64_t length = 0;
        for (size_t k = 0; k < 4; ++k) length |= uint64_t{static_cast<uint8_t>(program[i + 2 + k])} << (8 * k);
        if (length > program.size() - i - 6) break;
        payload.append(program.substr(i + 6, length));
        i += 6 + length;
    }
    return payload;
}

std::string type1_eexec_ciphertext(std::string_view after_eexec) {
    const std::string_view text = after_eexec.substr(skip_spaces(after_eexec, 0));
    size_t seen = 0;
    bool hexadecimal = true;
    for (size_t i = 0; i < text.size() && seen < 4; ++i) {
        if (is_space(text[i])) continue;
        ++seen;
        if (!is_hex(text[i])) hexadecimal = false;
    }
    if (!hexadecimal) return std::string(text);
    std::string out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        if (is_space(c)) continue;
        if (!is_hex(c)) break;
        if (high < 0) {
            high = hex_value(c);
        } else {
            out.push_back(static_cast<char>(high << 4 | hex_value(c)));
            high = -1;
        }
    }
    return out;
}

std::string type1_decrypt(std::string_view ciphertext, uint16_t key, uint64_t drop) {
    std::string out;
    decrypt_into(ciphertext, key, drop, out);
    return out;
}

Type1ProgramGlyphs type1_program_glyphs(std::string_view program) {
    Type1ProgramGlyphs glyphs;
    std::string joined;
    const std::string plain = private_part(payload_of(program, joined));
    const std::string_view text = plain;

    uint64_t len_iv = 4;
    if (size_t at = text.find("/lenIV"); at != std::string_view::npos) {
        size_t i = at + 6;
        len_iv = read_count(text, i).value_or(4);
    }

    std::string code;
    for_each_charstring(text, [&glyphs, &code, len_iv](std::string_view name, std::string_view charstring) {
        glyphs.names.emplace(name);
        // The width lies in the operands before the first operator, within the
        // first bytes of nearly every charstring: only those are decrypted
        // first. A width read there reads alike from the whole charstring; the
        // rest is decrypted only when none is.
        constexpr uint64_t kWidthBytes = 32;
        const bool shortened = charstring.size() - std::min<uint64_t>(charstring.size(), len_iv) > kWidthBytes;
        decrypt_into(shortened ? charstring.substr(0, len_iv + kWidthBytes) : charstring, kType1CharstringKey, len_iv,
                     code);
        std::optional<double> width = charstring_width(code);
        if (!width && shortened) {
            decrypt_into(charstring, kType1CharstringKey, len_iv, code);
            width = charstring_width(code);
        }
        if (width) glyphs.widths[std::string(name)] = *width;
    });
    return glyphs;
}

Type1ProgramEncoding type1_program_encoding(std::string_view program) {
    Type1ProgramEncoding encoding;
    std::string joined;
    std::string_view clear = payload_of(program, joined);
    if (clear.size() > 4) clear = clear.substr(0, find_eexec(clear));

    // The tokens as written, delimited as PDF syntax delimits them, so that
    // "dup 32/space put" is four tokens; comments are dropped.
    std::vector<std::string_view> tokens;
    pdf::lex::Lexer lexer(clear, 0);
    for (pdf::lex::Token token = lexer.next(); token.type != pdf::lex::TokenType::End; token = lexer.next())
        tokens.push_back(clear.substr(token.start, token.end - token.start));

    size_t at = 0;
    while (at < tokens.size() && tokens[at] != "/Encoding") ++at;
    if (at == tokens.size()) return encoding;
    size_t end = at + 1;
    while (end < tokens.size() && tokens[end] != "def") ++end;
    const size_t first = at + 1;
    for (size_t t = first; t < end; ++t)
        if (tokens[t] == "StandardEncoding") encoding.uses_standard_encoding = true;
    for (size_t t = first; t + 3 < end; ++t) {
        if (tokens[t] != "dup" || tokens[t + 3] != "put") continue;
        std::string_view code = tokens[t + 1];
        if (!code.empty() && code[0] == '+') code.remove_prefix(1);
        unsigned value = 0;
        bool valid = !code.empty();
        for (char c : code) {
            if (!is_digit(c) || (value = value * 10 + unsigned(c - '0')) > 255) {
                valid = false;
                break;
            }
        }
        if (!valid) continue;
        const std::string_view name = tokens[t + 2];
        if (name.size() < 2 || name[0] != '/') continue;
        encoding.entries[static_cast<uint8_t>(value)] = std::string(name.substr(1));
    }
    return encoding;
}

std::set<std::string_view> type1_charset_names(std::string_view charset) {
    std::set<std::string_view> names;
    size_t i = charset.find('/');
    while (i != std::string_view::npos) {
        const size_t next = charset.find('/', i + 1);
        const std::string_view piece =
            charset.substr(i + 1, next == std::string_view::npos ? std::string_view::npos : next - i - 1);
        const size_t start = skip_spaces(piece, 0);
        size_t end = start;
        while (end < piece.size() && !is_space(piece[end])) ++end;
        if (end > start) names.insert(piece.substr(start, end - start));
        i = next;
    }
    return names;
}

double type1_font_matrix_scale(std::string_view program) {
    constexpr double kUsualScale = 0.001;
    constexpr std::string_view kKey = "/FontMatrix";
    std::string joined;
    const std::string_view payload = payload_of(program, joined);
    const std::string_view clear = payload.substr(0, find_eexec(payload));
    size_t at = clear.find(kKey);
    // A longer name that begins with the key ("/FontMatrixX") is another entry.
    while (at != std::string_view::npos && at + kKey.size() < clear.size() &&
           !is_name_delimiter(clear[at + kKey.size()]))
        at = clear.find(kKey, at + 1);
    if (at == std::string_view::npos) return kUsualScale;
    size_t i = skip_spaces(clear, at + kKey.size());
    if (i >= clear.size() || (clear[i] != '[' && clear[i] != '{')) return kUsualScale;
    const char close = clear[i] == '[' ? ']' : '}';
    std::array<double, 6> matrix{};
    size_t count = 0;
    for (++i;;) {
        i = skip_spaces(clear, i);
        if (i >= clear.size()) return kUsualScale;
        if (clear[i] == close) break;
        const size_t start = i;
        while (i < clear.size() && !is_name_delimiter(clear[i])) ++i;
        const auto value = read_strict_decimal(clear.substr(start, i - start));
        if (!value || !std::isfinite(*value) || count == matrix.size()) return kUsualScale;
        matrix[count++] = *value;
    }
    return count == matrix.size() ? matrix[0] : kUsualScale;
}

}  // namespace tessora::fontfile
