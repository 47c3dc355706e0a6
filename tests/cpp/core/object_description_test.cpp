/*
 * Checks the one-line text that object_notation gives for each kind of PDF object, and the
 * per-byte character conversion done by signature; each case builds objects through a
 * pdf::Document or the doc_builder helpers and compares the produced text with a literal.
 */
#include "core/object_description.h"

#include "pdf/document.h"
#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tessora::core::object_description {
namespace {

using pdf::Object;
using test_support::integer;
using test_support::real;
using test_support::ref;

// Expected text for a name byte that cannot be shown as it is, used by the name case with a
// trailing 0xFF byte.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(ObjectNotation, ScalarsAndContainers) {
    pdf::Document doc;
    Object three_entries = doc.dictionary({{"A", integer(1)}, {"B", doc.array({integer(2)})}, {"C", ref(4)}});
    struct Case {
        Object object;
        std::string expected;
    };
    // Names keep their leading slash with no escaping, strings print their text without
    // delimiters, arrays list members separated by a comma and a space, dictionaries and streams
    // give only a size (for a stream, the byte length of its data, so "four" gives 4), and
    // references print as number, generation and R.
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
    // Both booleans give the same 37-character text, equal to kBooleanNotation, so true and false
    // cannot be told apart in it.
    EXPECT_EQ(t.size(), 37u);
    EXPECT_TRUE(t.ends_with("@<identity>"));
    EXPECT_EQ(object_notation(test_support::boolean(true)), kBooleanNotation);
}

TEST(ObjectNotation, RealsRoundTheExactSingleToSixPlaces) {
    struct Case {
        float value;
        const char* expected;
    };
    // The exact single value is rounded to six places, trailing zeros are dropped down to one, and
    // the sign of a value that rounds to zero is kept. For example, 3.0f / 128 is exactly
    // 0.0234375; the seventh place is a tie, so it rounds to the even 0.023438.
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
    // Every array adds two brackets, and each of the kDepth - 1 outer arrays adds ", 1"; for
    // kDepth = 2 the text is "[[], 1]", which is 2*2 + 1*3 = 7 characters.
    ASSERT_EQ(text.size(), kDepth * 2 + (kDepth - 1) * 3);
    EXPECT_EQ(text.substr(0, 4), "[[[[");
    EXPECT_EQ(text.substr(text.size() - 8), ", 1], 1]");
}

// Each input byte becomes the character with the same value, written as UTF-8: bytes below 0x80
// stay one byte, while 0xE9, 0x80 and 0xFF each become two.
TEST(Signature, OneCharacterPerByte) {
    EXPECT_EQ(signature("mntr"), "mntr");
    EXPECT_EQ(signature("\x41\xE9"), "A\xC3\xA9");
    EXPECT_EQ(signature(std::string("\x00\x80\xFF", 3)), std::string("\x00", 1) + "\xC2\x80\xC3\xBF");
    EXPECT_EQ(signature(""), "");
}

}  // namespace
}  // namespace tessora::core::object_description
