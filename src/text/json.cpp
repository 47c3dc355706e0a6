#include "text/json.h"

namespace tessora::json {

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0 with `bad` set to the
// length of the maximal ill-formed subpart there.
size_t utf8_sequence_length(std::string_view s, size_t i, size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t continuation;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        continuation = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        continuation = 2;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        continuation = 3;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    size_t j = i + 1;
    for (size_t k = 0; k < continuation; ++k, ++j) {
        if (j >= s.size()) {
            bad = j - i;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        if (b < low || b > high) {
            bad = j - i;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
    }
    return j - i;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            size_t bad = 0;
            const size_t length = utf8_sequence_length(text, i, bad);
            if (length > 0) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                out += "\xEF\xBF\xBD";
                i += bad;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += char(c);
                }
        }
        ++i;
    }
    out += '"';
}

void Writer::before_value() {
    if (need_comma_) text += ',';
}

void Writer::begin_object() {
    before_value();
    text += '{';
    need_comma_ = false;
}

void Writer::end_object() {
    text += '}';
    need_comma_ = true;
}

void Writer::begin_array() {
    before_value();
    text += '[';
    need_comma_ = false;
}

void Writer::end_array() {
    text += ']';
    need_comma_ = true;
}

void Writer::key(std::string_view name) {
    before_value();
    append_string(text, name);
    text += ':';
    need_comma_ = false;
}

void Writer::string(std::string_view value) {
    before_value();
    append_string(text, value);
    need_comma_ = true;
}

void Writer::boolean(bool value) {
    before_value();
    text += value ? "true" : "false";
    need_comma_ = true;
}

void Writer::null() {
    before_value();
    text += "null";
    need_comma_ = true;
}

}  // namespace tessora::json
