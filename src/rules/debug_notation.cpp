/*
 * Renders values in a debug notation: strings go through text::quoted, string lists become
 * bracketed, comma-separated quoted items, and optionals become None or Some(...) around the
 * rendered value.
 */
#include "rules/debug_notation.h"

#include "text/quoted.h"

namespace tessora::debug_notation {

void append_quoted(std::string& out, std::string_view text) { text::append_quoted(out, text); }

std::string quoted(std::string_view text) { return text::quoted(text); }

// An empty span gives "[]"; the separator is added before every item but the first, so ["a", "b"]
// becomes "[" + quoted a + ", " + quoted b + "]".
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
