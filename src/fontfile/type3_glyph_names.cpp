/*
 * Turns the codes a Type 3 font shows into the distinct glyph names its simple-font encoding gives
 * them. It also reads a glyph procedure's numeric token under a stricter grammar than
 * std::from_chars alone.
 */
#include "fontfile/type3_glyph_names.h"

#include "fontfile/encodings.h"

#include <bitset>
#include <charconv>
#include <set>

namespace tessora::fontfile {

Result<std::vector<std::string>, PdfError> type3_glyph_names(const Resolver& resolver, const pdf::Dictionary& font,
                                                             std::string_view codes) {
    TESSORA_TRY(encoding, fontfile::encodings::simple_font_encoding(resolver, font));
    // A long string names at most 256 codes: each is looked up once.
    std::bitset<256> shown;
    for (char code : codes) shown.set(uint8_t(code));
    // A set sorts the names by their bytes and merges codes that share a name, so each name
    // appears once.
    std::set<std::string, std::less<>> names;
    for (unsigned code = 0; code < 256; ++code) {
        if (!shown.test(code)) continue;
        if (const auto name = encoding.glyph_name(uint8_t(code))) names.emplace(*name);
    }
    return std::vector<std::string>(names.begin(), names.end());
}

std::optional<double> read_strict_decimal(std::string_view token) {
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
        return i - start;
    };
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < token.size() && token[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // A token with no mantissa digits is refused here: "", "+", "." and "-.e5". As a result, the
    // front() call below never sees an empty token.
    if (mantissa == 0) return std::nullopt;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    // Trailing text fails, so "1.5x", "1e" and "nan" are refused. "-.5e3" passes the scan and
    // reads as -500.
    if (i != token.size()) return std::nullopt;
    // from_chars takes no leading plus sign.
    if (token.front() == '+') token.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A value beyond the double range makes from_chars report an error, and that error returns no
    // number.
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace tessora::fontfile
