// The quoted notation that messages and Python representations use for
// texts, lists of texts and optional values: "a\"b", ["1", "2"], None,
// Some("x"), Some(16).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::text::debug_notation {

// The text between double quotes. Backslash, double quote, tab, carriage
// return, line feed and U+0000 get their backslash forms; control, format,
// unassigned and other unprintable code points and combining marks are
// written \u{hex}. Ill-formed UTF-8 reads as U+FFFD, so the result is always
// valid UTF-8.
std::string quoted(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

// "[" items quoted and joined by ", " "]".
std::string list(std::span<const std::string> items);

// "None", or "Some(" value ")".
std::string optional_text(const std::optional<std::string>& text);
std::string optional_list(const std::optional<std::vector<std::string>>& items);
std::string optional_integer(std::optional<int64_t> value);

}  // namespace tessora::text::debug_notation
