// The content lexer reads numbers on a path of its own; its tokens must be
// the object reader's tokens, or content would mean something else than the
// operands the reader gives.
#include "content/content_lexer.h"
#include "content/summary_recorder.h"
#include "content/syntax_prepass.h"
#include "pdf/lexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tessora::content {
namespace {

std::string describe(const pdf::lex::Token& token) {
    std::string out = std::to_string(int(token.type)) + "@" + std::to_string(token.start) + "-" + std::to_string(token.end);
    switch (token.type) {
        case pdf::lex::TokenType::Integer: out += " i" + std::to_string(token.integer); break;
        case pdf::lex::TokenType::Real: {
            uint32_t bits = 0;
            std::memcpy(&bits, &token.real, sizeof bits);
            out += " r" + std::to_string(bits);
            break;
        }
        case pdf::lex::TokenType::Error: break;  // the descriptions differ
        default: out += " '" + std::string(token.text) + "'";
    }
    return out;
}

// The running mode's token as the object reader's: it ends where the lexer
// stands, and holds only what its kind sets.
pdf::lex::Token as_reader_token(const RunningToken& running, size_t end) {
    pdf::lex::Token token;
    token.type = running.type;
    token.start = running.start;
    token.end = end;
    if (running.type == pdf::lex::TokenType::Integer) token.integer = running.integer;
    else if (running.type == pdf::lex::TokenType::Real) token.real = running.real;
    else token.text = running.text;
    return token;
}

// Every token of the running mode against the object reader's, and whether
// each literal string holds its value as written.
void expect_the_readers_tokens(const std::string& bytes) {
    pdf::lex::Lexer reader(bytes, 0);
    ContentLexer lexer(bytes);
    for (;;) {
        const pdf::lex::Token expected = reader.next();
        RunningToken running;
        lexer.next(running);
        const pdf::lex::Token got = as_reader_token(running, lexer.position());
        ASSERT_EQ(describe(got), describe(expected)) << bytes;
        if (got.type == pdf::lex::TokenType::LiteralString) {
            const bool as_written = got.text.find_first_of("\\\r") == std::string_view::npos;
            EXPECT_EQ(lexer.string_as_written(), as_written) << got.text;
        }
        if (expected.type == pdf::lex::TokenType::End) break;
    }
}

TEST(ContentLexer, GivesTheObjectReadersTokens) {
    const std::vector<std::string> cases = {
        "1 0 0 1 72 720 cm 0 g BT /F1 12 Tf (Hello) Tj ET",
        "-0 +0 -12 +7 123456789012345678 1234567890123456789 -9223372036854775808 99999999999999999999",
        "0.5 -.25 +.5 5. -5. 1234567 1234.567 12345678 1.2345678 .0000001 0.00000001 3.4e38 1e5",
        "+ - . -. +- 1.2.3 4..5 1-2 --1 12a a12 .a",
        "[(W)80(ord)-250<0041 0042>] TJ",
        "/Name#20x /#41 / (a\\)b) (nest(ed)) <<>> << /A [1 2] >>",
        "% comment\r\n q % another\n Q%end",
        "q { } ) > Q",
        "(unterminated",
        "<41",
        std::string("1\0" "2 3", 5),
        "3.40282347e38 340282350000000000000000000000000000000.0 0.000000000000000000000000000000000000000000001",
        "/A/B[/C]/D(x)/E<41>/F%c\n/G{/H}",
        "(line\rend) (line\nend) (plain) (es\\cape) (\r)",
        // White space and comments of every length between tokens and at the end.
        "1 %c\n2  3\n%c\n%d\n 4%e\n\n5 6 ", " ", "  ", "%", " %", "1 %", "1 ", "1  ", "(a) %\n(b)",
    };
    for (const std::string& bytes : cases) expect_the_readers_tokens(bytes);
}

// The running lexer tells a token from its first byte by a class of its own:
// every byte value, starting a token, ending one and standing alone, must
// read as the object reader reads it.
TEST(ContentLexer, ReadsATokenStartingWithEveryByteAsTheObjectReaderDoes) {
    for (int value = 0; value < 256; ++value) {
        const std::string c(1, char(value));
        for (const std::string& bytes : {c, c + "1 2", "1" + c + "2 w", "/N" + c + "(s)" + c + "[" + c + "1]",
                                         "q " + c + "5.5" + c + "Q", c + c + "<41>" + c + "% x\n" + c})
            expect_the_readers_tokens(bytes);
    }
}

// Literal strings are read sixteen bytes at a time to the next byte that
// matters: each of those, at every place in and across a block, must end the
// string where the object reader ends it and tell whether it is written as
// it reads.
TEST(ContentLexer, ReadsLiteralStringsInBlocksAsTheObjectReaderDoes) {
    for (const std::string_view special : {"(", ")", "\\", "\\)", "\\\\", "\r", "\n", "()", "x"}) {
        for (size_t at = 0; at < 40; ++at) {
            const std::string string = "(" + std::string(at, 'a') + std::string(special) + std::string(40 - at, 'b') + ")";
            expect_the_readers_tokens(string + " Tj");
            expect_the_readers_tokens(string + ")) Tj");
            expect_the_readers_tokens(string);
        }
    }
}

// Numbers are read eight bytes at a time where eight bytes follow their
// sign, and a lone digit before that: every number, before every kind of
// byte, at every distance from the end of the bytes, must read as the object
// reader reads it.
TEST(ContentLexer, ReadsNumbersInBlocksAsTheObjectReaderDoes) {
    const std::vector<std::string> numbers = {
        "0", "7", "9", "-1", "+1", "1.", "-12", "+5", "1234567", "12345678", "123456789012345678", "1234567890123456789",
        "1.5", "-0.25", "+.5", ".1234567", "1.234567", "1234567.", "123456.7", "12345.67", ".12345678",
        "1.2345678", "5.", "-.", "+", ".", "-0", "-0.0", "00000001.5", "0.0000001", "1.2.3", "12x", "1-2",
        "153.59166", "-1234567.89", ".12345678901234", "12.3456789012345", "8388608.5", "1234.5678.9", "12345678.5",
    };
    const std::vector<std::string> afters = {"", " ", "x", ".", "5", "/", "(", "]", "\n1 w", "\xFF", "-"};
    for (const std::string& number : numbers) {
        for (const std::string& after : afters) {
            for (size_t padding = 0; padding < 10; ++padding)
                expect_the_readers_tokens(number + after + std::string(padding, ' '));
        }
    }
}

// The token the object reader's grammar makes of a word that starts at the
// first byte: its whole regular run, a number when parse_number reads it, a
// keyword otherwise. Both lexers read short numbers by one shared routine:
// this reads them the long way, so that a fault in that routine shows too.
pdf::lex::Token word_read_the_long_way(const std::string& bytes) {
    pdf::lex::Token token;
    token.end = ContentLexer::regular_run_end(bytes, 0);
    token.text = std::string_view(bytes).substr(0, token.end);
    token.type = pdf::lex::TokenType::Keyword;
    if (const auto number = pdf::lex::parse_number(token.text)) {
        token.type = number->is_integer ? pdf::lex::TokenType::Integer : pdf::lex::TokenType::Real;
        token.integer = number->integer;
        token.real = number->real;
    }
    return token;
}

// The first token of the running lexer against the word read the long way,
// then every token against the object reader's.
void expect_the_number_grammars_tokens(const std::string& bytes) {
    ContentLexer lexer(bytes);
    RunningToken running;
    lexer.next(running);
    ASSERT_EQ(describe(as_reader_token(running, lexer.position())), describe(word_read_the_long_way(bytes))) << bytes;
    expect_the_readers_tokens(bytes);
}

// Every spelling of up to five bytes made of digits, points, signs and a
// letter, before the end, white space or a delimiter, at every distance from
// the end of the bytes: the lone digit and the blocks of eight bytes meet
// every boundary there ("7", "-333", ".5", "--5", "1.2.3"), and each word
// must end and read as the long way reads it.
TEST(ContentLexer, ReadsEveryShortSpellingAsTheNumberGrammarDoes) {
    constexpr std::string_view kAlphabet = "09.-+a";
    std::vector<std::string> spellings = {""};
    for (size_t length = 1; length <= 5; ++length) {
        std::vector<std::string> longer;
        for (const std::string& spelling : spellings) {
            if (spelling.size() != length - 1) continue;
            for (const char c : kAlphabet) longer.push_back(spelling + c);
        }
        spellings.insert(spellings.end(), longer.begin(), longer.end());
    }
    for (const std::string& spelling : spellings) {
        if (spelling.empty() || !pdf::lex::starts_like_a_number(uint8_t(spelling[0]))) continue;
        for (const std::string_view after : {"", "]", "\n"}) {
            for (size_t padding = 0; padding < 10; ++padding) {
                expect_the_number_grammars_tokens(spelling + std::string(after) + std::string(padding, ' '));
                if (HasFatalFailure()) return;
            }
        }
    }
}

// Runs of digits of every length around the limits of the short forms (seven
// digits with a point, eighteen without) and past 64 bits, with a point at
// every place and either sign: the fast paths must leave every one of them
// to the long reading, or read it as that does.
TEST(ContentLexer, ReadsLongDigitRunsAsTheNumberGrammarDoes) {
    for (size_t digits = 1; digits <= 24; ++digits) {
        for (size_t point = 0; point <= digits + 1; ++point) {
            std::string number;
            for (size_t k = 0; k < digits; ++k) number += char('1' + (k * 7 + digits) % 9);
            if (point <= digits) number.insert(point, ".");
            for (const std::string_view sign : {"", "-", "+"}) {
                for (const std::string_view after : {"", " 1 0 Td", "]"}) {
                    expect_the_number_grammars_tokens(std::string(sign) + number + std::string(after));
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// The > that closes a hexadecimal string is found sixteen bytes at a time:
// wherever it stands in and across a block, and at every distance from the
// end of the bytes, the string must end where the object reader ends it, and
// one that never closes must run to the end.
TEST(ContentLexer, FindsTheCloseOfAHexadecimalStringWhereverItStands) {
    for (size_t digits = 0; digits < 40; ++digits) {
        const std::string open = "1 <" + std::string(digits, 'A');
        for (size_t padding = 0; padding < 20; ++padding) {
            const std::string closed = open + ">" + std::string(padding, ' ') + " Tj";
            expect_the_readers_tokens(closed);
            EXPECT_TRUE(content_syntax_is_balanced(closed)) << closed;
            const std::string unclosed = open + std::string(padding, ' ');
            expect_the_readers_tokens(unclosed);
            EXPECT_FALSE(content_syntax_is_balanced(unclosed)) << unclosed;
            ContentLexer bounds(unclosed);
            bounds.next_bounds();
            EXPECT_EQ(bounds.next_bounds()->end, unclosed.size()) << unclosed;
        }
    }
}

// The fast mode passes over the bytes between delimiters in blocks: every
// byte value, at every place in and across a block, must be seen as what it
// is. A delimiter that opens and never closes unbalances the bytes; a stray
// closer stops the running mode; any other byte changes nothing.
TEST(ContentLexerFastMode, SeesEveryDelimiterWhereverItStands) {
    for (int value = 0; value < 256; ++value) {
        const char c = char(value);
        const bool opens = c == '(' || c == '[' || c == '<';
        const bool unbalances = opens || c == ']';
        const bool refused = c == ')' || c == '>' || c == '{' || c == '}';
        for (size_t offset = 0; offset < 48; ++offset) {
            const std::string bytes = std::string(offset, '1') + c + std::string(37, '2') + " w";
            const ContentSyntaxCheck check = check_content_syntax(bytes, ValueThresholds{});
            EXPECT_EQ(check.balanced, !unbalances) << value << " at " << offset;
            EXPECT_EQ(check.decodable, !unbalances && !refused) << value << " at " << offset;
            EXPECT_EQ(content_syntax_is_balanced(bytes), !unbalances) << value << " at " << offset;
        }
    }
}

// Outside arrays and dictionaries the check reads only the words and names
// that hold an e or E or stand in a block without a space or line feed:
// every byte value, next to and inside the words and names that lie beyond
// the thresholds, at every place in and across a block, must leave it with
// the facts that reading every word and name gives.
TEST(ContentLexerFastMode, FindsTheWordsAndNamesBeyondTheThresholdsWhereverTheyStand) {
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    const std::string long_number = "1" + std::string(40, '0');
    const std::string long_name = "/" + std::string(128, 'n');
    SyntaxLimitFacts spaced;
    spaced.word_reals_above = {1e40, 2e39};
    spaced.word_reals_below = {1e-39};
    spaced.name_lengths = {128};
    for (int value = 0; value < 256; ++value) {
        const char c = char(value);
        for (size_t offset = 0; offset < 48; ++offset) {
            // After white space, and after a long word that reads as no number.
            for (const std::string& before : {std::string(offset, ' '), std::string(offset, 'q') + '\t'}) {
                // A word or name that ends in e or starts after one, a name
                // that reads like a number, and words that do not start one.
                const std::string bytes = before + long_number + c + "2e39" + c + long_name + c + "x1e39 /1e39 e" +
                                          c + "1e-39" + std::string(offset % 7, ' ') + c + "3e39\r\r\r w";
                const SyntaxLimitFacts every_word = inspect_content_syntax_limits(bytes, thresholds);
                EXPECT_EQ(check_content_syntax(bytes, thresholds).facts, every_word) << value << " at " << offset;
                if (c == ' ') {
                    EXPECT_EQ(every_word, spaced) << offset;
                }
            }
        }
    }
}

// Long runs of plain operands are passed thirty-two bytes at a time: after
// such a run of every length, one byte or a short token that the check must
// act on (each byte it stops at, an e or E, a block without a space or line
// feed that may hold a long word) at every place of the next two blocks, and
// words and names beyond the thresholds after it, must leave the check with
// the facts that reading every word and name gives.
TEST(ContentLexerFastMode, PassesLongRunsOfPlainOperandsAsReadingEveryWordDoes) {
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    const std::string plain = "0 0 1 rg 1 0 0 1 72 720 cm q Q 10 w ";
    std::string run;
    while (run.size() < 200) run += plain;
    const std::string beyond = " 1" + std::string(40, '0') + " /" + std::string(128, 'n') + " 1e-39 w 2e39 w\n";
    const std::vector<std::string> marks = {"e",   "E",   "%c\n", "(s)", "[1]", "<41>", "<< >>", "{", "}",
                                            ")",   "]",   ">",    "1e39", std::string(40, 'q'), "/" + std::string(33, 'n'),
                                            "\t", "\r"};
    for (size_t length = 0; length <= 96; ++length) {
        for (const std::string& mark : marks) {
            for (size_t at = 0; at <= 64; at += 3) {
                const std::string bytes = run.substr(0, length) + " " + run.substr(0, at) + mark + " " +
                                          run.substr(0, 64 - at) + beyond;
                const ContentSyntaxCheck check = check_content_syntax(bytes, thresholds);
                if (!check.balanced) continue;
                EXPECT_EQ(check.facts, inspect_content_syntax_limits(bytes, thresholds))
                    << length << " " << mark << " at " << at;
            }
        }
    }
}

// The facts of a hexadecimal string are read sixteen bytes at a time while
// the bytes are digits: every byte value, at every place in and across a
// block, must count as what it is. White space is not counted, NUL is
// counted and invalid, and any other non-digit is invalid and stops the
// running mode.
TEST(ContentLexerFastMode, ReadsEveryByteOfAHexadecimalString) {
    for (int value = 0; value < 256; ++value) {
        const char c = char(value);
        if (c == '>') continue;  // it closes the string
        const bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
        const bool invalid = !digit && !white;
        const bool refused = invalid && c != '\0';
        for (size_t offset = c == '<' ? 1 : 0; offset < 40; ++offset) {  // "<<" opens a dictionary
            const std::string bytes = "<" + std::string(offset, 'a') + c + std::string(41 - offset, 'F') + "> Tj";
            const ContentSyntaxCheck check = check_content_syntax(bytes, ValueThresholds{});
            ASSERT_TRUE(check.balanced) << value << " at " << offset;
            EXPECT_EQ(check.facts.hex_string_invalid, invalid) << value << " at " << offset;
            EXPECT_EQ(check.facts.hex_string_odd, white) << value << " at " << offset;
            EXPECT_EQ(check.decodable, !refused) << value << " at " << offset;
        }
        // Strings shorter than a block, read whole when the stream holds
        // sixteen bytes from their start and byte by byte near its end.
        for (const std::string& after : {std::string("> Tj"), std::string("> Tj 0 0 10 10 re f")}) {
            for (size_t length = 1; length < 16; ++length) {
                for (size_t offset = c == '<' ? 1 : 0; offset < length; ++offset) {
                    const std::string bytes = "<" + std::string(offset, 'a') + c + std::string(length - 1 - offset, 'F') + after;
                    const ContentSyntaxCheck check = check_content_syntax(bytes, ValueThresholds{});
                    const size_t counted = white ? length - 1 : length;
                    ASSERT_TRUE(check.balanced) << value << " at " << offset << " of " << length;
                    EXPECT_EQ(check.facts.hex_string_invalid, invalid) << value << " at " << offset << " of " << length;
                    EXPECT_EQ(check.facts.hex_string_odd, counted % 2 == 1) << value << " at " << offset << " of " << length;
                    EXPECT_EQ(check.decodable, !refused) << value << " at " << offset << " of " << length;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tessora::content
