/*
 * Checks is_xpath_expression, which answers only whether a string is a valid XPath expression and
 * evaluates nothing. Two lists of strings must be accepted and refused. A third test probes
 * kXPathNestingCap and inputs megabytes long, which must be handled in both directions without the
 * depth of the input mattering.
 */
#include "xml/xpath.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::xml {
namespace {

TEST(XPath, Accepted) {
    // Several accepted forms rely on context. "and", "div", "mod", "text" and "node" with no
    // operand before them are names. "a-b" is one name while "a - b" is a subtraction. Runs of
    // unary minus are allowed. Non-ASCII names are accepted.
    const char* accepted[] = {
        "/", "//a", "a/b//c", ".", "..", "./a/../b", "@id", "@*", "*", "p:*", "p:a/q:b",
        "child::a", "descendant-or-self::node()", "ancestor::*[1]", "attribute::p:x",
        "/rdf:RDF/rdf:Description[@rdf:about='']", "text()", "comment()", "processing-instruction('x')",
        "processing-instruction()", "a[1][last()]", "count(//a) > 2", "unknownfn(1, 'two', $v, a/b)",
        "p:fn()", "$var", "$p:var", "1", "1.", ".5", "'lit'", "\"lit\"", "- - -1", "1 - -2",
        "a | b | c", "(a | b)/c", "(1)[1]", "f(x)//y", "a and b or not(c)", "and", "div div div",
        "mod * mod", "a-b", "a - b", "1 != 2 <= 3 >= 4 < 5 > 6 = 7", "  /a  ", "a [ 1 ]", "concat( 'a' , 'b' )",
        "//\xC3\xA9l\xC3\xA9ment", "text", "node",
    };
    for (const char* e : accepted) EXPECT_TRUE(is_xpath_expression(e)) << e;
}

TEST(XPath, Refused) {
    // Among the refused: "*:a" with a wildcard prefix, "$1", a prefix with no local part, unknown
    // axes, trailing operators, empty predicates or arguments, and unbalanced brackets in both
    // directions.
    const char* refused[] = {
        "", "   ", "a/", "//", "a[", "a[]", "(a", "a)", "f(", "f(a,)", "f(,a)", "@", "1 +", "a b",
        "bogus::a", "child:a::b", "a::b", "'open", "$", "$1", "a!b", "a =! b", "p:", "*:a", "1.2.3",
        "a and", "a * ", "processing-instruction(1)", "node(1)", "#", "a[1]]",
    };
    for (const char* e : refused) EXPECT_FALSE(is_xpath_expression(e)) << e;
}

std::string repeated(std::string_view piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(XPath, NestingIsCapped) {
    const size_t inside = kXPathNestingCap;
    // Exactly kXPathNestingCap parentheses are accepted and one more is refused. Nested predicates
    // up to the same count are also accepted.
    EXPECT_TRUE(is_xpath_expression(repeated("(", inside) + "1" + repeated(")", inside)));
    EXPECT_FALSE(is_xpath_expression(repeated("(", inside + 1) + "1" + repeated(")", inside + 1)));
    EXPECT_TRUE(is_xpath_expression(repeated("a[", inside) + "1" + repeated("]", inside)));
    // Megabytes of openers, and of unary minus, cost no stack.
    EXPECT_FALSE(is_xpath_expression(repeated("(", 4 << 20)));
    EXPECT_FALSE(is_xpath_expression(repeated("f(", 1 << 20)));
    EXPECT_TRUE(is_xpath_expression(repeated("-", 4 << 20) + "1"));
    EXPECT_TRUE(is_xpath_expression("a" + repeated("/a", 1 << 20)));
    EXPECT_TRUE(is_xpath_expression("1" + repeated(" + 1", 1 << 20)));
}

}  // namespace
}  // namespace tessora::xml
