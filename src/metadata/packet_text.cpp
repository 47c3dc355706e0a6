/*
 * Converts raw packet bytes to UTF-8 by sniffing the first bytes: decode_xmp_packet picks UTF-32,
 * UTF-16, valid UTF-8 or a byte-wise fallback. The fallback keeps runs that look like UTF-8, maps
 * the other bytes one at a time, then passes the result through sanitize_utf8 and
 * repair_xml_controls, so controls XML forbids are spaces before parsing.
 */
#include "metadata/packet_text.h"

#include "text/utf.h"

#include <cstdint>
#include <vector>

namespace tessora::metadata {

namespace {

uint8_t byte_at(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Pairs of bytes become code units; a trailing odd byte adds one replacement unit, so five bytes
// give two units plus U+FFFD.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint16_t a = byte_at(bytes, i), b = byte_at(bytes, i + 1);
        units.push_back(static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a));
    }
    if (bytes.size() % 2 != 0) units.push_back(0xFFFD);
    return text::utf16_to_utf8(units);
}

// Windows-1252 meanings of 0x80..0x9F; 0 marks the five undefined codes.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Counts the high one bits, e.g. 0xE2 gives 3 and 0xC3 gives 2, which is the sequence length a
// UTF-8 lead byte announces.
int leading_ones(uint8_t b) {
    int n = 0;
    while (n < 8 && (b & (0x80 >> n))) ++n;
    return n;
}

std::string decode_eight_bit(std::string_view bytes) {
    std::string mixed;
    mixed.reserve(bytes.size() + bytes.size() / 2);
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t b = byte_at(bytes, i);
        // Bytes below 0x7F, controls included, are copied; the forbidden controls are replaced
        // later by repair_xml_controls.
        if (b < 0x7F) {
            mixed.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        if (b >= 0xC0) {
            // A run that looks like a UTF-8 sequence is kept as it stands;
            // the substitution below catches runs that still are not UTF-8.
            const size_t run = static_cast<size_t>(leading_ones(b));
            // Example: C3 A9 has run 2 and a continuation byte in 80..BF, so both bytes are kept;
            // C3 41 is incomplete and C3 falls through to the Latin-1 branch.
            bool complete = i + run <= n;
            for (size_t k = 1; complete && k < run; ++k) {
                const uint8_t c = byte_at(bytes, i + k);
                complete = c >= 0x80 && c <= 0xBF;
            }
            if (complete) {
                mixed.append(bytes.substr(i, run));
                i += run;
                continue;
            }
        }
        // DEL is kept raw here and becomes a space in repair_xml_controls.
        if (b == 0x7F) {
            mixed.push_back(0x7F);
        } else if (b >= 0xA0) {
            // Bytes A0..FF are read as Latin-1, each byte being the code point of the same value.
            text::append_utf8(mixed, b);
        } else {
            const char16_t mapped = kWindows1252[b - 0x80];
            if (mapped == 0) {
                mixed.push_back(' ');
            } else {
                text::append_utf8(mixed, mapped);
            }
        }
        ++i;
    }
    std::string out = text::sanitize_utf8(mixed);
    repair_xml_controls(out);
    return out;
}

bool is_forbidden_control(uint32_t v) {
    return v <= 8 || v == 11 || v == 12 || (v >= 14 && v <= 31) || v == 127;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The end (just past ';') of a character reference at `amp` whose value XML
// forbids, or 0 when there is none.
size_t forbidden_reference_end(std::string_view s, size_t amp) {
    // Needs at least one character after "&#"; only a lowercase x marks hexadecimal.
    if (amp + 2 >= s.size() || s[amp + 1] != '#') return 0;
    size_t i = amp + 2;
    const bool hex = s[i] == 'x';
    if (hex) ++i;
    // At most four hex or five decimal digits are read; a longer digit run then fails the ';' test
    // and the reference is left alone. Example: "&#x1F;" at amp 0 reads 31 and returns 6, the
    // index after ';'; "&#65;" is allowed and gives 0.
    const size_t max_digits = hex ? 4 : 5;
    const size_t first = i;
    uint32_t value = 0;
    while (i < s.size() && i - first < max_digits) {
        const int d = hex ? hex_value(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        ++i;
    }
    if (i == first || i >= s.size() || s[i] != ';') return 0;
    return is_forbidden_control(value) ? i + 1 : 0;
}

}  // namespace

std::string decode_utf32(std::string_view bytes, bool big_endian) {
    std::u32string units;
    units.reserve(bytes.size() / 4 + 1);
    // Only complete groups are read; ten bytes give two units and one U+FFFD for the two left
    // over.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const uint32_t b0 = byte_at(bytes, i), b1 = byte_at(bytes, i + 1), b2 = byte_at(bytes, i + 2),
                       b3 = byte_at(bytes, i + 3);
        units.push_back(big_endian ? (b0 << 24) | (b1 << 16) | (b2 << 8) | b3
                                   : (b3 << 24) | (b2 << 16) | (b1 << 8) | b0);
    }
    if (bytes.size() % 4 != 0) units.push_back(text::kReplacementCharacter);
    return text::utf32_to_utf8(units);
}

void repair_xml_controls(std::string& text) {
    std::string out;
    out.reserve(text.size());
    const std::string_view s = text;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '&') {
            // A forbidden reference is replaced as a whole; any other '&' is copied and scanning
            // resumes on the next byte.
            if (const size_t end = forbidden_reference_end(s, i)) {
                out.push_back(' ');
                i = end;
                continue;
            }
            out.push_back(c);
            ++i;
            continue;
        }
        const auto b = static_cast<uint8_t>(c);
        // Bytes of 0x80 and above pass untouched, so multi-byte UTF-8 sequences survive.
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
        ++i;
    }
    text = std::move(out);
}

std::string decode_xmp_packet(std::string_view bytes) {
    const size_t n = bytes.size();
    const auto b = [&](size_t i) { return byte_at(bytes, i); };
    // Four-byte patterns are tested before two-byte ones because the UTF-32 little-endian mark FF
    // FE 00 00 begins with the UTF-16 one. Without a mark, zero bytes reveal width and order: 00
    // 00 00 3C is UTF-32 big-endian, 3C 00 00 00 little-endian.
    if (n >= 4) {
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF) return decode_utf32(bytes.substr(4), true);
        if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00) return decode_utf32(bytes, true);
        if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00) return decode_utf32(bytes.substr(4), false);
        if (b(0) != 0x00 && b(1) == 0x00 && b(2) == 0x00) return decode_utf32(bytes, false);
    }
    if (n >= 2) {
        if (b(0) == 0xFE && b(1) == 0xFF) return decode_utf16(bytes.substr(2), true);
        // Without a mark, 00 3C reads as UTF-16 big-endian and 3C 00 as little-endian.
        if (b(0) == 0x00 && b(1) != 0x00) return decode_utf16(bytes, true);
        if (b(0) == 0xFF && b(1) == 0xFE) return decode_utf16(bytes.substr(2), false);
        if (b(0) != 0x00 && b(1) == 0x00) return decode_utf16(bytes, false);
    }
    std::string_view body = bytes;
    // A UTF-8 byte-order mark is dropped before validation, even when the rest proves not to be
    // UTF-8.
    if (n >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) body = bytes.substr(3);
    if (text::is_valid_utf8(body)) return std::string(body);
    return decode_eight_bit(body);
}

}  // namespace tessora::metadata
