#include "rules/debug_notation.h"

#include <algorithm>
#include <iterator>

namespace tessora::debug_notation {

namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange kEscapedRanges[] = {
#include "rules/debug_notation_table.inc"
};

bool must_escape(char32_t c) {
    auto it = std::upper_bound(std::begin(kEscapedRanges), std::end(kEscapedRanges), c,
                               [](char32_t value, const CodePointRange& r) { return value < r.first; });
    return it != std::begin(kEscapedRanges) && c <= std::prev(it)->last;
}

struct Utf8Step {
    char32_t code_point;
    size_t length;
};

// One code point, or U+FFFD over the maximal ill-formed subpart.
Utf8Step decode_step(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    size_t continuation;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        continuation = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        continuation = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        continuation = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return {0xFFFD, 1};
    }
    size_t j = i + 1;
    for (size_t k = 0; k < continuation; ++k, ++j) {
        if (j >= s.size()) return {0xFFFD, j - i};
        const auto b = static_cast<unsigned char>(s[j]);
        if (b < low || b > high) return {0xFFFD, j - i};
        cp = (cp << 6) | (b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {cp, j - i};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void append_hex_escape(std::string& out, char32_t c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[8];
    int n = 0;
    do {
        buffer[n++] = kDigits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\u{";
    while (n > 0) out += buffer[--n];
    out += '}';
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Printable ASCII other than the two quoted characters is the common case.
        if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
            out += char(byte);
            ++i;
            continue;
        }
        const Utf8Step step = decode_step(text, i);
        i += step.length;
        switch (step.code_point) {
            case U'\\': out += "\\\\"; continue;
            case U'"': out += "\\\""; continue;
            case U'\t': out += "\\t"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        if (must_escape(step.code_point)) {
            append_hex_escape(out, step.code_point);
        } else {
            append_utf8(out, step.code_point);
        }
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

std::string list(std::span<const std::string> items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        append_quoted(out, items[i]);
    }
    out += ']';
    return out;
}

std::string optional_text(const std::optional<std::string>& text) {
    if (!text) return "None";
    return "Some(" + quoted(*text) + ")";
}

std::string optional_list(const std::optional<std::vector<std::string>>& items) {
    if (!items) return "None";
    return "Some(" + list(*items) + ")";
}

std::string optional_integer(std::optional<int64_t> value) {
    if (!value) return "None";
    return "Some(" + std::to_string(*value) + ")";
}

}  // namespace tessora::debug_notation
