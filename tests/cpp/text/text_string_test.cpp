#include "text/text_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessora::text {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// UTF-8 of one code point, written out independently of the code under test.
std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST(TextStringUtf8, ByteOrderMarkForms) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"\xFE\xFF", ""},
        {std::string("\xFE\xFF\x00\x41\x00", 5), "A" + kFffd},                 // odd length
        {"\xFE\xFF\x41", kFffd},                                                // one byte after the mark
        {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), kFffd + "A"},            // high, then not a low
        {std::string("\xFE\xFF\xDC\x00", 4), kFffd},                           // lone low
        {std::string("\xFE\xFF\xD8\x00", 4), kFffd},                           // high at the end
        {std::string("\xFE\xFF\xD8\x00\xD8\x3D\xDE\x00", 8), kFffd + utf8(0x1F600)},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00\x00", 7), utf8(0x1F600) + kFffd},
        {std::string("\xFE\xFF\x00\xE9\x20\xAC\xFF\xFD", 8), utf8(0xE9) + utf8(0x20AC) + kFffd},
        {std::string("\xFE\xFF\x00\x00", 4), std::string(1, '\0')},
        {"\xFE", utf8(0xFE)},
        {"\xFF\xFE", utf8(0xFF) + utf8(0xFE)},  // a little-endian mark is not recognised
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF" "A", "A"},
        {"\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80", utf8(0xE9) + utf8(0x1F600)},
        {"\xEF\xBB" "A", utf8(0xEF) + utf8(0xBB) + "A"},
        // Invalid UTF-8: one U+FFFD per maximal ill-formed subpart.
        {"\xEF\xBB\xBF" "A\xC3(", "A" + kFffd + "("},
        {"\xEF\xBB\xBF\xE2\x82", kFffd},
        {"\xEF\xBB\xBF\xF0\x9F\x98" "A", kFffd + "A"},
        {"\xEF\xBB\xBF\xED\xA0\x80", kFffd + kFffd + kFffd},  // an encoded surrogate
        {"\xEF\xBB\xBF\xC0\x80", kFffd + kFffd},               // overlong
        {"\xEF\xBB\xBF\xF5\x80", kFffd + kFffd},
        {"\xEF\xBB\xBF\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
        {"\xEF\xBB\xBF\xEF\xBB\xBF", utf8(0xFEFF)},  // a second mark is content
    };
    for (const auto& c : cases) {
        std::string hex;
        for (unsigned char b : c.bytes) hex += " " + std::to_string(b);
        EXPECT_EQ(text_string_utf8(c.bytes), c.expected) << hex;
    }
}

TEST(TextString, PdfDocEncodingTable) {
    // The codes that differ from their own value; kNone marks the two without a character.
    constexpr char32_t kNone = 0xFFFF;
    const std::map<unsigned, char32_t> differing = {
        {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB},
        {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x7F, kNone},  {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021},
        {0x83, 0x2026}, {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039},
        {0x89, 0x203A}, {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D},
        {0x8F, 0x2018}, {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02},
        {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131},
        {0x9B, 0x0142}, {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0x9F, kNone},  {0xA0, 0x20AC},
    };
    ASSERT_EQ(differing.size(), 42u);
    std::string all_bytes, expected_text;
    std::u32string expected_points;
    for (unsigned b = 0; b < 256; ++b) {
        auto it = differing.find(b);
        const char32_t cp = it == differing.end() ? char32_t(b) : it->second;
        const std::string shown = cp == kNone ? kFffd : utf8(cp);
        const char32_t kept = cp == kNone ? kByteWithoutCharacterBase + b : cp;
        const std::string one(1, char(b));
        EXPECT_EQ(text_string_utf8(one), shown) << b;
        EXPECT_EQ(text_string_code_points(one), std::u32string(1, kept)) << b;
        // The two marks only count at the start, so a run of every byte is plain PDFDocEncoding.
        all_bytes += char(b);
        expected_text += shown;
        expected_points += kept;
    }
    EXPECT_EQ(text_string_utf8(all_bytes), expected_text);
    EXPECT_EQ(text_string_code_points(all_bytes), expected_points);
}

// What has no character is kept, one value per code unit or byte, where the
// UTF-8 form shows one U+FFFD per part.
TEST(TextStringCodePoints, KeepWhatHasNoCharacter) {
    constexpr char32_t kByte = kByteWithoutCharacterBase;
    struct Case {
        std::string bytes;
        std::u32string expected;
    };
    const std::vector<Case> cases = {
        {"", U""},
        {"\xFE\xFF", U""},
        {"\xEF\xBB\xBF", U""},
        {"Gr\xF6\xDF" "e", U"Gr\u00F6\u00DFe"},
        {std::string("\xFE\xFF\x00G\x00r\x00\xF6\x00\xDF\x00" "e", 12), U"Gr\u00F6\u00DFe"},
        {"\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F" "e", U"Gr\u00F6\u00DFe"},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), U"\U0001F600"},
        {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), {0xD800, U'A'}},    // high, then not a low
        {std::string("\xFE\xFF\xDC\x00\xD8\x00", 6), {0xDC00, 0xD800}},  // lone low, high at the end
        {std::string("\xFE\xFF\x00\x41\x41", 5), {U'A', kByte + 0x41}},  // odd final byte
        {"\x7F\x9F", {kByte + 0x7F, kByte + 0x9F}},
        {"\xEF\xBB\xBF" "A\xC3(", {U'A', kByte + 0xC3, U'('}},
        {"\xEF\xBB\xBF\xE2\x82", {kByte + 0xE2, kByte + 0x82}},  // one subpart, two bytes
        {"\xEF\xBB\xBF\xC0\x80", {kByte + 0xC0, kByte + 0x80}},
    };
    for (const Case& c : cases) {
        std::string hex;
        for (unsigned char b : c.bytes) hex += " " + std::to_string(b);
        EXPECT_EQ(text_string_code_points(c.bytes), c.expected) << hex;
    }
}

// Strings that the UTF-8 form shows alike stay apart as code points; the same
// characters in any of the three encodings are one sequence.
TEST(TextStringCodePoints, CompareByCharacters) {
    struct Pair {
        std::string a, b;
        bool same_characters;
    };
    const Pair pairs[] = {
        {"A", std::string("\xFE\xFF\x00\x41", 4), true},
        {"A", "\xEF\xBB\xBF" "A", true},
        {"\x80", "\xFE\xFF\x20\x22", true},  // the bullet
        {"\x7F", "\x9F", false},
        {"\x7F", "\xFE\xFF\xFF\xFD", false},       // a real U+FFFD
        {"\x7F", std::string("\xFE\xFF\x00\x7F", 4), false},  // the character U+007F
        {std::string("\xFE\xFF\xD8\x00", 4), std::string("\xFE\xFF\xDC\x00", 4), false},
        {std::string("\xFE\xFF\x00\x41\x41", 5), "AA", false},
        {"\xEF\xBB\xBF\xC3", "\xC3", false},  // an ill-formed byte is not the letter of its value
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.a + " / " + p.b);
        EXPECT_EQ(text_string_code_points(p.a) == text_string_code_points(p.b), p.same_characters);
    }
}

}  // namespace
}  // namespace tessora::text
