// A compact JSON writer: no blanks, keys in the order written, strings
// escaped as RFC 8259 requires and everything else written as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tessora::text::json {

// Appends `text` as a JSON string. Quotation mark and reverse solidus get a
// reverse solidus; U+0008, U+0009, U+000A, U+000C and U+000D are written
// \b \t \n \f \r; other characters below U+0020 as \u00xx (lower-case hex);
// everything else, the solidus and non-ASCII included, stands unescaped.
// Bytes that are not valid UTF-8 become U+FFFD (one per maximal ill-formed
// subpart), so the output is always valid UTF-8.
void append_string(std::string& out, std::string_view text);

// Writes values in order and puts the commas between members and elements.
struct Writer {
    std::string text;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view value);
    void boolean(bool value);
    void null();

private:
    void before_value();
    bool need_comma_ = false;
};

}  // namespace tessora::text::json
