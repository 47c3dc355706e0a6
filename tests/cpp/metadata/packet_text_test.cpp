#include "metadata/packet_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::metadata {
namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(PacketText, EncodingChoice) {
    struct Case {
        std::string input;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {"<", "<"},
        {bytes({0xFF, 0xFE, 0x00, 0x00}), ""},                              // UTF-32 LE mark alone
        {bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x3C}), "<"},     // UTF-32 BE mark
        {bytes({0x00, 0x00, 0x00, 0x3C}), "<"},                             // UTF-32 BE by zeros
        {bytes({0x3C, 0x00, 0x00, 0x00}), "<"},                             // UTF-32 LE by zeros
        {bytes({0xFE, 0xFF, 0x00, 0x3C}), "<"},                             // UTF-16 BE mark
        {bytes({0x00, 0x3C, 0x00, 0x3F}), "<?"},                            // UTF-16 BE by zeros
        {bytes({0xFF, 0xFE, 0x3C, 0x00}), "<"},                             // UTF-16 LE mark
        {bytes({0x3C, 0x00, 0x3F, 0x00}), "<?"},                            // UTF-16 LE by zeros
        {bytes({0x00, 0x00}), std::string(2, '\0')},                        // UTF-8 rule: valid, kept
        {bytes({0xEF, 0xBB, 0xBF, 0x3C, 0x61}), "<a"},                      // UTF-8 mark stripped
        {"\xC3\xA9 ok \x01", "\xC3\xA9 ok \x01"},                           // valid UTF-8 is not repaired
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(decode_xmp_packet(cases[i].input), cases[i].text) << i;
    // The fourth byte plays no part: 3C 00 00 41 is one UTF-32 little-endian
    // unit, 0x4100003C, which is no scalar value.
    EXPECT_EQ(decode_xmp_packet(bytes({0x3C, 0x00, 0x00, 0x41})), kFFFD);
}

TEST(PacketText, Utf16AndUtf32Faults) {
    // Odd UTF-16 length: the last byte becomes U+FFFD.
    EXPECT_EQ(decode_xmp_packet(bytes({0x3C, 0x00, 0x61, 0x00, 0x62})), "<a" + kFFFD);
    // Unpaired surrogate, and a proper pair.
    EXPECT_EQ(decode_xmp_packet(bytes({0xFE, 0xFF, 0xD8, 0x00, 0x00, 0x61})), kFFFD + "a");
    EXPECT_EQ(decode_xmp_packet(bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})), "\xF0\x9F\x98\x80");
    // UTF-32 of length 4k + 2 ends with one U+FFFD; D800 and 110000 are no characters.
    EXPECT_EQ(decode_xmp_packet(bytes({0x3C, 0x00, 0x00, 0x00, 0x61, 0x00})), "<" + kFFFD);
    EXPECT_EQ(decode_utf32(bytes({0x00, 0x00, 0xD8, 0x00, 0x00, 0x11, 0x00, 0x00}), true), kFFFD + kFFFD);
    EXPECT_EQ(decode_utf32(bytes({0x00, 0xD8, 0x00, 0x00}), false), kFFFD);
}

TEST(PacketText, EightBitFallback) {
    struct Case {
        std::string input;
        std::string text;
    };
    const Case cases[] = {
        {bytes({0x3C, 0x61, 0xE9, 0x3E}), "<a\xC3\xA9>"},   // Latin-1
        {bytes({0x80}), "\xE2\x82\xAC"},                    // Windows-1252 euro
        {bytes({0x9F}), "\xC5\xB8"},
        {bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}), "     "},   // undefined codes
        {bytes({0xE9, 0xC3, 0xA9}), "\xC3\xA9\xC3\xA9"},   // a correct pair stays
        {bytes({0xE9, 0xC3, 0x61}), "\xC3\xA9\xC3\x83" "a"},  // C3 before a letter is Latin-1
        {bytes({0xE9, 0x7F, 0x01, 0x09}), "\xC3\xA9  \x09"},  // controls become spaces, TAB stays
        // FF with seven continuation bytes is copied as one run, then
        // substituted byte by byte.
        {bytes({0xE9, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}),
         "\xC3\xA9" + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
        // An overlong run copied as it stands: two substitutions.
        {bytes({0xE9, 0xC0, 0xAF}), "\xC3\xA9" + kFFFD + kFFFD},
        // A character reference to a control is repaired in the fallback too.
        {"\xE9&#1;", "\xC3\xA9 "},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_xmp_packet(c.input), c.text);
}

TEST(PacketText, RepairXmlControls) {
    struct Case {
        std::string input;
        std::string repaired;
    };
    const Case cases[] = {
        {"a&#1;b", "a b"},
        {"&#x1F;", " "},
        {"&#x0001;", " "},
        {"&#00001;", " "},
        {"&#x00001;", "&#x00001;"},   // a fifth hex digit: no reference
        {"&#000001;", "&#000001;"},   // a sixth decimal digit: no reference
        {"&#X1;", "&#X1;"},
        {"&#10;&#9;&#xD;", "&#10;&#9;&#xD;"},
        {"&#127;", " "},
        {"&#128;&#32;", "&#128;&#32;"},
        {"&#1", "&#1"},
        {"&#;&#x;&", "&#;&#x;&"},
        {"&&#1;", "& "},
        {std::string("a\0b\x0B\x0C\x7F\t\n\r", 9), "a b   \t\n\r"},
        {"\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        std::string text = c.input;
        repair_xml_controls(text);
        EXPECT_EQ(text, c.repaired) << c.input;
    }
}

TEST(PacketText, MegabyteInputs) {
    std::string latin1(4 << 20, static_cast<char>(0xE9));
    EXPECT_EQ(decode_xmp_packet(latin1).size(), latin1.size() * 2);
    std::string refs;
    for (int i = 0; i < 500000; ++i) refs += "&#1;";
    repair_xml_controls(refs);
    EXPECT_EQ(refs, std::string(500000, ' '));
}

}  // namespace
}  // namespace tessora::metadata
