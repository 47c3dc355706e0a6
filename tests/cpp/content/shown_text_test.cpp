// The bytes a text operator shows, however its arrays nest and whatever the
// sizes of its strings.
#include "content/shown_text.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"

#include <gtest/gtest.h>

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
    }
}

}  // namespace
}  // namespace tessora::content
