// The bytes a text operator shows, however its arrays nest and whatever the
// sizes of its strings.
#include "content/shown_text.h"
#include "content/summary.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tessora::content {
namespace {

// A text operator shows the strings of its operands in order, however its
// arrays nest.
TEST(ShownText, JoinsTheStringsOfEveryOperandInOrder) {
    struct Case {
        std::string operands;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"(a)", "a"},
        {"[(a) -250 (b)] ", "ab"},
        {"1 2 (a)", "a"},
        {"(a) [(b)] (c)", "abc"},
        {"[(a) [(b) 3 [(c)]] (d)] (e)", "abcde"},
        {"[[[(a)]] <42> [] (c)]", "aBc"},
        {"[(a) 1 (b) 2 (c) 3 [(d) [(e)]] (f)]", "abcdef"},
        {"[() (a) 1 (bc) (def) (ghij) (klmno) (pqrstuv) (wxyzABCD) (EFGHIJKLM) (NOPQRSTUVWXYZ012) "
         "(3456789abcdefghij)] (k)",
         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijk"},
    };
    for (const Case& c : cases) {
        pdf::ObjectArena arena;
        pdf::ObjectParser parser(arena, c.operands);
        parser.set_references_allowed(false);
        pdf::lex::Lexer lexer(c.operands, 0);
        std::vector<pdf::Object> operands;
        for (lexer.skip_whitespace(); lexer.position() < c.operands.size(); lexer.skip_whitespace()) {
            auto value = parser.parse_value(lexer);
            ASSERT_TRUE(value) << c.operands;
            operands.push_back(*value);
        }
        EXPECT_EQ(shown_text_bytes(operands), c.shown) << c.operands;
        // Read where they stand, they give the same bytes, and the same codes.
        std::string joined;
        const ShownStrings strings(operands, joined);
        EXPECT_EQ(strings.joined(), c.shown) << c.operands;
        EXPECT_EQ(strings.empty(), c.shown.empty()) << c.operands;
        ByteCodes codes;
        codes.add(strings);
        EXPECT_EQ(codes, ByteCodes(c.shown)) << c.operands;
    }
}

// Nothing shown: no string, or empty ones only, however nested.
TEST(ShownText, StringsThatShowNothing) {
    pdf::ObjectArena arena;
    for (const std::string operands : {"[]", "[1 2]", "[() 1 ()]", "1 2 ()", "[[()] 3]"}) {
        pdf::ObjectParser parser(arena, operands);
        parser.set_references_allowed(false);
        pdf::lex::Lexer lexer(operands, 0);
        std::vector<pdf::Object> values;
        for (lexer.skip_whitespace(); lexer.position() < operands.size(); lexer.skip_whitespace()) {
            auto value = parser.parse_value(lexer);
            ASSERT_TRUE(value) << operands;
            values.push_back(*value);
        }
        std::string joined;
        const ShownStrings strings(values, joined);
        EXPECT_TRUE(strings.empty()) << operands;
        EXPECT_EQ(strings.joined(), "") << operands;
    }
}

// The strings of one shown array that lie one after the other are viewed
// where they stand; strings apart are joined, in the array's order.
TEST(ShownText, StringsInARowAreNotCopied) {
    const std::string store = "ABCDEF";
    auto string = [&store](size_t at, size_t size) { return pdf::Object::make_string(std::string_view(store).substr(at, size)); };
    struct Case {
        std::vector<pdf::Object> elements;
        std::string shown;
        bool in_place;
    };
    const std::vector<Case> cases = {
        {{string(0, 2), pdf::Object::make_integer(-250), string(2, 1), string(3, 0), string(3, 3)}, "ABCDEF", true},
        {{string(1, 2), string(3, 1)}, "BCD", true},
        {{string(2, 2), string(0, 2)}, "CDAB", false},
        {{string(0, 2), string(3, 2)}, "ABDE", false},
    };
    for (const Case& c : cases) {
        const pdf::Array array{c.elements};
        const pdf::Object operand = pdf::Object::make_array(&array);
        std::string joined;
        const std::string_view shown = shown_text(std::span(&operand, 1), joined);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.data() >= store.data() && shown.data() < store.data() + store.size(), c.in_place) << c.shown;
    }
}

// Each byte sets its own code and no other, whichever of the four words holds
// it, and strings of a shown array add up to the codes of their bytes.
TEST(ByteCodes, EachByteSetsItsOwnCode) {
    for (unsigned code = 0; code < 256; ++code) {
        const std::string byte(1, char(code));
        EXPECT_EQ(ByteCodes(byte).codes(), std::vector<uint8_t>{uint8_t(code)}) << code;
    }
    std::mt19937 random(74);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::string> strings(random() % 6);
        std::set<uint8_t> expected;
        for (std::string& string : strings) {
            string.resize(random() % 40);
            for (char& byte : string) {
                byte = char(random() % 256);
                expected.insert(uint8_t(byte));
            }
        }
        std::vector<pdf::Object> elements;
        for (const std::string& string : strings) {
            elements.push_back(pdf::Object::make_string(string));
            elements.push_back(pdf::Object::make_integer(-250));
        }
        const pdf::Array array{elements};
        const pdf::Object operand = pdf::Object::make_array(&array);
        std::string joined;
        ByteCodes codes;
        codes.add(ShownStrings(std::span(&operand, 1), joined));
        EXPECT_EQ(codes.codes(), std::vector<uint8_t>(expected.begin(), expected.end())) << trial;
    }
}

}  // namespace
}  // namespace tessora::content
