// CMap fixtures written as text: code bytes spelled in hexadecimal, and a
// CMap program read with its /UseCMap bases from the start of a chain.
#pragma once

#include "fontfile/cmap.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessora::test_support {

// Bytes from hexadecimal pairs; spaces are ignored: "41 8140" is 41 81 40.
inline std::string hex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(char(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The CMap `text` spells, its bases read from a fresh chain.
inline std::optional<fontfile::ParsedCmap> parse_cmap(std::string_view text) {
    fontfile::CmapNameSet visited;
    return fontfile::parse_cmap_with_bases(text, visited, 0);
}

}  // namespace tessora::test_support
