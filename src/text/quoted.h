// The quoted form in which messages and Python representations show a text
// taken from a document: "a\"b", with every character that cannot be shown on
// its own written as an escape.
#pragma once

#include <string>
#include <string_view>

namespace tessora::text {

// The text between double quotes. Backslash, double quote, tab, carriage
// return, line feed and U+0000 get their backslash forms; control, format,
// unassigned and other unprintable code points and combining marks are
// written \u{hex}. Ill-formed UTF-8 reads as U+FFFD, so the result is always
// valid UTF-8.
std::string quoted(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

}  // namespace tessora::text
