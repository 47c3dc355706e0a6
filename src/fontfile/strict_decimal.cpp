/*
 * Checks the token's shape by hand and only then lets std::from_chars convert it, so forms that
 * from_chars alone would take, such as "inf" or "nan", never reach it.
 */
#include "fontfile/strict_decimal.h"

#include <charconv>

namespace tessora::fontfile {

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
    // Digits on either side of the point count, so "5." and ".5" pass, while ".", "-" and the
    // empty token stop here, before front() is read.
    if (mantissa == 0) return std::nullopt;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != token.size()) return std::nullopt;
    // from_chars takes no leading plus sign.
    if (token.front() == '+') token.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A value beyond the double range, such as "1e400", comes back as result_out_of_range and
    // gives none.
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

}  // namespace tessora::fontfile
