// The bytes a text operator shows: the strings of its operands, however its
// arrays nest, in order; read where they stand, or joined (copied in few
// steps, as most are a few bytes) for a reader that needs them as one.
#pragma once

#include "pdf/object.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessora::content {

// The bytes of every string operand, arrays searched throughout, appended.
void append_shown_text_bytes(std::span<const pdf::Object> operands, std::string& bytes);
// For the tests: the same bytes on their own.
std::string shown_text_bytes(std::span<const pdf::Object> operands);

// The bytes a text operator shows: its one string as it stands; the strings
// of its one array of strings and numbers as they stand, when they lie one
// after the other (as the operand reader decodes the hexadecimal strings of
// a TJ array, which are most of a Type 0 font's text); or the strings of its
// operands joined.
inline std::string_view shown_text(std::span<const pdf::Object> operands, std::string& joined) {
    if (operands.size() == 1 && operands[0].is_string()) return operands[0].bytes();
    if (operands.size() == 1 && operands[0].is_array()) {
        const char* start = nullptr;
        const char* end = nullptr;
        bool in_place = true;
        for (const pdf::Object& element : *operands[0].array) {
            if (element.is_array()) {
                in_place = false;
                break;
            }
            if (!element.is_string() || element.bytes().empty()) continue;
            const std::string_view bytes = element.bytes();
            if (!start) {
                start = bytes.data();
            } else if (bytes.data() != end) {
                in_place = false;
                break;
            }
            end = bytes.data() + bytes.size();
        }
        if (in_place) return start ? std::string_view(start, size_t(end - start)) : std::string_view();
    }
    joined.clear();
    append_shown_text_bytes(operands, joined);
    return joined;
}

// The strings one text operator shows. Nearly every operation shows one
// string, or one array of strings and numbers: a reader that takes them one
// by one (a simple font's codes) reads them where they stand, and only one
// that needs them as one (a Type 0 font's text, a Type 3 font's glyphs)
// joins them, once.
class ShownStrings {
public:
    // `joined` holds the bytes joined when they are asked for.
    ShownStrings(std::span<const pdf::Object> operands, std::string& joined)
        : operands_(operands),
          elements_(operands.size() == 1 && operands[0].is_array() ? operands[0].array->items : operands),
          joined_(&joined) {}

    // The operands, or the elements of the one array operand: the strings
    // among them are those shown, in order, unless an array is among them
    // too (whose strings joined() alone reads).
    std::span<const pdf::Object> elements() const { return elements_; }
    // Asked by the run and again by the recorder it tells: found once.
    bool empty() const {
        if (empty_ == Emptiness::Unknown) empty_ = find_empty() ? Emptiness::Empty : Emptiness::NotEmpty;
        return empty_ == Emptiness::Empty;
    }
    // The bytes joined: in place where one string holds them all.
    std::string_view joined() const {
        if (!is_joined_) {
            joined_view_ = shown_text(operands_, *joined_);
            is_joined_ = true;
        }
        return joined_view_;
    }

private:
    bool find_empty() const {
        for (const pdf::Object& element : elements_) {
            if (element.is_string() && !element.bytes().empty()) return false;
            if (element.is_array()) return joined().empty();
        }
        return true;
    }

    enum class Emptiness : uint8_t { Unknown, Empty, NotEmpty };

    std::span<const pdf::Object> operands_;
    std::span<const pdf::Object> elements_;
    std::string* joined_;
    mutable std::string_view joined_view_;
    mutable bool is_joined_ = false;
    mutable Emptiness empty_ = Emptiness::Unknown;
};

}  // namespace tessora::content
