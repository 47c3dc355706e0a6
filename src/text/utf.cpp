/*
 * Decodes, checks, repairs and converts UTF-8, UTF-16 and UTF-32 text. decode_utf8_step is the
 * single decoder: it returns the code point, the bytes consumed and whether they were well formed,
 * and on error it consumes only the maximal ill-formed subpart so the next call resumes after it.
 * append_utf8 is the single encoder and turns surrogates and values past U+10FFFF into U+FFFD. The
 * converters rely on that, so their output is always valid UTF-8.
 */
#include "text/utf.h"

namespace tessora::text {

// Precondition: position < bytes.size(). The returned length is always at least 1.
Utf8Step decode_utf8_step(std::string_view bytes, size_t position) {
    const size_t n = bytes.size();
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char b0 = byte(position);
    if (b0 < 0x80) return {b0, 1, true};

    // The well-formed table of the Unicode Standard (Table 3-7): the second
    // byte's range depends on the lead byte, which is what makes "maximal
    // subpart" well defined.
    size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms; continuation bytes
    // and 0xF5 to 0xFF reach the else branch as one-byte ill-formed parts.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        // E0 followed by a byte below A0 would be overlong, and ED followed by A0 to BF would
        // encode the surrogates D800 to DFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        // F0 below 90 would be overlong, and F4 above 8F would go past U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};
    }
    for (size_t k = 1; k < length; ++k) {
        // A truncated sequence consumes the k bytes seen so far, so E2 82 at the end of the input
        // gives length 2.
        if (position + k >= n) return {kReplacementCharacter, k, false};
        const unsigned char b = byte(position + k);
        const unsigned char low = k == 1 ? lo : 0x80;
        const unsigned char high = k == 1 ? hi : 0xBF;
        // The offending byte is not consumed and starts the next step: E2 41 gives U+FFFD with
        // length 1, then 'A'.
        if (b < low || b > high) return {kReplacementCharacter, k, false};
        // For E2 82 AC, cp goes from 2 to (2<<6)|2 = 0x82, then to (0x82<<6)|0x2C = 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length, true};
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = decode_utf8_step(bytes, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

std::string sanitize_utf8(std::string_view bytes) {
    // Valid input is copied in one piece, without re-walking it step by step.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = decode_utf8_step(bytes, i);
        if (step.valid) {
            out.append(bytes.substr(i, step.length));
        } else {
            // Each ill-formed subpart becomes one U+FFFD, so E2 82 41 gives U+FFFD followed by
            // 'A'.
            append_utf8(out, kReplacementCharacter);
        }
        i += step.length;
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    // Replacing invalid values before encoding keeps the output valid UTF-8 for any input.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16_to_utf8(std::span<const char16_t> units) {
    std::string out;
    out.reserve(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // Units combine only as a high surrogate followed by a low one: D83D DE00 gives 0x10000 +
        // (0x3D<<10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else {
            append_utf8(out, u);  // a lone surrogate becomes U+FFFD there
        }
    }
    return out;
}

std::string utf32_to_utf8(std::span<const char32_t> units) {
    std::string out;
    out.reserve(units.size());
    for (char32_t u : units) append_utf8(out, u);
    return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Step step = decode_utf8_step(bytes, i);
        i += step.length;
        const char32_t cp = step.code_point;
        // Code points from 0x10000 split into a pair: 0x1F600 minus 0x10000 is 0xF600, which gives
        // D800+0x3D = D83D and DC00+0x200 = DE00. Ill-formed steps arrive here as U+FFFD and take
        // one unit.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

}  // namespace tessora::text
