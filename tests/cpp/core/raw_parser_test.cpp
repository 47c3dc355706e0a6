/*
 * Pins down how RawParser reads one PDF value from a byte view: what it returns, where position
 * ends, and when the result is absent. The parse helper builds a parser with wide default limits
 * and calls parse_value at depth 0. The tests cover scalars, strings, containers, the value
 * budget, depth limits, the native recursion cap, the scan limit with ScanBudget, and kept_depth
 * and kept_key narrowing. The narrowing tests run a narrowed parser beside a full one started from
 * the same settings, with emptied_below predicting the narrowed value.
 */
#include "core/limits.h"
#include "core/raw_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessora::core::raw_parser {
namespace {

using Kind = RawValue::Kind;

// Result of one parse: the value, or nullopt when a limit or the end of input cut it, plus the
// parser's position afterward, which is checked even on failure.
struct Parsed {
    std::optional<RawValue> value;
    size_t position;
};

// The defaults of 128 levels and 32768 values are wide enough that only tests passing tighter
// limits reach them.
Parsed parse(std::string_view text, size_t max_depth = 128, size_t max_values = 32768) {
    RawParser p{.bytes = text, .position = 0, .max_depth = max_depth, .values = StepBudget(max_values)};
    auto v = p.parse_value(0);
    return {std::move(v), p.position};
}

// Expected literal string, whose length is the decoded byte count, not the source text's.
RawString literal(std::string bytes) {
    RawString s;
    s.length = bytes.size();
    s.bytes = std::move(bytes);
    return s;
}

// Expected hex string: bytes are the decoded result, digits counts every digit character seen
// including bad ones, and valid is false when any was not hexadecimal; <41 42 4> gives AB@ with 5
// digits, the odd last digit read as 4 followed by 0.
RawString hex(std::string bytes, size_t digits, bool valid = true) {
    RawString s = literal(std::move(bytes));
    s.is_hex = true;
    s.hex_digit_count = digits;
    s.hex_digits_valid = valid;
    return s;
}

TEST(RawParser, ScalarValuesAndWhereTheyEnd) {
    struct Case {
        std::string text;
        std::optional<RawValue> value;
        size_t position;
    };
    // 2^127 - 1, the largest __int128; one more yields other() after all 39 digits are consumed.
    const __int128 max128 = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
    // A reference needs both numbers, then R followed by a delimiter or the end, else only the
    // first integer is read (12 0 Rx stops at 2). Exponents are not read (1e5 is 1 at position 1),
    // and a second dot ends a real (1.2.3 is 1.2). A name escape needs two hex digits, so /A#4 and
    // /A#zz stay literal. Empty or comment-only input is absent, with position past the skipped
    // text.
    const Case cases[] = {
        {"12 0 R", RawValue::reference(PdfObjectId{12, 0}), 6},
        // Numbers no object id holds: a reference still, naming none.
        {"4294967296 0 R", RawValue::reference(), 14},
        {"1 65536 R", RawValue::reference(), 9},
        {"12 0 obj", RawValue::integer(12), 2},
        {"12 R", RawValue::integer(12), 2},
        {"12 %c\n 0 %d\n R]", RawValue::reference(PdfObjectId{12, 0}), 14},
        {"12 0 Rx", RawValue::integer(12), 2},
        {"-5", RawValue::integer(-5), 2},
        {"+5", RawValue::integer(5), 2},
        {"007", RawValue::integer(7), 3},
        {"5.", RawValue::real(5.0), 2},
        {".5", RawValue::real(0.5), 2},
        {"-.5", RawValue::real(-0.5), 3},
        {"+1.25", RawValue::real(1.25), 5},
        {"1.2.3", RawValue::real(1.2), 3},
        {"1.5 0 R", RawValue::real(1.5), 3},
        {"-", std::nullopt, 1},
        {"+ 5", std::nullopt, 1},
        {".", std::nullopt, 1},
        {"-.", std::nullopt, 2},
        {"1e5", RawValue::integer(1), 1},
        {"170141183460469231731687303715884105727", RawValue::integer(max128), 39},
        {"-170141183460469231731687303715884105728", RawValue::integer(-max128 - 1), 40},
        {"170141183460469231731687303715884105728", RawValue::other(), 39},
        {"1234567890123456789012345678901234567890", RawValue::other(), 40},
        {"true", RawValue::boolean(), 4},
        {"false)", RawValue::boolean(), 5},
        {"null]", RawValue::null(), 4},
        {"nullx", RawValue::other(), 5},
        {"nan", RawValue::other(), 3},
        {"inf", RawValue::other(), 3},
        {"obj", RawValue::other(), 3},
        {")", RawValue::other(), 0},
        {"R", RawValue::other(), 1},
        {"  % comment\r\n /A#42", RawValue::name("AB"), 19},
        {"/A#4", RawValue::name("A#4"), 4},
        {"/A#zz", RawValue::name("A#zz"), 5},
        {"/A#2F", RawValue::name("A/"), 5},
        {"/a#41bc#42#43d#4", RawValue::name("aAbcBCd#4"), 16},
        {"/ x", RawValue::name(""), 1},
        {"/Type/Page", RawValue::name("Type"), 5},
        {"", std::nullopt, 0},
        {"   % only a comment", std::nullopt, 19},
    };
    // Value and position are compared per case, so a right value that stops at the wrong byte
    // still fails.
    for (const auto& c : cases) {
        auto [value, position] = parse(c.text);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

TEST(RawParser, RealsThatDoNotFitADoubleBecomeInfinityOrZero) {
    // 400 nines overflow a double to infinity of the right sign, 400 leading zeros underflow to 0,
    // and 4e38, past the float range, still reads as 4e38; none of these is rejected.
    auto huge = parse(std::string(400, '9') + ".0").value;
    ASSERT_TRUE(huge && huge->as_real());
    EXPECT_TRUE(std::isinf(*huge->as_real()) && *huge->as_real() > 0);
    auto negative = parse("-" + std::string(400, '9') + ".").value;
    ASSERT_TRUE(negative && negative->as_real());
    EXPECT_TRUE(std::isinf(*negative->as_real()) && *negative->as_real() < 0);
    auto tiny = parse("0." + std::string(400, '0') + "1").value;
    ASSERT_TRUE(tiny && tiny->as_real());
    EXPECT_EQ(*tiny->as_real(), 0.0);
    auto big = parse("400000000000000000000000000000000000000.0").value;
    ASSERT_TRUE(big && big->as_real());
    EXPECT_DOUBLE_EQ(*big->as_real(), 4e38);
}

TEST(RawParser, Strings) {
    struct Case {
        std::string text;
        std::optional<RawString> string;
        size_t max_depth = 128;
    };
    // Octal escapes take at most three digits (\0053 is byte 5, then 3) and keep the low byte
    // (\777 is 511, stored as 0xFF). Unknown escapes drop the backslash; bare CR, LF and CR LF
    // become LF, while a backslash before them removes the break. Nested parentheses count against
    // max_depth, so (a(b)) fails at 1 while (ab) passes. Hex strings skip NUL, tab, LF, FF, CR and
    // space.
    const Case cases[] = {
        {"(a(b)c)", literal("a(b)c")},
        {"(\\101)", literal("A")},
        {"(\\0053)", literal(std::string("\x05") + "3")},
        {"(\\777)", literal("\xFF")},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", literal("\n\r\t\b\f()\\q")},
        {"(a\r\nb\rc\nd)", literal("a\nb\nc\nd")},
        {"(a\\\r\nb\\\rc\\\nd)", literal("abcd")},
        {"(a\\", std::nullopt},
        {"(abc", std::nullopt},
        {"(a(b))", std::nullopt, 1},
        {"(ab)", literal("ab"), 1},
        {"<41 42 4>", hex("AB@", 5)},
        {"<4G>", hex("@", 2, false)},
        {"<>", hex("", 0)},
        {std::string("<\0\t\n\x0c\r 6 1>", 11), hex("a", 2)},
        {"<41", std::nullopt},
    };
    for (const auto& c : cases) {
        auto [value, position] = parse(c.text, c.max_depth);
        if (!c.string) {
            EXPECT_FALSE(value) << c.text;
            continue;
        }
        ASSERT_TRUE(value && value->as_string()) << c.text;
        EXPECT_EQ(*value->as_string(), *c.string) << c.text;
        // A string that parses is read whole, so position lands exactly at the end of the text.
        EXPECT_EQ(position, c.text.size()) << c.text;
    }
}

TEST(RawParser, ContainersKeepOrderAndDuplicates) {
    // Duplicate keys stay as separate entries in input order, and parsing stops right after the
    // closing >> at byte 52, leaving trailing unread.
    auto [value, position] = parse("<< /A 1 /A 2 /B [ (x) <01> /N 3 0 R [] ] /C << >> >>trailing");
    ASSERT_TRUE(value && value->as_dictionary());
    EXPECT_EQ(position, 52u);
    const auto& entries = *value->as_dictionary();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "A");
    EXPECT_EQ(entries[1].key, "A");
    // dictionary_value answers with the last entry of a repeated key, here the one holding 2. A
    // missing key or a non-dictionary gives nullptr.
    EXPECT_EQ(value->dictionary_value("A"), &entries[1].value);
    EXPECT_EQ(*value->dictionary_value("A"), RawValue::integer(2));
    EXPECT_EQ(value->dictionary_value("Z"), nullptr);
    EXPECT_EQ(RawValue::integer(1).dictionary_value("A"), nullptr);
    const auto* array = value->dictionary_value("B")->as_array();
    ASSERT_TRUE(array);
    ASSERT_EQ(array->size(), 5u);
    EXPECT_EQ((*array)[2], RawValue::name("N"));
    EXPECT_EQ((*array)[3], RawValue::reference(PdfObjectId{3, 0}));
    EXPECT_EQ(*(*array)[3].as_reference(), (PdfObjectId{3, 0}));
    EXPECT_EQ((*array)[4], RawValue::array({}));
    EXPECT_EQ(*value->dictionary_value("C"), RawValue::dictionary({}));

    const char* failing[] = {
        "<< 1 2 >>",   // key is not a name
        "<< /A 1",     // end of input
        "[1 2",        // end of input
        "[1 (x]",      // unterminated string inside
        "[1 ) 2]",     // stray delimiter that nothing consumes
        "[ } ]",
        "<< /A 1 >",   // half a closing bracket
    };
    for (const char* text : failing) EXPECT_FALSE(parse(text).value) << text;
}

TEST(RawParser, ValueBudgetAndDepth) {
    // The budget counts the array and each element: [1 2 3] takes 4 values, so 3 is one short.
    EXPECT_FALSE(parse("[1 2 3]", 128, 3).value);
    EXPECT_TRUE(parse("[1 2 3]", 128, 4).value);
    // Dictionary keys are not values.
    EXPECT_TRUE(parse("<< /A 1 /B 2 >>", 128, 3).value);
    // The dictionary plus its two values make 3, so a budget of 2 fails.
    EXPECT_FALSE(parse("<< /A 1 /B 2 >>", 128, 2).value);

    // At depth max_depth a container may be empty, but its elements would
    // stand one level deeper.
    EXPECT_TRUE(parse("[[]]", 1).value);
    EXPECT_FALSE(parse("[[1]]", 1).value);
    EXPECT_TRUE(parse("<< /A << >> >>", 1).value);
    EXPECT_FALSE(parse("<< /A << /B 1 >> >>", 1).value);
    // Asking for depth 3 when max_depth is 2 fails before anything is charged, leaving the value
    // budget untouched.
    RawParser deep{.bytes = "[]", .position = 0, .max_depth = 2, .values = StepBudget(10)};
    EXPECT_FALSE(deep.parse_value(3));
    EXPECT_EQ(deep.values.used(), 0u);

    // The native recursion cap holds whatever the caller allows.
    const size_t cap = kNativeRecursionCap;
    std::string nested = std::string(cap, '[') + std::string(cap, ']');
    EXPECT_TRUE(parse(nested, 1000000, 1000000).value);
    std::string too_deep = std::string(cap + 1, '[') + std::string(cap + 1, ']');
    EXPECT_FALSE(parse(too_deep, 1000000, 1000000).value);
    // A megabyte of unclosed openers under unlimited depth and budget still returns absent; the
    // native cap, not the caller's limits, bounds the nesting.
    std::string hostile(1 << 20, '[');
    EXPECT_FALSE(parse(hostile, SIZE_MAX, SIZE_MAX).value);
}

// A value cut at a depth limit (containers, string parentheses, the native
// cap) is absent like one cut by any other limit, and one within every limit
// is read whole.
TEST(RawParser, AValueCutAtAnyLimitIsAbsent) {
    // One level past the native cap, so this nesting fails even with depth and value limits at
    // SIZE_MAX.
    const size_t beyond = kNativeRecursionCap + 1;
    const std::string beyond_cap = std::string(beyond, '[') + std::string(beyond, ']');
    struct Case {
        std::string text;
        size_t max_depth;
        size_t max_values;
        bool has_value;
    };
    // String parentheses count like container depth: (a(b(c))) has three levels, so it reads at
    // max_depth 3 and is absent at 2.
    const Case cases[] = {
        {"[[1]]", 2, 100, true},
        {"[[1]]", 1, 100, false},
        {"<< /A << /B 1 >> >>", 1, 100, false},
        {"(a(b(c)))", 3, 100, true},
        {"(a(b(c)))", 2, 100, false},
        {beyond_cap, SIZE_MAX, SIZE_MAX, false},
        {"[1 2 3]", 128, 3, false},  // the value budget
        {"[1 2", 128, 100, false},   // the end of the input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        RawParser p{.bytes = c.text, .position = 0, .max_depth = c.max_depth, .values = StepBudget(c.max_values)};
        const std::optional<RawValue> value = p.parse_value(0);
        EXPECT_EQ(value.has_value(), c.has_value);
        if (value) {
            EXPECT_EQ(p.position, c.text.size());
        }
    }
}

TEST(RawParser, StrayDelimiterInAnArrayEndsWithoutLoopingUnderAnyBudget) {
    // With an unlimited budget, the stray ) still ends the parse as absent instead of spinning on
    // the same byte.
    auto [value, position] = parse("[1 ) 2]", 128, SIZE_MAX);
    EXPECT_FALSE(value);
    RawParser p{.bytes = "[ { ]", .position = 0, .max_depth = 10, .values = StepBudget(100)};
    EXPECT_FALSE(p.parse_value(0));
    // The parse does end, but only after the stray delimiter has spent the full 100-value budget.
    EXPECT_EQ(p.values.used(), 100u);
}

TEST(RawParser, KeywordsAndComments) {
    // obj matches only when a delimiter, white space or the end follows. obj<< matches and moves
    // position to 3, while ob (followed by j) fails and leaves position at 0, and objx fails.
    RawParser p{.bytes = "obj<<", .position = 0, .max_depth = 1, .values = StepBudget(1)};
    EXPECT_TRUE(p.consume_keyword("obj"));
    EXPECT_EQ(p.position, 3u);
    p.position = 0;
    EXPECT_FALSE(p.consume_keyword("ob"));
    EXPECT_EQ(p.position, 0u);
    EXPECT_FALSE(p.consume_keyword("objx"));
    RawParser q{.bytes = " \t% a\r\n%b\n\x00\x0c x", .position = 0, .max_depth = 1, .values = StepBudget(1)};
    // Turned into a string_view, the literal above stops at its embedded NUL, so the bytes are set
    // again with an explicit length of 14.
    q.bytes = std::string_view(" \t% a\r\n%b\n\0\x0c x", 14);
    q.skip_space_and_comments();
    // Space, tab, both comments up to their line ends, NUL and form feed are all skipped; position
    // 13 is the x.
    EXPECT_EQ(q.position, 13u);

    // A value position that holds a closing delimiter reads as an empty token,
    // so << /A >> is a dictionary whose A is that token.
    auto token_value = parse("<< /A >>").value;
    ASSERT_TRUE(token_value);
    EXPECT_EQ(*token_value->dictionary_value("A"), RawValue::other());
}

TEST(RawParser, ScanLimitMakesAnUnfinishedValueAbsent) {
    std::string text = "<< /A (0123456789) >>";
    RawParser p{.bytes = text, .position = 0, .max_depth = 10, .values = StepBudget(100)};
    // The string runs past byte 10, so the value is absent and scan_limit_reached records why.
    p.scan_limit = 10;
    EXPECT_FALSE(p.parse_value(0));
    EXPECT_TRUE(p.scan_limit_reached);

    // arm gives q a scan limit from what the budget holds, and charge takes away what q read.
    // After q reads all 21 bytes, nothing is left, so r, armed next, cannot finish the same text.
    ScanBudget budget = ScanBudget{StepBudget(text.size())};
    RawParser q{.bytes = text, .position = 0, .max_depth = 10, .values = StepBudget(100)};
    budget.arm(q);
    EXPECT_TRUE(q.parse_value(0));
    budget.charge(q, 0);
    EXPECT_EQ(budget.remaining(), 0u);
    RawParser r{.bytes = text, .position = 0, .max_depth = 10, .values = StepBudget(100)};
    budget.arm(r);
    EXPECT_FALSE(r.parse_value(0));
}

TEST(RawParser, NamesEndAtDelimitersTheEndAndTheScanLimit) {
    // A name that reaches the scan limit is absent, as any value is, even
    // when it would end there; the end of the bytes ends it quietly. An
    // escape needs its two digits inside both.
    struct Case {
        // At limit 6, /Plain ends exactly at the limit and is still absent. At limit 4, the second
        // digit of #42 sits at the limit, so the escaped name is absent too.
        std::string text;
        size_t scan_limit;
        std::optional<std::string> name;
        bool limit_reached;
    };
    const Case cases[] = {
        {"/Plain ", SIZE_MAX, "Plain", false},
        {"/Plain", SIZE_MAX, "Plain", false},
        {"/Plain/Next", SIZE_MAX, "Plain", false},
        {"/Plain ", 6, std::nullopt, true},
        {"/Plain ", 3, std::nullopt, true},
        {"/A#42c ", SIZE_MAX, "ABc", false},
        {"/A#42c ", 4, std::nullopt, true},
        {"/A#4", SIZE_MAX, "A#4", false},
        {"/A#zz ", SIZE_MAX, "A#zz", false},
        {"/ ", SIZE_MAX, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " limit " + std::to_string(c.scan_limit));
        RawParser p{.bytes = c.text, .position = 0, .max_depth = 10, .values = StepBudget(10)};
        p.scan_limit = c.scan_limit;
        const std::optional<RawValue> value = p.parse_value(0);
        EXPECT_EQ(p.scan_limit_reached, c.limit_reached);
        ASSERT_EQ(value.has_value(), c.name.has_value());
        if (c.name) {
            EXPECT_EQ(*value, RawValue::name(*c.name));
        }
    }
}

// The full value with every container nested deeper than `kept` emptied:
// what a parse with that kept_depth gives. `depth` is the container depth
// the value would open.
RawValue emptied_below(RawValue value, size_t kept, size_t depth = 1) {
    // Depth matches kept_depth: the top container is depth 1, so kept 0 empties it, and kept 1
    // turns [1 [2]] into [1 []]. Scalars pass through unchanged.
    if (auto* elements = std::get_if<std::vector<RawValue>>(&value.payload)) {
        if (depth > kept) elements->clear();
        for (RawValue& element : *elements) element = emptied_below(std::move(element), kept, depth + 1);
    } else if (auto* entries = std::get_if<std::vector<RawEntry>>(&value.payload)) {
        if (depth > kept) entries->clear();
        for (RawEntry& entry : *entries) entry.value = emptied_below(std::move(entry.value), kept, depth + 1);
    }
    return value;
}

// Limits for one narrowed comparison; fields left unset are loose enough not to cut the value.
struct NarrowedCase {
    std::string text;
    size_t max_depth = 128;
    size_t max_values = 1000;
    size_t scan_limit = SIZE_MAX;
};

// A parse narrowed by `narrow` ends where the full parse ends, spends the
// same budgets and fails alike; its value is what `expected` makes of the
// full one.
template <typename Narrow, typename Expected>
void expect_narrowed_alike(const NarrowedCase& c, Narrow narrow, Expected expected) {
    RawParser full{.bytes = c.text, .position = 0, .max_depth = c.max_depth, .values = StepBudget(c.max_values)};
    full.scan_limit = c.scan_limit;
    // Both parsers start from identical settings, so any difference in result, position, values
    // used or limit flag comes from narrow alone.
    RawParser narrowed = full;
    narrow(narrowed);
    const std::optional<RawValue> whole = full.parse_value(0);
    const std::optional<RawValue> kept = narrowed.parse_value(0);
    ASSERT_EQ(kept.has_value(), whole.has_value());
    EXPECT_EQ(narrowed.position, full.position);
    EXPECT_EQ(narrowed.values.used(), full.values.used());
    EXPECT_EQ(narrowed.scan_limit_reached, full.scan_limit_reached);
    if (whole) {
        EXPECT_EQ(*kept, expected(*whole));
    }
}

// A parse that keeps only the outer levels, or only one key of the outer
// dictionary, ends where the full parse ends, spends the same budgets, fails
// alike under every limit, and gives what it keeps exactly.
TEST(RawParser, KeptDepthStepsOverInnerValuesExactly) {
    // Gives the skipping every kind of token: a name array with an escape, nested dictionaries and
    // arrays, a string with nested and escaped parentheses, a hex string with a bad digit, an
    // escaped key, a reference, a repeated /Length holding a 20-digit integer, a comment, and
    // trailing bytes.
    const std::string stream_dictionary =
        "<< /Length 12 /Filter [/FlateDecode /A#42] /DecodeParms << /K -1 /Columns 8 /Deep [1 [2.5 (x)]] >>"
        " /S (a(b)c\\)\\101) /H <0a 1g 3> /N#41me 3 /R 4 0 R /Length 99999999999999999999 % c\n /E [] >> rest";
    // The same dictionary under depth, value and scan limits that cut it, then short inputs: a
    // stray delimiter, input ending inside an array or a string, and a top-level string.
    const NarrowedCase cases[] = {
        {stream_dictionary},
        {stream_dictionary, 3},
        {stream_dictionary, 2},
        {stream_dictionary, 128, 12},
        {stream_dictionary, 128, 11},
        {stream_dictionary, 128, 1000, 60},
        {"[1 [2 [3 (x) <41>]] /n 4.5 -7 true null 1 0 R]"},
        {"<< /A [(a(b(c)))] >>", 2},
        {"<< /A [(a(b(c)))] >>", 3},
        {"<< /A [1 ) 2] /B 3 >>"},
        {"<< /A [1 2"},
        {"<< /A << /B (open"},
        {"(top (level) string)"},
    };
    for (const NarrowedCase& c : cases) {
        const std::string trace = c.text.substr(0, 30) + " depth " + std::to_string(c.max_depth) + " values " +
                                  std::to_string(c.max_values);
        // kept 0 empties even the top container; kept 1 and kept 2 keep one and two levels.
        for (size_t kept : {size_t(0), size_t(1), size_t(2)}) {
            SCOPED_TRACE(trace + " kept " + std::to_string(kept));
            expect_narrowed_alike(
                c, [kept](RawParser& parser) { parser.kept_depth = kept; },
                [kept](const RawValue& whole) { return emptied_below(whole, kept); });
        }
        SCOPED_TRACE(trace + " kept key Length");
        expect_narrowed_alike(
            c,
            [](RawParser& parser) {
                // Only the outer dictionary's Length entries survive, both of them, since erase_if
                // keeps every matching key. Their values are emptied below depth 1 like any deeper
                // value.
                parser.kept_depth = 1;
                parser.kept_key = "Length";
            },
            [](const RawValue& whole) {
                // The other entries of the outer dictionary go as deeper values go.
                RawValue expected = emptied_below(whole, 1);
                if (auto* entries = std::get_if<std::vector<RawEntry>>(&expected.payload))
                    std::erase_if(*entries, [](const RawEntry& entry) { return entry.key != "Length"; });
                return expected;
            });
    }
}

}  // namespace
}  // namespace tessora::core::raw_parser
