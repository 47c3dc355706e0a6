/*
 * Renders objects in the report notation, strings as text and byte strings as signatures. Leaves
 * go through append_leaf and reals through append_real. An array is walked with an explicit stack
 * of open arrays, so nesting depth never deepens the native call stack.
 */
#include "core/object_description.h"

#include "text/text_string.h"
#include "text/utf.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace tessora::core::object_description {

namespace {

// Ties the constant to the length and suffix its header states, so any edit to the text fails the
// build.
static_assert(kBooleanNotation.size() == 37 && kBooleanNotation.ends_with("@<identity>"));

void append_real(std::string& out, float value) {
    // Non-finite singles keep the report notation's fixed spellings.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // A float widens to double exactly, and printf rounds the exact binary
    // value, so this is the single-precision number rounded to six places.
    char buffer[64];
    // The widest single, about 3.4e38, prints a sign, 39 integer digits, a point and six places
    // (47 characters), which fits the buffer.
    const int length = std::snprintf(buffer, sizeof buffer, "%.6f", double(value));
    std::string_view text(buffer, size_t(length));
    const size_t point = text.find('.');
    size_t end = text.size();
    while (end > point + 2 && text[end - 1] == '0') --end;
    out.append(text.substr(0, end));
}

// Everything but an array, which the caller walks.
void append_leaf(std::string& out, const pdf::Object& object) {
    switch (object.kind) {
        case pdf::Kind::Null: out += "null"; break;
        case pdf::Kind::Boolean: out += kBooleanNotation; break;
        case pdf::Kind::Integer: out += std::to_string(object.integer); break;
        case pdf::Kind::Real: append_real(out, object.real); break;
        case pdf::Kind::Name:
            out.push_back('/');
            out += text::sanitize_utf8(object.bytes());
            break;
        case pdf::Kind::String: out += decode_text_string(object.bytes()); break;
        case pdf::Kind::Dictionary:
            out += "dictionary(size = " + std::to_string(object.dictionary->size()) + ")";
            break;
        case pdf::Kind::Stream: out += "stream(size = " + std::to_string(object.stream->data.size()) + ")"; break;
        case pdf::Kind::Reference:
            out += std::to_string(object.reference.object_number) + " " + std::to_string(object.reference.generation) +
                   " R";
            break;
        // Never written here: object_notation opens arrays itself; the case only keeps the switch
        // exhaustive.
        case pdf::Kind::Array: break;
    }
}

}  // namespace

std::string object_notation(const pdf::Object& object) {
    std::string out;
    if (!object.is_array()) {
        append_leaf(out, object);
        return out;
    }
    struct OpenArray {
        const pdf::Array* array;
        size_t next;
    };
    std::vector<OpenArray> open{{object.array, 0}};
    out.push_back('[');
    while (!open.empty()) {
        OpenArray& top = open.back();
        // An exhausted array closes its bracket and is popped, and its parent resumes at its own
        // `next`: [1, [2]] prints "[1, [2]]".
        if (top.next == top.array->size()) {
            out.push_back(']');
            open.pop_back();
            continue;
        }
        if (top.next > 0) out += ", ";
        // `next` is advanced before any push, so a parent resumes after the nested array rather
        // than re-entering it.
        const pdf::Object& item = (*top.array)[top.next++];
        if (item.is_array()) {
            out.push_back('[');
            open.push_back({item.array, 0});  // invalidates `top`
        } else {
            append_leaf(out, item);
        }
    }
    return out;
}

std::string decode_text_string(std::string_view bytes) { return text::text_string_utf8(bytes); }

std::string signature(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Each byte becomes the code point of its value, so 0xE9 takes two output bytes; the reserve
    // covers all-ASCII input exactly.
    for (unsigned char b : bytes) text::append_utf8(out, b);
    return out;
}

}  // namespace tessora::core::object_description
