/*
 * Checks the UTF-8, UTF-16 and UTF-32 conversions, the UTF-8 validity test and two Unicode tables:
 * decimal digit values and full case mappings. Every input and every expected result is spelled
 * out as literal bytes or code units, so nothing is computed by the code under test. The main rule
 * being pinned down is how ill-formed input becomes U+FFFD, written in UTF-8 as EF BF BD: one per
 * maximal ill-formed subpart, one per lone surrogate, and one per UTF-32 unit that is no scalar
 * value.
 */
#include "text/unicode.h"
#include "text/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::text {
namespace {

// Only the first four cases are valid. The rejected ones cover an overlong form, an encoded
// surrogate, a value past U+10FFFF, a truncated sequence, a stray continuation byte, and 0xFF, a
// byte that never occurs in UTF-8.
TEST(Utf8, ValidityFollowsTheWellFormedTable) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong three-byte
        {"\xED\xA0\x80", false},      // encoded surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3", false},              // truncated
        {"\x80", false},              // lone continuation
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

// Traced: F1 80 80 is a valid prefix cut off by E1, so it gives one U+FFFD. E1 80 is cut off by C2
// and gives one more. C2 is cut off by "b" and gives a third. After "b", the lone 80 gives one.
// After "c", 80 and BF give one each, so the total is six.
TEST(Utf8, IllFormedPartsBecomeOneReplacementPerMaximalSubpart) {
    // The examples of the Unicode Standard, section 3.9 (U+FFFD substitution).
    EXPECT_EQ(sanitize_utf8("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD" "d");
    // An overlong or surrogate lead makes every byte its own subpart.
    EXPECT_EQ(sanitize_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sanitize_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // E2 82 is a valid start of a three-byte sequence that ends too soon, so both bytes together
    // give a single U+FFFD rather than two.
    EXPECT_EQ(sanitize_utf8("ok\xE2\x82"), "ok\xEF\xBF\xBD");
    EXPECT_EQ(sanitize_utf8("ok"), "ok");
}

// 0xD83D followed by 0xDE00 is a high and low pair that joins into U+1F600. In the second input,
// the low surrogate at the start and the high surrogate at the end each become their own U+FFFD.
TEST(Utf16, SurrogatePairsJoinAndLoneSurrogatesAreReplaced) {
    const std::u16string pair = {u'a', 0xD83D, 0xDE00, u'b'};
    EXPECT_EQ(utf16_to_utf8(pair), "a\xF0\x9F\x98\x80" "b");
    const std::u16string lone = {0xDC00, u'x', 0xD800};
    EXPECT_EQ(utf16_to_utf8(lone), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    // In the other direction, 0xFF can start no sequence, so it becomes the unit 0xFFFD, while the
    // emoji becomes a surrogate pair.
    EXPECT_EQ(utf8_to_utf16("a\xF0\x9F\x98\x80\xFF"), (std::u16string{u'a', 0xD83D, 0xDE00, 0xFFFD}));
}

TEST(Utf32, UnitsThatAreNoScalarValueAreReplaced) {
    const std::u32string units = {U'A', 0xD800, 0x110000, 0x10FFFF};
    // 0xD800 is a surrogate and 0x110000 is past the Unicode range, so each is replaced. 0x10FFFF,
    // the last scalar value, still encodes to F4 8F BF BF.
    EXPECT_EQ(utf32_to_utf8(units), "A\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF");
}

TEST(UnicodeTables, DecimalDigitsOfTheBasicPlane) {
    EXPECT_EQ(bmp_decimal_digit_value(u'0'), 0);
    EXPECT_EQ(bmp_decimal_digit_value(u'9'), 9);
    EXPECT_EQ(bmp_decimal_digit_value(0x0663), 3);  // Arabic-Indic three
    EXPECT_EQ(bmp_decimal_digit_value(0xFF17), 7);  // fullwidth seven
    EXPECT_EQ(bmp_decimal_digit_value(u'a'), std::nullopt);
    EXPECT_EQ(bmp_decimal_digit_value(0x00B2), std::nullopt);  // superscript two is No, not Nd
    EXPECT_EQ(bmp_decimal_digit_value(0x2167), std::nullopt);  // Roman numeral is Nl
    // Only asks that unicode_version returns some text, not any particular version.
    EXPECT_FALSE(unicode_version().empty());
}

TEST(UnicodeTables, FullCaseMappings) {
    // CaseMapping holds up to several characters in chars, and only the first length of them
    // count. The lambdas copy exactly that many, so mappings of one, two and three characters can
    // all be compared.
    auto upper = [](char32_t c) {
        CaseMapping m = to_upper_full(c);
        return std::u32string(m.chars, m.chars + m.length);
    };
    auto lower = [](char32_t c) {
        CaseMapping m = to_lower_full(c);
        return std::u32string(m.chars, m.chars + m.length);
    };
    EXPECT_EQ(upper(U'a'), U"A");
    EXPECT_EQ(upper(U'A'), U"A");
    EXPECT_EQ(upper(0x00DF), U"SS");                         // sharp s grows
    EXPECT_EQ(upper(0x0390), (std::u32string{0x0399, 0x0308, 0x0301}));  // three characters
    EXPECT_EQ(lower(0x0130), (std::u32string{0x0069, 0x0307}));          // dotted capital I
    EXPECT_EQ(lower(U'Z'), U"z");
    EXPECT_EQ(lower(0x10400), (std::u32string{0x10428}));    // outside the basic plane
    EXPECT_EQ(upper(U'-'), U"-");
}

}  // namespace
}  // namespace tessora::text
