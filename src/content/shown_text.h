// The bytes a text operator shows: the strings of its operands, however its
// arrays nest, joined in order (copied in few steps, as most are a few bytes).
#pragma once

#include "pdf/object.h"

#include <span>
#include <string>
#include <string_view>

namespace tessora::content {

// The bytes of every string operand, arrays searched throughout, appended.
void append_shown_text_bytes(std::span<const pdf::Object> operands, std::string& bytes);
// For the tests: the same bytes on their own.
std::string shown_text_bytes(std::span<const pdf::Object> operands);

// The bytes a text operator shows: its one string as it stands, the one
// string of its one array of a string and numbers as it stands, or the
// strings of its operands joined.
inline std::string_view shown_text(std::span<const pdf::Object> operands, std::string& joined) {
    if (operands.size() == 1 && operands[0].is_string()) return operands[0].bytes();
    if (operands.size() == 1 && operands[0].is_array()) {
        const pdf::Object* only = nullptr;
        for (const pdf::Object& element : *operands[0].array) {
            if (element.is_array() || (element.is_string() && only)) {
                only = nullptr;
                break;
            }
            if (element.is_string()) only = &element;
        }
        if (only) return only->bytes();
    }
    joined.clear();
    append_shown_text_bytes(operands, joined);
    return joined;
}

}  // namespace tessora::content
