/*
 * Writes compact JSON into a string. append_string escapes one string value, and Writer uses a
 * single flag to decide whether the next key, value or opening bracket needs a comma before it.
 * Callers must pair the begin and end calls and put a key before each object member; the writer
 * checks neither.
 */
#include "text/json.h"

#include "text/utf.h"

namespace tessora::text::json {


void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const text::Utf8Step step = text::decode_utf8_step(text, i);
            // A well-formed multi-byte sequence is copied verbatim. An ill-formed subpart becomes
            // the three UTF-8 bytes of U+FFFD, and i skips exactly that subpart.
            if (step.valid) out.append(text.substr(i, step.length));
            else out += "\xEF\xBF\xBD";
            i += step.length;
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

// The flag is true after a finished value and false right after an opening bracket or a key. So
// begin_object, key "a", string "x", key "b" gives {"a":"x","b": with a comma only before the
// second key.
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
    // The flag is cleared so that the member's value follows the colon without a comma.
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

}  // namespace tessora::text::json
