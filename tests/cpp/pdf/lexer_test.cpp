#include "pdf/lexer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tessora::pdf::lex {
namespace {

// Each token as one readable word: its kind and its value (names and strings
// decoded, numbers as read), so a table row reads like the input.
std::string describe(const Token& t) {
    std::string scratch;
    std::ostringstream out;
    switch (t.type) {
        case TokenType::End: return "end";
        case TokenType::Integer: out << "int " << t.integer; break;
        case TokenType::Real: out << "real " << t.real; break;
        case TokenType::Name: out << "name " << decode_name(t.text, scratch); break;
        case TokenType::LiteralString: out << "str " << decode_literal_string(t.text, scratch); break;
        case TokenType::HexString: {
            auto bytes = decode_hex_string(t.text, scratch);
            out << (bytes ? "hex " + std::string(*bytes) : std::string("bad hex"));
            break;
        }
        case TokenType::ArrayOpen: return "[";
        case TokenType::ArrayClose: return "]";
        case TokenType::DictOpen: return "<<";
        case TokenType::DictClose: return ">>";
        case TokenType::Keyword: out << "kw " << t.text; break;
        case TokenType::Error: return "error";
    }
    return out.str();
}

std::vector<std::string> tokens(std::string_view input) {
    std::vector<std::string> out;
    Lexer lexer(input, 0);
    for (;;) {
        Token t = lexer.next();
        if (t.type == TokenType::End) break;
        out.push_back(describe(t));
        if (out.size() > 64) break;  // a lexer that stops advancing fails the row instead of hanging
    }
    return out;
}

TEST(Lexer, TokenTable) {
    struct Case {
        std::string_view input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Delimiters.
        {"[ ] << >>", {"[", "]", "<<", ">>"}},
        {"[/a[]]<<>>", {"[", "name a", "[", "]", "]", "<<", ">>"}},
        {"[[]]<<<<>>>>", {"[", "[", "]", "]", "<<", "<<", ">>", ">>"}},
        {"<<<41>>>", {"<<", "hex A", ">>"}},
        {">", {"error"}},
        {"<<>", {"<<", "error"}},
        {")", {"error"}},
        {"{ }", {"error", "error"}},
        // Names: #xx decoded, a # without two hex digits kept, every delimiter ends a name.
        {"/A#20B#2f", {"name A B/"}},
        {"/A#G1 /B#4", {"name A#G1", "name B#4"}},
        {"/a/b(c)", {"name a", "name b", "str c"}},
        {"/", {"name "}},
        // Numbers: PDF has no exponent syntax, and one point at most.
        {"-17 +5 0", {"int -17", "int 5", "int 0"}},
        {"+.5 -.25 4. 0.1", {"real 0.5", "real -0.25", "real 4", "real 0.1"}},
        {"1.2.3", {"kw 1.2.3"}},
        {"1e-39", {"kw 1e-39"}},
        {"- + . --5", {"kw -", "kw +", "kw .", "kw --5"}},
        {"999999999999999999 -999999999999999999", {"int 999999999999999999", "int -999999999999999999"}},
        {"00000000000000000000042 -9223372036854775808", {"int 42", "int -9223372036854775808"}},
        {"9223372036854775807", {"int 9223372036854775807"}},
        {"9223372036854775808", {"real 9.22337e+18"}},
        // Literal strings: nesting, escapes, octal, line continuations and line ends.
        {"(a(b)c)", {"str a(b)c"}},
        {"(a\\)b\\(\\\\)", {"str a)b(\\"}},
        {"(\\n\\r\\t\\b\\f)", {"str \n\r\t\b\f"}},
        {"(\\101\\0537\\7)", {"str A+7\x07"}},
        {"(\\q)", {"str q"}},
        {"(x\\\r\ny\\\nz)", {"str xyz"}},
        {"(x\r\ny\rz)", {"str x\ny\nz"}},
        {"(unterminated", {"error"}},
        // Hexadecimal strings: white space ignored, an odd last digit padded.
        {"<48 65 6c6C 6>", {"hex Hell`"}},
        {"<>", {"hex "}},
        {"<4G>", {"bad hex"}},
        {"<41", {"error"}},
        // Comments run to the end of line and delimit tokens.
        {"% a comment\n/X", {"name X"}},
        {"abc%x\rdef", {"kw abc", "kw def"}},
        {"1 % (not a string\n2", {"int 1", "int 2"}},
        // White space includes NUL and form feed.
        {std::string_view("\0\t\f 5", 5), {"int 5"}},
        // Keywords: every other run of regular bytes.
        {"true false null obj endobj R", {"kw true", "kw false", "kw null", "kw obj", "kw endobj", "kw R"}},
        {"1 0 R", {"int 1", "int 0", "kw R"}},
        {"BT/F1 12 Tf", {"kw BT", "name F1", "int 12", "kw Tf"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << "input: " << c.input;
}

// Reals are single precision, rounded once from the decimal text however
// few or many digits it has: each row must give the very float that a full
// conversion of its digits gives, sign applied after, read alone or by the lexer.
TEST(Lexer, RealsRoundOnceToTheNearestFloat) {
    const std::string_view rows[] = {
        "0.1",      "0.2",       "0.3",      "0.7",       "1.1",        "3.14159",    "2.718281",
        "0.000001", "0.0000001", "9999999.", ".9999999",  "1677721.6",  "16777.217",  "8388608.",
        "1.000001", "0.100001",  "123.4567", "5.960464",  "0.0000003",  "4.",         ".5",
        "-0.0",     "-.25",      "+7.5",     "12345.678", "1234567.89", "0.12345678", "16777217.",
        // Up to fifteen digits the quotient is rounded to a double first: these
        // land it halfway between two floats, where the second rounding errs.
        "1.00000661611557", "-1.00001460313797", "123456.789012345", "0.000000000000001", "1234567890123456.7",
        // Eight to fourteen digits, seven of them in the eight bytes after
        // the sign: read in two blocks, halfway cases included.
        "153.59166", "-1234567.8901234", ".00000000000001", "9999999.9999999", "8388608.5", "+4194304.25",
        "16777.2165",
    };
    for (std::string_view text : rows) {
        std::string_view digits = text;
        bool negative = false;
        if (digits.front() == '+' || digits.front() == '-') {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        if (digits.back() == '.') digits.remove_suffix(1);
        float want = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), want, std::chars_format::fixed);
        if (negative) want = -want;
        auto got = parse_number(text);
        ASSERT_TRUE(got && !got->is_integer) << text;
        EXPECT_EQ(std::bit_cast<uint32_t>(got->real), std::bit_cast<uint32_t>(want)) << text;
        // The lexer reads short numbers itself: it must give the same float.
        const Token token = Lexer(text, 0).next();
        ASSERT_EQ(token.type, TokenType::Real) << text;
        EXPECT_EQ(std::bit_cast<uint32_t>(token.real), std::bit_cast<uint32_t>(want)) << text;
    }
}

// Numbers are read eight bytes at a time where eight bytes follow their
// sign, and digit by digit nearer the end: every number, before every kind
// of byte, at every distance from the end of the bytes, must read as the
// number syntax reads its whole word, and any other word as a keyword.
TEST(Lexer, NumbersReadInBlocksAsTheNumberSyntaxReadsTheirWord) {
    const std::vector<std::string> numbers = {
        "0", "7", "-12", "+5", "123", "-4567", "98765.4", "1234567", "12345678", "123456789012345678",
        "1234567890123456789", "1.5", "-0.25", "+.5", ".1234567", "1.234567", "1234567.", "123456.7", "12345.67", ".12345678",
        "1.2345678", "5.", "-.", "+", ".", "-0", "-0.0", "00000001.5", "0.0000001", "1.2.3", "12x", "1-2",
        "123456789.123456", "-1234567890123456.5", "9223372036854775808", "+-1", "--1",
        "153.59166", "1234567.89", "-.12345678901234", "12.345678901234", "12.3456789012345", "8388608.5",
        "1234.5678.9", "1234.5678x", "12345678.5",
    };
    const std::vector<std::string> afters = {"", " ", "x", ".", "5", "/", "(", "]", "\n1 w", "\xFF", "-"};
    for (const std::string& number : numbers) {
        for (const std::string& after : afters) {
            for (size_t padding = 0; padding < 10; ++padding) {
                const std::string input = number + after + std::string(padding, ' ');
                size_t word_end = 0;
                while (word_end < input.size() && is_pdf_regular(uint8_t(input[word_end]))) ++word_end;
                const auto want = parse_number(std::string_view(input).substr(0, word_end));
                // One grammar decides: the word is read fast exactly when the
                // classifier says so, and is a number exactly when it says so.
                const NumberWord shape = classify_number(input, 0);
                Token fast;
                EXPECT_EQ(read_short_number(input, fast), shape.reads_fast()) << input;
                // Long reals, read in blocks too, only where parse_number reads a real.
                Token block;
                size_t block_end = 0;
                if (read_long_real(input, 0, block, block_end)) {
                    ASSERT_TRUE(want && !want->is_integer) << input;
                    EXPECT_EQ(block_end, word_end) << input;
                    EXPECT_EQ(std::bit_cast<uint32_t>(block.real), std::bit_cast<uint32_t>(want->real)) << input;
                }
                EXPECT_EQ(want.has_value(), shape.is_number()) << input;
                if (shape.is_number()) {
                    EXPECT_EQ(shape.end, word_end) << input;
                }
                const Token token = Lexer(input, 0).next();
                EXPECT_EQ(token.end, word_end) << input;
                if (!want) {
                    EXPECT_EQ(token.type, TokenType::Keyword) << input;
                } else if (want->is_integer) {
                    EXPECT_EQ(token.type, TokenType::Integer) << input;
                    EXPECT_EQ(token.integer, want->integer) << input;
                } else {
                    EXPECT_EQ(token.type, TokenType::Real) << input;
                    EXPECT_EQ(std::bit_cast<uint32_t>(token.real), std::bit_cast<uint32_t>(want->real)) << input;
                }
            }
        }
    }
}

// Random number words of up to twenty digits, before random bytes: the
// lexer must give what a full conversion of the word's digits gives, the
// type included, whichever way it reads them.
TEST(Lexer, RandomNumbersReadAsAFullConversionOfTheirDigits) {
    std::mt19937_64 random(74);
    // A regular byte after makes a keyword of the word (a point would not:
    // the table above has it).
    const std::string_view afters[] = {"", " ", "\n", "/", "(", "]", "x", "-"};
    auto digits = [&](size_t count) {
        std::string out;
        for (size_t k = 0; k < count; ++k) out += char('0' + random() % 10);
        return out;
    };
    for (int round = 0; round < 200000; ++round) {
        const std::string_view signs[] = {"", "-", "+"};
        const std::string_view sign = signs[random() % 3];
        const bool point = random() % 4 != 0;
        const std::string whole = digits(random() % (point ? 10 : 21));
        const std::string fraction = point ? digits(random() % 12) : "";
        if (whole.empty() && fraction.empty()) continue;
        const std::string word = std::string(sign) + whole + (point ? "." : "") + fraction;
        const std::string input = word + std::string(afters[random() % std::size(afters)]) + std::string(random() % 12, ' ');
        const std::string unsigned_digits = whole + (point ? "." + fraction : "");
        const bool negative = word.front() == '-';
        const Token token = Lexer(input, 0).next();
        if (input.size() > word.size() && is_pdf_regular(uint8_t(input[word.size()]))) {
            EXPECT_EQ(token.type, TokenType::Keyword) << input;
            continue;
        }
        ASSERT_EQ(token.end, word.size()) << input;
        int64_t integer = 0;
        const std::string signed_digits = (negative ? "-" : "") + unsigned_digits;
        if (!point && std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), integer).ec ==
                          std::errc()) {
            ASSERT_EQ(token.type, TokenType::Integer) << input;
            EXPECT_EQ(token.integer, integer) << input;
            continue;
        }
        std::string_view text = unsigned_digits;
        if (text.back() == '.') text.remove_suffix(1);
        float want = 0;
        std::from_chars(text.data(), text.data() + text.size(), want, std::chars_format::fixed);
        if (negative) want = -want;
        ASSERT_EQ(token.type, TokenType::Real) << input;
        EXPECT_EQ(std::bit_cast<uint32_t>(token.real), std::bit_cast<uint32_t>(want)) << input;
    }
}

// Readers skip decoding a name or string whose text is its value; every
// byte that decoding changes must take that away.
TEST(Lexer, NamesAndStringsSayWhetherTheirTextIsTheirValue) {
    struct Case {
        std::string_view input;
        bool verbatim;
    };
    for (const Case& c : {Case{"/Name", true}, Case{"/", true}, Case{"/A#20B", false}, Case{"/A#G", false}, Case{"/#", false},
                          Case{"(plain (nested) text)", true}, Case{"()", true}, Case{"(a\\nb)", false}, Case{"(a\\\\)", false},
                          Case{"(a\rb)", false}, Case{"(a\r\nb)", false}, Case{"(a\nb)", true}, Case{"(\\\r)", false}}) {
        const Token t = Lexer(c.input, 0).next();
        ASSERT_TRUE(t.type == TokenType::Name || t.type == TokenType::LiteralString) << c.input;
        EXPECT_EQ(t.verbatim, c.verbatim) << c.input;
        std::string scratch;
        const std::string_view value =
            t.type == TokenType::Name ? decode_name(t.text, scratch) : decode_literal_string(t.text, scratch);
        if (t.verbatim) {
            EXPECT_EQ(value, t.text) << c.input;
        }
    }
}

// The tail of a reference after its object number, as " 0 R" is read
// without the general reading, anywhere before the end of the bytes.
TEST(Lexer, ReferenceTails) {
    struct Case {
        std::string_view input;  // what follows the object number
        std::optional<uint64_t> generation;
        size_t end;  // where the lexer stands afterwards
    };
    const Case cases[] = {
        // Another number, or any other word, after one space: no reference,
        // unless white space or a comment may still lead to an R.
        {" 0 1", std::nullopt, 0}, {" 12 0", std::nullopt, 0}, {" 3 /R", std::nullopt, 0}, {" /R", std::nullopt, 0},
        {" (R)", std::nullopt, 0}, {" 5  R", 5, 5}, {" 5 \nR", 5, 5}, {" 5 %c\nR", 5, 7}, {" \n5 R", 5, 5},
        {" %c\n5 R", 5, 7}, {" 5 R0", std::nullopt, 0}, {" 5 ", std::nullopt, 0},
        {" 0 R", 0, 4},       {" 0 R ", 0, 4},      {" 0 R/", 0, 4},    {" 0 R]", 0, 4},        {" 0 Rx", std::nullopt, 0},
        {" 0 R0", std::nullopt, 0}, {" 0 RR", std::nullopt, 0}, {" 0R", std::nullopt, 0}, {"  0 R", 0, 5}, {"\n0\nR", 0, 4},
        {" 7 R", 7, 4},       {" 65536 R", 65536, 8}, {" 0 %c\nR", 0, 7}, {" 0 0 R", std::nullopt, 0}, {" 0", std::nullopt, 0},
        {" 0 ", std::nullopt, 0}, {"", std::nullopt, 0}, {"]", std::nullopt, 0}, {"/R", std::nullopt, 0}, {"%c\n0 R", 0, 6},
        {"0 R", 0, 3},
        // The largest generation read, and the first one past 64 bits.
        {" 18446744073709551609 R", 18446744073709551609u, 23}, {" 18446744073709551610 R", std::nullopt, 0},
        {" 00000000000000000000000007 R", 7, 29}, {" 123456789012345678901234 5", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const std::string input = "12" + std::string(c.input);
        Lexer lexer(input, 2);
        EXPECT_EQ(lexer.match_reference_tail(), c.generation) << "after 12: " << c.input;
        EXPECT_EQ(lexer.position(), 2 + c.end) << "after 12: " << c.input;
    }
}

// A literal string ends at the parenthesis that balances its first, its
// escapes and carriage returns seen wherever they stand among the bytes
// (the bytes between them are passed over eight at a time).
TEST(Lexer, LiteralStringsEndAtTheirBalancingParenthesis) {
    struct Case {
        std::string_view input;
        std::string_view text;  // of the token; empty for an error
        bool verbatim;
    };
    const Case cases[] = {
        {"(abcdefghijklmnopqrstuvwxyz) x", "abcdefghijklmnopqrstuvwxyz", true},
        {"(abcdefgh(ijklmnop)qrstuvwx)", "abcdefgh(ijklmnop)qrstuvwx", true},
        {"(abcdefg(hijklmnopq(r)s)tuvw)yz)", "abcdefg(hijklmnopq(r)s)tuvw", true},
        {"(abcdefghijklmno\\\\)pqrstuvw)", "abcdefghijklmno\\\\", false},
        {"(abcdefghijklmn\\)opqrstuvw)", "abcdefghijklmn\\)opqrstuvw", false},
        {"(abcdefghijklmnop\r\nqrstuvwxyz)", "abcdefghijklmnop\r\nqrstuvwxyz", false},
        {"(abcdefghijklmnop\nqrstuvwxyz)", "abcdefghijklmnop\nqrstuvwxyz", true},
        {"(abcdefgh)", "abcdefgh", true},
        {"(abcdefg)", "abcdefg", true},
        {"(abcdefghijklmnopqrstuvwxyz", "", true},
        {"(abcdefghijklmnopqrstuvw(xyz)", "", true},
        {"(abcdefghijklmnopqrstuvwxy\\", "", true},
    };
    for (const Case& c : cases) {
        const Token t = Lexer(c.input, 0).next();
        if (c.text.empty()) {
            EXPECT_EQ(t.type, TokenType::Error) << c.input;
            continue;
        }
        ASSERT_EQ(t.type, TokenType::LiteralString) << c.input;
        EXPECT_EQ(t.text, c.text) << c.input;
        EXPECT_EQ(t.end, c.text.size() + 2) << c.input;
        EXPECT_EQ(t.verbatim, c.verbatim) << c.input;
    }
}

TEST(Lexer, TokensRecordTheirSpans) {
    const std::string input = "  /Ab (x) <<1>> %c\n-2.5";
    Lexer lexer(input, 0);
    struct Span {
        TokenType type;
        size_t start, end;
    };
    for (const Span& s : {Span{TokenType::Name, 2, 5}, Span{TokenType::LiteralString, 6, 9}, Span{TokenType::DictOpen, 10, 12},
                          Span{TokenType::Integer, 12, 13}, Span{TokenType::DictClose, 13, 15}, Span{TokenType::Real, 19, 23},
                          Span{TokenType::End, 23, 23}}) {
        Token t = lexer.next();
        EXPECT_EQ(t.type, s.type) << s.start;
        EXPECT_EQ(t.start, s.start);
        EXPECT_EQ(t.end, s.end);
    }
}

}  // namespace
}  // namespace tessora::pdf::lex
