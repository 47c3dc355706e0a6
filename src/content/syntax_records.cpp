// The byte-level records' steps out of line: names after their escapes, the
// inline image filters PDF/A-2 allows and the printing of reals.
#include "content/syntax_records.h"

#include "pdf/byte_classes.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tessora::content {

namespace {

// An unsigned hexadecimal byte from two characters; "+F" counts as one digit
// with a plus sign.
std::optional<uint8_t> hex_byte(char a, char b) {
    if (a == '+') {
        int v = pdf::hex_digit_value(uint8_t(b));
        if (v < 0) return std::nullopt;
        return uint8_t(v);
    }
    // Two digits give hi * 16 + lo; "4A" gives 4 * 16 + 10 = 74.
    int hi = pdf::hex_digit_value(uint8_t(a));
    int lo = pdf::hex_digit_value(uint8_t(b));
    if (hi < 0 || lo < 0) return std::nullopt;
    return uint8_t(hi * 16 + lo);
}

}  // namespace

std::string decode_pdf_name(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // A # needs two bytes after it to be decoded, so one in the last two places is copied as
        // it stands; "A#20" decodes to "A " because 0x20 is 32.
        if (raw[i] == '#' && i + 2 < raw.size()) {
            // When the two bytes are not a hex byte, only the # is copied, and the bytes after it
            // are then read one by one as usual.
            if (auto byte = hex_byte(raw[i + 1], raw[i + 2])) {
                out.push_back(char(*byte));
                i += 2;
                continue;
            }
        }
        out.push_back(raw[i]);
    }
    return out;
}

// ------------------------------------------------------------ inline images

bool is_pdfa2_inline_filter(std::string_view name) {
    // Short and full filter names are both accepted; the match is exact, so case counts.
    static constexpr std::array<std::string_view, 12> kAllowed = {
        "AHx", "A85", "Fl", "RL", "CCF", "DCT", "ASCIIHexDecode", "ASCII85Decode",
        "FlateDecode", "RunLengthDecode", "CCITTFaxDecode", "DCTDecode"};
    for (std::string_view allowed : kAllowed)
        if (name == allowed) return true;
    return false;
}

// ------------------------------------------------------------------ numbers

namespace {

// Shortest scientific form ("-1.5e+04") rewritten without the exponent.
std::string plain_from_scientific(std::string_view scientific) {
    std::string out;
    size_t i = 0;
    if (scientific[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    // Scientific form always holds an e; the digits before it, with the point dropped, are the
    // significant digits.
    const size_t e = scientific.find('e');
    std::string digits;
    for (size_t k = i; k < e; ++k)
        if (scientific[k] != '.') digits.push_back(scientific[k]);
    int exponent = 0;
    // from_chars takes no leading plus, so a + after the e is skipped first.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                    exponent);
    if (digits == "0") return out + "0";
    // For "-1.5e+04", digits are "15" and point is 5, so three zeros follow: "-15000"; "5e-01"
    // gives point 0 and "0.5"; "1.25e+00" splits after one digit.
    const long point = long(exponent) + 1;  // digits before the decimal point
    const long count = long(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(size_t(point - count), '0');
    } else {
        out.append(digits, 0, size_t(point));
        out.push_back('.');
        out.append(digits, size_t(point), std::string::npos);
    }
    return out;
}

template <typename T>
std::string plain_decimal_of(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::array<char, 64> buffer{};
    // With no precision given, to_chars writes the shortest digits that read back to the same
    // value.
    auto res = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    return plain_from_scientific(std::string_view(buffer.data(), size_t(res.ptr - buffer.data())));
}

}  // namespace

std::string plain_decimal(double value) { return plain_decimal_of(value); }
// The float overload prints float's own shortest digits, so 0.1f prints "0.1".
std::string plain_decimal(float value) { return plain_decimal_of(value); }

}  // namespace tessora::content
