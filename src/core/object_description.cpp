#include "core/object_description.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessora::core::object_description {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

static_assert(kBooleanNotation.size() == 37 && kBooleanNotation.ends_with("@<identity>"));

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// UTF-8 with each maximal ill-formed subpart replaced by one U+FFFD (the
// Unicode recommended practice), so every valid sequence survives unchanged.
void append_utf8_lossy(std::string& out, std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(char(lead));
            ++i;
            continue;
        }
        size_t continuation = 0;
        unsigned char second_low = 0x80, second_high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0) second_low = 0xA0;
            if (lead == 0xED) second_high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0) second_low = 0x90;
            if (lead == 0xF4) second_high = 0x8F;
        } else {
            append_utf8(out, kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (size_t k = 0; k < continuation; ++k, ++j) {
            const unsigned char low = k == 0 ? second_low : 0x80;
            const unsigned char high = k == 0 ? second_high : 0xBF;
            if (j >= n || s[j] < low || s[j] > high) {
                complete = false;
                break;
            }
        }
        if (complete) out.append(text.substr(i, j - i));
        else append_utf8(out, kReplacement);
        i = j;  // past the valid prefix; the offending byte starts afresh
    }
}

void append_utf16be(std::string& out, std::string_view units_bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(units_bytes.data());
    const size_t pairs_end = units_bytes.size() & ~size_t(1);
    auto unit_at = [s](size_t i) { return char32_t((s[i] << 8) | s[i + 1]); };
    size_t i = 0;
    while (i < pairs_end) {
        const char32_t unit = unit_at(i);
        i += 2;
        if (unit < 0xD800 || unit > 0xDFFF) {
            append_utf8(out, unit);
        } else if (unit <= 0xDBFF && i < pairs_end && unit_at(i) >= 0xDC00 && unit_at(i) <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i) - 0xDC00));
            i += 2;
        } else {
            // A lone low surrogate, or a high one not followed by a low one;
            // whatever follows is decoded on its own.
            append_utf8(out, kReplacement);
        }
    }
    if (units_bytes.size() % 2 != 0) append_utf8(out, kReplacement);
}

constexpr std::array<char16_t, 256> make_pdf_doc_encoding() {
    std::array<char16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = char16_t(b);
    constexpr char16_t from_0x18[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (unsigned k = 0; k < 8; ++k) table[0x18 + k] = from_0x18[k];
    table[0x7F] = 0xFFFD;
    constexpr char16_t from_0x80[] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,  // 0x80
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,  // 0x88
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,  // 0x90
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD,  // 0x98
        0x20AC,                                                          // 0xA0
    };
    for (unsigned k = 0; k < sizeof(from_0x80) / sizeof(from_0x80[0]); ++k) table[0x80 + k] = from_0x80[k];
    return table;
}

constexpr std::array<char16_t, 256> kPdfDocEncoding = make_pdf_doc_encoding();

void append_real(std::string& out, float value) {
    // Non-finite singles keep the report notation's fixed spellings.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // A float widens to double exactly, and printf rounds the exact binary
    // value, so this is the single-precision number rounded to six places.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.6f", double(value));
    std::string_view text(buffer, size_t(length));
    const size_t point = text.find('.');
    size_t end = text.size();
    while (end > point + 2 && text[end - 1] == '0') --end;
    out.append(text.substr(0, end));
}

// Everything but an array, which the caller walks.
void append_leaf(std::string& out, const pdf::Object& object) {
    switch (object.kind) {
        case pdf::Kind::Null: out += "null"; break;
        case pdf::Kind::Boolean: out += kBooleanNotation; break;
        case pdf::Kind::Integer: out += std::to_string(object.integer); break;
        case pdf::Kind::Real: append_real(out, object.real); break;
        case pdf::Kind::Name:
            out.push_back('/');
            append_utf8_lossy(out, object.bytes());
            break;
        case pdf::Kind::String: out += decode_text_string(object.bytes()); break;
        case pdf::Kind::Dictionary:
            out += "dictionary(size = " + std::to_string(object.dictionary->size()) + ")";
            break;
        case pdf::Kind::Stream: out += "stream(size = " + std::to_string(object.stream->data.size()) + ")"; break;
        case pdf::Kind::Reference:
            out += std::to_string(object.reference.object_number) + " " + std::to_string(object.reference.generation) +
                   " R";
            break;
        case pdf::Kind::Array: break;
    }
}

}  // namespace

std::string object_notation(const pdf::Object& object) {
    std::string out;
    if (!object.is_array()) {
        append_leaf(out, object);
        return out;
    }
    struct OpenArray {
        const pdf::Array* array;
        size_t next;
    };
    std::vector<OpenArray> open{{object.array, 0}};
    out.push_back('[');
    while (!open.empty()) {
        OpenArray& top = open.back();
        if (top.next == top.array->size()) {
            out.push_back(']');
            open.pop_back();
            continue;
        }
        if (top.next > 0) out += ", ";
        const pdf::Object& item = (*top.array)[top.next++];
        if (item.is_array()) {
            out.push_back('[');
            open.push_back({item.array, 0});  // invalidates `top`
        } else {
            append_leaf(out, item);
        }
    }
    return out;
}

std::string decode_text_string(std::string_view bytes) {
    std::string out;
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        out.reserve(bytes.size());
        append_utf16be(out, bytes.substr(2));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        out.reserve(bytes.size());
        append_utf8_lossy(out, bytes.substr(3));
    } else {
        out.reserve(bytes.size() + bytes.size() / 2);
        for (unsigned char b : bytes) append_utf8(out, kPdfDocEncoding[b]);
    }
    return out;
}

std::string signature(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) append_utf8(out, b);
    return out;
}

}  // namespace tessora::core::object_description
