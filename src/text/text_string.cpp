#include "text/text_string.h"

#include "text/utf.h"

#include <array>

namespace tessora::text {

namespace {

// Marks the PDFDocEncoding codes that have no character; no code maps to this
// noncharacter itself.
constexpr char16_t kUndefinedCode = 0xFFFF;

constexpr std::array<char16_t, 256> make_pdf_doc_encoding() {
    std::array<char16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = char16_t(b);
    constexpr char16_t from_0x18[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
    for (unsigned k = 0; k < 8; ++k) table[0x18 + k] = from_0x18[k];
    table[0x7F] = kUndefinedCode;
    constexpr char16_t from_0x80[] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,          // 0x80
        0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,          // 0x88
        0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,          // 0x90
        0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, kUndefinedCode,  // 0x98
        0x20AC,                                                                  // 0xA0
    };
    for (unsigned k = 0; k < sizeof(from_0x80) / sizeof(from_0x80[0]); ++k) table[0x80 + k] = from_0x80[k];
    return table;
}

constexpr std::array<char16_t, 256> kPdfDocEncoding = make_pdf_doc_encoding();

char32_t kept_byte(unsigned char byte) { return kByteWithoutCharacterBase + byte; }

// The one reading of a text string that both forms share: `character` gets
// each character, `without_character` each part that has none, with the
// values that part keeps (one for a code or unit, one per byte of an
// ill-formed UTF-8 subpart).
template <class OnCharacter, class OnPartWithoutCharacter>
void read_text_string(std::string_view bytes, OnCharacter character, OnPartWithoutCharacter without_character) {
    const auto byte = [bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        const size_t pairs_end = bytes.size() & ~size_t(1);
        const auto unit_at = [&](size_t i) { return char32_t((byte(i) << 8) | byte(i + 1)); };
        for (size_t i = 2; i < pairs_end;) {
            const char32_t unit = unit_at(i);
            i += 2;
            if (unit < 0xD800 || unit > 0xDFFF) {
                character(unit);
            } else if (unit <= 0xDBFF && i < pairs_end && unit_at(i) >= 0xDC00 && unit_at(i) <= 0xDFFF) {
                character(0x10000 + ((unit - 0xD800) << 10) + (unit_at(i) - 0xDC00));
                i += 2;
            } else {
                // A lone low surrogate, or a high one not followed by a low
                // one; whatever follows is read on its own.
                without_character(std::u32string_view(&unit, 1));
            }
        }
        if (bytes.size() % 2 != 0) {
            const char32_t last = kept_byte(byte(bytes.size() - 1));
            without_character(std::u32string_view(&last, 1));
        }
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        for (size_t i = 3; i < bytes.size();) {
            const Utf8Step step = decode_utf8_step(bytes, i);
            if (step.valid) {
                character(step.code_point);
            } else {
                char32_t kept[4];
                for (size_t k = 0; k < step.length; ++k) kept[k] = kept_byte(byte(i + k));
                without_character(std::u32string_view(kept, step.length));
            }
            i += step.length;
        }
    } else {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char16_t code = kPdfDocEncoding[byte(i)];
            if (code != kUndefinedCode) {
                character(code);
            } else {
                const char32_t kept = kept_byte(byte(i));
                without_character(std::u32string_view(&kept, 1));
            }
        }
    }
}

}  // namespace

std::u32string text_string_code_points(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    read_text_string(
        bytes, [&out](char32_t c) { out.push_back(c); }, [&out](std::u32string_view kept) { out.append(kept); });
    return out;
}

std::string text_string_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    read_text_string(
        bytes, [&out](char32_t c) { append_utf8(out, c); },
        [&out](std::u32string_view) { append_utf8(out, kReplacementCharacter); });
    return out;
}

}  // namespace tessora::text
