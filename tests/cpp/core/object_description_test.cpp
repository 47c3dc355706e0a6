#include "core/object_description.h"

#include "pdf/document.h"
#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace tessora::core::object_description {
namespace {

using pdf::Object;
using test_support::integer;
using test_support::real;
using test_support::ref;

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

TEST(ObjectNotation, ScalarsAndContainers) {
    pdf::Document doc;
    Object three_entries = doc.dictionary({{"A", integer(1)}, {"B", doc.array({integer(2)})}, {"C", ref(4)}});
    struct Case {
        Object object;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Object::null(), "null"},
        {integer(0), "0"},
        {integer(-42), "-42"},
        {integer(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {integer(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
        {doc.name("Catalog"), "/Catalog"},
        {doc.name("A B#(x)"), "/A B#(x)"},  // no escaping
        {doc.name("A\xFF"), "/A" + kFffd},
        {doc.name(""), "/"},
        {doc.string("Title"), "Title"},
        {doc.string(std::string_view("\xFE\xFF\x00\x41", 4)), "A"},
        {doc.array({}), "[]"},
        {doc.array({integer(1), doc.array({}), ref(3)}), "[1, [], 3 0 R]"},
        {doc.array({doc.array({doc.array({Object::null()})}), doc.name("N")}), "[[[null]], /N]"},
        {doc.array({three_entries, doc.string("s")}), "[dictionary(size = 3), s]"},
        {three_entries, "dictionary(size = 3)"},
        {doc.dictionary({}), "dictionary(size = 0)"},
        {doc.stream(three_entries.dictionary, "four"), "stream(size = 4)"},
        {doc.stream(doc.dictionary({}).dictionary, ""), "stream(size = 0)"},
        {ref(12, 3), "12 3 R"},
    };
    for (const auto& c : cases) EXPECT_EQ(object_notation(c.object), c.expected);
}

TEST(ObjectNotation, BooleansShareOneFixedText) {
    const std::string t = object_notation(Object::make_bool(true));
    EXPECT_EQ(t, object_notation(Object::make_bool(false)));
    EXPECT_EQ(t.size(), 37u);
    EXPECT_TRUE(t.ends_with("@<identity>"));
    EXPECT_EQ(object_notation(test_support::boolean(true)), kBooleanNotation);
}

TEST(ObjectNotation, RealsRoundTheExactSingleToSixPlaces) {
    struct Case {
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {1.5f, "1.5"},
        {10.0f, "10.0"},
        {0.0f, "0.0"},
        {0.1f, "0.1"},            // 0.100000001490116...
        {100000.0f, "100000.0"},
        {-0.25f, "-0.25"},
        {0.0000001f, "0.0"},
        {123.456f, "123.456001"},  // 123.456001281738...
        {0.000001f, "0.000001"},  // 9.99999997e-7
        // 4.99999987e-7 as a single: below the halfway point, unlike the decimal 5e-7.
        {0.0000005f, "0.0"},
        {1.0f / 128, "0.007812"},  // exactly halfway at the seventh place: to even
        {3.0f / 128, "0.023438"},
        {16777216.0f, "16777216.0"},
        {3.4028235e38f, "340282346638528859811704183484516925440.0"},
        {-0.0000001f, "-0.0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::nanf(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(object_notation(real(c.value)), c.expected) << c.value;
}

TEST(ObjectNotation, DeepNestingNeedsNoNativeStack) {
    constexpr size_t kDepth = 300000;
    pdf::Document doc;
    Object nested = doc.array({});
    for (size_t i = 1; i < kDepth; ++i) nested = doc.array({nested, integer(1)});
    const std::string text = object_notation(nested);
    ASSERT_EQ(text.size(), kDepth * 2 + (kDepth - 1) * 3);
    EXPECT_EQ(text.substr(0, 4), "[[[[");
    EXPECT_EQ(text.substr(text.size() - 8), ", 1], 1]");
}

TEST(DecodePdfString, ByteOrderMarkForms) {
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
        EXPECT_EQ(decode_text_string(c.bytes), c.expected) << hex;
    }
}

TEST(DecodePdfString, PdfDocEncodingTable) {
    // The codes that differ from their own value.
    const std::map<unsigned, char32_t> differing = {
        {0x18, 0x02D8}, {0x19, 0x02C7}, {0x1A, 0x02C6}, {0x1B, 0x02D9}, {0x1C, 0x02DD}, {0x1D, 0x02DB},
        {0x1E, 0x02DA}, {0x1F, 0x02DC}, {0x7F, 0xFFFD}, {0x80, 0x2022}, {0x81, 0x2020}, {0x82, 0x2021},
        {0x83, 0x2026}, {0x84, 0x2014}, {0x85, 0x2013}, {0x86, 0x0192}, {0x87, 0x2044}, {0x88, 0x2039},
        {0x89, 0x203A}, {0x8A, 0x2212}, {0x8B, 0x2030}, {0x8C, 0x201E}, {0x8D, 0x201C}, {0x8E, 0x201D},
        {0x8F, 0x2018}, {0x90, 0x2019}, {0x91, 0x201A}, {0x92, 0x2122}, {0x93, 0xFB01}, {0x94, 0xFB02},
        {0x95, 0x0141}, {0x96, 0x0152}, {0x97, 0x0160}, {0x98, 0x0178}, {0x99, 0x017D}, {0x9A, 0x0131},
        {0x9B, 0x0142}, {0x9C, 0x0153}, {0x9D, 0x0161}, {0x9E, 0x017E}, {0x9F, 0xFFFD}, {0xA0, 0x20AC},
    };
    ASSERT_EQ(differing.size(), 42u);
    std::string all_bytes, expected;
    for (unsigned b = 0; b < 256; ++b) {
        auto it = differing.find(b);
        const char32_t cp = it == differing.end() ? char32_t(b) : it->second;
        EXPECT_EQ(decode_text_string(std::string(1, char(b))), utf8(cp)) << b;
        // The two marks only count at the start, so a run of every byte is plain PDFDocEncoding.
        all_bytes += char(b);
        expected += utf8(cp);
    }
    EXPECT_EQ(decode_text_string(all_bytes), expected);
    EXPECT_EQ(decode_text_string("\xAD"), utf8(0xAD));
}

TEST(Signature, OneCharacterPerByte) {
    EXPECT_EQ(signature("mntr"), "mntr");
    EXPECT_EQ(signature("\x41\xE9"), "A\xC3\xA9");
    EXPECT_EQ(signature(std::string("\x00\x80\xFF", 3)), std::string("\x00", 1) + "\xC2\x80\xC3\xBF");
    EXPECT_EQ(signature(""), "");
}

}  // namespace
}  // namespace tessora::core::object_description
