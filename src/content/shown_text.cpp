// The strings of a text operator's operands joined: in place where they
// nest in no array, in one growth where a shown array holds many.
#include "content/shown_text.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tessora::content {

std::string shown_text_bytes(std::span<const pdf::Object> operands) {
    std::string bytes;
    append_shown_text_bytes(operands, bytes);
    return bytes;
}

namespace {

// The strings of arrays nested in a shown array, in order, walked without
// recursion.
void append_nested_shown_text_bytes(const pdf::Object& nested, std::string& bytes) {
    std::vector<const pdf::Object*> pending{&nested};
    while (!pending.empty()) {
        const pdf::Object* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            bytes.append(value->bytes());
        } else if (value->is_array()) {
            for (size_t i = value->array->size(); i-- > 0;) pending.push_back(&(*value->array)[i]);
        }
    }
}

// Copies `n` bytes, at least one Word and at most two, as two Words that
// overlap.
template <typename Word>
void copy_as_two_words(char* out, const char* from, size_t n) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + n - sizeof tail, &tail, sizeof tail);
}

// Copies `in` to `out` with no call for up to 16 bytes: most strings of a TJ
// array are a few bytes.
void copy_bytes(char* out, std::string_view in) {
    const char* from = in.data();
    const size_t n = in.size();
    if (n > 16) {
        std::memcpy(out, from, n);
    } else if (n >= 8) {
        copy_as_two_words<uint64_t>(out, from, n);
    } else if (n >= 4) {
        copy_as_two_words<uint32_t>(out, from, n);
    } else if (n > 0) {
        out[0] = from[0];
        out[n / 2] = from[n / 2];
        out[n - 1] = from[n - 1];
    }
}

// Below this many elements a shown array's strings are appended one by one:
// growing the joined bytes once, fill included, costs about what appending
// two strings does.
constexpr size_t kFewShownElements = 5;

// The strings of a shown array of many elements that holds no array,
// appended: their sizes summed first, so that the joined bytes grow once.
// False, with nothing appended, for any other array.
bool append_flat_shown_text_bytes(const pdf::Array& shown, std::string& bytes) {
    if (shown.size() < kFewShownElements) return false;
    size_t total = 0;
    for (const pdf::Object& element : shown) {
        if (element.is_string()) total += element.bytes().size();
        else if (element.is_array()) return false;
    }
    const size_t start = bytes.size();
    bytes.resize(start + total);
    char* out = bytes.data() + start;
    for (const pdf::Object& element : shown) {
        if (!element.is_string()) continue;
        copy_bytes(out, element.bytes());
        out += element.bytes().size();
    }
    return true;
}

}  // namespace

void append_shown_text_bytes(std::span<const pdf::Object> operands, std::string& bytes) {
    // Strings and arrays of strings and numbers, nearly always: read in place,
    // with no list of what is pending.
    for (const pdf::Object& operand : operands) {
        if (operand.is_string()) {
            bytes.append(operand.bytes());
        } else if (operand.is_array() && !append_flat_shown_text_bytes(*operand.array, bytes)) {
            for (const pdf::Object& element : *operand.array) {
                if (element.is_string()) bytes.append(element.bytes());
                else if (element.is_array()) append_nested_shown_text_bytes(element, bytes);
            }
        }
    }
}

}  // namespace tessora::content
