#include "text/debug_notation.h"

#include "text/utf.h"

#include <algorithm>
#include <iterator>

namespace tessora::text::debug_notation {

namespace {

// An inclusive range. The table must be sorted by first, with no ranges overlapping, for the
// search in must_escape to hold.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange kEscapedRanges[] = {
#include "text/debug_notation_table.inc"
};

// This finds the last range whose first is at or below c, then tests c against that range's last.
// With ranges {10,20} and {30,40}, c=25 lands on {10,20} and is not escaped, while c=35 lands on
// {30,40} and is.
bool must_escape(char32_t c) {
    auto it = std::upper_bound(std::begin(kEscapedRanges), std::end(kEscapedRanges), c,
                               [](char32_t value, const CodePointRange& r) { return value < r.first; });
    return it != std::begin(kEscapedRanges) && c <= std::prev(it)->last;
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
        // The step always consumes at least one byte, so the loop advances even over ill-formed
        // input, which decodes as U+FFFD.
        const text::Utf8Step step = text::decode_utf8_step(text, i);
        i += step.length;
        switch (step.code_point) {
            // Here continue moves on to the next character; the default's break falls through to
            // the range-table test.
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
            text::append_utf8(out, step.code_point);
        }
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    // Two extra bytes for the quotes; escapes can still make the string grow past this.
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

// An empty span gives "[]".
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

}  // namespace tessora::text::debug_notation
