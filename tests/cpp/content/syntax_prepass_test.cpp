// The byte-level content scans: tokens, inline images, balance and the raw
// value limits.
#include "content/content_lexer.h"
#include "content/summary_recorder.h"
#include "content/syntax_prepass.h"
#include "content/syntax_records.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tessora::content {
namespace {

// Renders each token from next_content_token as a short tag, so that a whole token sequence
// compares as one string. Names and words appear by their bytes field, so a name shows in decoded
// form: /A#20B becomes "N:A B".
std::string describe_tokens(std::string_view bytes) {
    std::string out;
    size_t p = 0;
    // Scanning resumes at each token's end offset. The loop stops once no token comes back, which
    // the cases show happens at the end of input and after a trailing comment.
    while (auto token = next_content_token(bytes, p)) {
        // The separator goes only between tokens, so input without tokens yields an empty string.
        if (!out.empty()) out += " ";
        switch (token->kind) {
            case ContentTokenKind::Name: out += "N:" + token->bytes; break;
            case ContentTokenKind::Word: out += "W:" + token->bytes; break;
            case ContentTokenKind::ArrayStart: out += "["; break;
            case ContentTokenKind::ArrayEnd: out += "]"; break;
            // Other tokens are shown by their start..end span in the input. For example,
            // "(unclosed" comes back as one Other token that runs to the end of the input.
            case ContentTokenKind::Other: out += "O:" + std::string(bytes.substr(token->start, token->end - token->start)); break;
        }
        p = token->end;
    }
    return out;
}

// A malformed real such as 1.2.3 stays one Word. A literal string with nested and escaped
// parentheses is one Other. A stray ) > { } each stands alone. << is one token, but >> comes back
// as two single > tokens. Comments end at \r or \n. Malformed name escapes (#G1, a trailing #4)
// stay as written.
TEST(ContentTokens, SplitsContentAsWritten) {
    struct Case {
        std::string bytes;
        std::string tokens;
    };
    const std::vector<Case> cases = {
        {"1e-39 +.5 1.2.3 Tj", "W:1e-39 W:+.5 W:1.2.3 W:Tj"},
        {"/F1 12 Tf", "N:F1 W:12 W:Tf"},
        {"(a (b) \\) c) Tj", "O:(a (b) \\) c) W:Tj"},
        {"(unclosed", "O:(unclosed"},
        {") > { }", "O:) O:> O:{ O:}"},
        {"<< /A 1 >>", "O:<< N:A W:1 O:> O:>"},
        {"<A0B> <unterminated", "O:<A0B> O:<unterminated"},
        {"[1 2]TJ", "[ W:1 W:2 ] W:TJ"},
        {"% comment\rq % another\nQ %end", "W:q W:Q"},
        {"/A#20B /#+F /bad#G1 /end#4", "N:A B N:\x0F N:bad#G1 N:end#4"},
        {"\xFF\xFE op", "W:\xFF\xFE W:op"},
    };
    // The input is streamed into the failure message so that a failing case identifies itself.
    for (const Case& c : cases) EXPECT_EQ(describe_tokens(c.bytes), c.tokens) << c.bytes;
}

TEST(InlineImages, AreFoundAndExamined) {
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::string> spans;  // the bytes each image covers
        std::vector<InlineImage> images;
    };
    // Each expected record starts from a default InlineImage and sets only the flags its case
    // produces. LZW sets both lzw_filter and the forbidden flag, while JPXDecode, even nested in
    // [[...]], sets only the forbidden flag.
    InlineImage lzw_and_forbidden;
    lzw_and_forbidden.lzw_filter = true;
    lzw_and_forbidden.pdfa2_forbidden_filter = true;
    InlineImage jpx;
    jpx.pdfa2_forbidden_filter = true;
    InlineImage described;
    described.colour_space = "DeviceRGB";
    described.intent = "Bogus";
    described.interpolate = true;
    // A default record is expected for no filter, allowed filters, or /I false.
    InlineImage plain;

    // A span runs from BI through a standalone EI, or to the end of input when EI is missing. EI
    // inside a word such as "aEIb" or "EIx" does not end the image. BI without ID, BI inside an
    // array, and BI inside a string yield nothing.
    const std::vector<Case> cases = {
        {"no image", "q 1 0 0 1 0 0 cm Q", {}, {}},
        {"filter array", "q BI /F [/AHx /LZW] ID xx EI Q", {"BI /F [/AHx /LZW] ID xx EI"}, {lzw_and_forbidden}},
        {"nested filter array", "BI /Filter [[/JPXDecode]] ID x EI", {"BI /Filter [[/JPXDecode]] ID x EI"}, {jpx}},
        {"single filter", "BI /F /JPXDecode ID x EI", {"BI /F /JPXDecode ID x EI"}, {jpx}},
        {"allowed filters", "BI /F [/Fl /DCT /A85] ID x EI", {"BI /F [/Fl /DCT /A85] ID x EI"}, {plain}},
        {"keys in long form", "BI /ColorSpace /DeviceRGB /Intent /Bogus /Interpolate true ID x EI",
         {"BI /ColorSpace /DeviceRGB /Intent /Bogus /Interpolate true ID x EI"}, {described}},
        {"short keys", "BI /CS /DeviceRGB /Intent /Bogus /I true ID x EI", {"BI /CS /DeviceRGB /Intent /Bogus /I true ID x EI"},
         {described}},
        {"false interpolation", "BI /I false ID x EI", {"BI /I false ID x EI"}, {plain}},
        {"EI inside data", "BI ID aEIb EIx EI Q", {"BI ID aEIb EIx EI"}, {plain}},
        {"EI at the end", "BI ID data EI", {"BI ID data EI"}, {plain}},
        {"no EI", "q BI ID data without end", {"BI ID data without end"}, {plain}},
        {"no ID", "q BI /W 1", {}, {}},
        {"inside an array", "[BI ID x EI]", {}, {}},
        {"BI in a string", "(BI ID x EI) Tj", {}, {}},
        {"two images", "BI /F /LZW ID a EI BI ID b EI", {"BI /F /LZW ID a EI", "BI ID b EI"}, {lzw_and_forbidden, plain}},
        {"data with delimiters", "BI ID (((( EI Q", {"BI ID (((( EI"}, {plain}},
    };
    for (const Case& c : cases) {
        InlineImageTokenization found = tokenize_inline_images(c.bytes);
        std::vector<std::string> spans;
        // Spans are cut back into bytes, so a mismatch shows text rather than offsets.
        for (const InlineImageSpan& span : found.spans) spans.push_back(c.bytes.substr(span.start, span.end - span.start));
        EXPECT_EQ(spans, c.spans) << c.name;
        // Images are compared in the order found, one per span in these cases.
        EXPECT_EQ(found.images, c.images) << c.name;
    }
}

// The syntax check reads an inline image as the one word BI: its data
// neither unbalances a stream nor stops the decoder, except where the word
// BI itself would.
TEST(InlineImages, ReadAsBIInTheSyntaxCheck) {
    struct Case {
        std::string bytes;
        bool balanced;
        bool decodable;
    };
    const std::vector<Case> cases = {
        {"q BI ID ( [ << { ) > EI Q", true, true},
        {"q BI ID <A0 G1> EI Q", true, true},
        {"/P << /K BI ID x EI >> BDC", true, false},
        {"/P << /K BI ID ] EI >> BDC", true, false},
        {"q BI /W 1 ( Q", false, false},
    };
    for (const Case& c : cases) {
        const InlineImageTokenization found = tokenize_inline_images(c.bytes);
        // Passing the spans lets the check read each image as the single word BI, so delimiters in
        // the image data are skipped.
        const ContentSyntaxCheck check = check_content_syntax(c.bytes, SummaryRecorder::thresholds(), found.spans);
        EXPECT_EQ(check.balanced, c.balanced) << c.bytes;
        EXPECT_EQ(check.decodable, c.decodable) << c.bytes;
        // None of these inputs reaches a threshold, so the facts must equal a default
        // SyntaxLimitFacts.
        EXPECT_EQ(check.facts, SyntaxLimitFacts{}) << c.bytes;
    }
}

TEST(ContentBalance, RefusesWhatDoesNotClose) {
    struct Case {
        std::string bytes;
        bool balanced;
    };
    // A comment hides an opener, but "[ % open [" still leaves one [ open. Lone ) > { } pass,
    // whereas an unmatched ] or >> fails. An unterminated hex string such as "1 <" fails.
    const std::vector<Case> cases = {
        {"q 1 0 0 1 0 0 cm Q", true},
        {"[(a) 1 (b)] TJ", true},
        {"/P << /MCID 0 >> BDC EMC", true},
        {"(a (nested) \\( b) Tj", true},
        {"<414243> Tj", true},
        {"{ } > )", true},
        {"% only a comment (", true},
        {"[ % open [", false},
        {"(unclosed", false},
        {"<4142", false},
        {"1 <", false},
        {"<< /A 1", false},
        {">>", false},
        {"]", false},
        {"[[1] 2", false},
    };
    // The input is streamed into the failure message so that a failing case identifies itself.
    for (const Case& c : cases) EXPECT_EQ(content_syntax_is_balanced(c.bytes), c.balanced) << c.bytes;
}

// Whether the object reader reads every operand: every token a number,
// name, keyword or a whole string, array or dictionary.
bool object_reader_reads_operands(std::string_view bytes) {
    // The arena holds the objects the parser builds while it reads the same bytes the lexer scans.
    pdf::ObjectArena arena;
    pdf::ObjectParser parser(arena, bytes);
    // With references turned off, parse_value may not read an indirect reference among the
    // operands.
    parser.set_references_allowed(false);
    pdf::lex::Lexer lexer(bytes, 0);
    for (;;) {
        const pdf::lex::Token token = lexer.next();
        switch (token.type) {
            // End means every token so far was read, so the whole stream reads.
            case pdf::lex::TokenType::End: return true;
            case pdf::lex::TokenType::Error: return false;
            case pdf::lex::TokenType::Integer:
            case pdf::lex::TokenType::Real:
            case pdf::lex::TokenType::Name:
            // Numbers, names and keywords need nothing more; operators also arrive as keywords and
            // pass here.
            case pdf::lex::TokenType::Keyword: break;
            default:
                // For any other token, the lexer is rewound to the token's start so that
                // parse_value reads the whole value from its first byte. A value it cannot read
                // makes the stream unreadable.
                lexer.seek(token.start);
                if (!parser.parse_value(lexer)) return false;
        }
    }
}

// A stream runs only when the object reader reads all of it, and the check
// says so before anything runs.
TEST(ContentSyntaxCheck, KnowsBeforehandWhetherEveryOperandReads) {
    // The cases probe odd numbers, bad hex digits, stray bytes, NUL inside hex, and dictionaries
    // missing a value. Bracket nesting at 256, 257 and 300 levels checks that the two readers
    // agree wherever depth stops.
    const std::vector<std::string> cases = {
        "q 1 0 0 1 0 0 cm Q",
        "[(a) -250 <4142> (b)] TJ",
        "[(a)-250<4142>+.5(b)1.]TJ",
        "[(a) 1.2.3 (b)] TJ",
        "[(a) 12345678 (b) 123456789012345678901234567890] TJ",
        "[(a) 123456789012345678 (b) -1234567890123456.5 (c) 12345678x] TJ",
        "[(a) 1234567. 7.654321 (b) 1234567.x] TJ",
        "[(a) 1e5 (b)] TJ",
        "[(a) + (b)] TJ",
        "[(a) /N [1 (c)] << /K (d) >> (b)] TJ",
        "[<41G2> 5] TJ",
        "[<41 42> <4" + std::string(40, '1') + "G> 5] TJ",
        "[(a) <<>> (b)] TJ",
        "[(a) Tj] TJ",
        "[true false null 1 +.5] TJ",
        "/P << /MCID 0 /A [1 2] /B << /C (x) >> >> BDC EMC",
        "/P << /MCID >> BDC",
        "/P << 1 2 >> BDC",
        "/P << (k) 2 >> BDC",
        "/P << /K [ >> ] BDC",
        "/P << /K R >> BDC",
        std::string("<41 42") + '\0' + "43> Tj",
        "<41G2> Tj",
        "{ } q",
        "q ) Q",
        "q > Q",
        "1.2.3 4..5 d0 d1 BX Foo EX",
        "% comment ( [ <<\n q Q",
        "(a (nested) \\) b) Tj",
        std::string(300, '[') + std::string(300, ']') + " TJ",
        std::string(256, '[') + std::string(256, ']') + " TJ",
        std::string(257, '[') + std::string(257, ']') + " TJ",
        "[(unbalanced) TJ",
        "(a) Tj ]",
    };
    for (const std::string& bytes : cases) {
        // Default thresholds are used, since only balance and decodability are compared here.
        const ContentSyntaxCheck check = check_content_syntax(bytes, ValueThresholds{});
        EXPECT_EQ(check.balanced, content_syntax_is_balanced(bytes)) << bytes;
        // The object reader serves as the reference only for balanced bytes. An unbalanced stream
        // must never count as decodable.
        if (check.balanced) EXPECT_EQ(check.decodable, object_reader_reads_operands(bytes)) << bytes;
        else EXPECT_FALSE(check.decodable) << bytes;
    }
}

// Measured against the summary recorder's thresholds, the PDF/A limits.
TEST(ContentSyntaxLimits, ReadsTheRawBytes) {
    struct Case {
        std::string name;
        std::string bytes;
        SyntaxLimitFacts facts;
    };
    // Builds a SyntaxLimitFacts by applying a filler lambda to a default one, so each case names
    // only the fields it sets.
    auto facts = [](auto fill) {
        SyntaxLimitFacts f;
        fill(f);
        return f;
    };
    // Infinity is expected for words whose value overflows a double, such as 1e400 or 400 nines.
    const double inf = std::numeric_limits<double>::infinity();
    // "<A0\0>" shows that NUL counts as a digit: three characters make it odd, and it is also
    // invalid. Zero and values that underflow a double (1e-400) are not recorded. Reals inside a
    // string are ignored, but reals inside an array count. Duplicates are dropped and at most two
    // values are kept, so 3e-39 is left out. The 125 a plus #41#42 decode to 127 bytes, which
    // stays unflagged.
    const std::vector<Case> cases = {
        {"odd hex", "<A0B> Tj", facts([](auto& f) { f.hex_string_odd = true; })},
        {"invalid hex", "<A0 G1> Tj", facts([](auto& f) { f.hex_string_invalid = true; })},
        {"NUL counts in hex", std::string("<A0\0> Tj", 8), facts([](auto& f) { f.hex_string_invalid = true; f.hex_string_odd = true; })},
        {"dictionary is no hex", "<< /A 1 >> BDC", {}},
        {"hex in a comment", "% <A0B>\n", {}},
        {"unterminated hex", "<ABC", facts([](auto& f) { f.hex_string_odd = true; })},
        {"tiny real", "1e-39 w", facts([](auto& f) { f.word_reals_below = {1e-39}; })},
        {"tiny negative real", "-1.5E-40 w", facts([](auto& f) { f.word_reals_below = {-1.5e-40}; })},
        {"plain tiny real", "0.000000000000000000000000000000000000001 w",
         facts([](auto& f) { f.word_reals_below = {1e-39}; })},
        {"zero", "0.0 0e0 w", {}},
        {"the minimum itself", "1.175e-38 w", {}},
        {"below double range", "1e-400 w", {}},
        {"signed", "+1e-39 w", facts([](auto& f) { f.word_reals_below = {1e-39}; })},
        {"two signs", "+-1e-39 w", {}},
        {"tiny real in a string", "(1e-39) Tj", {}},
        {"tiny real in an array", "[(a) 1e-39 (b)] TJ", facts([](auto& f) { f.word_reals_below = {1e-39}; })},
        {"plain digits beyond the range in an array", "[(a) -5 1" + std::string(39, '0') + " (b)] TJ",
         facts([](auto& f) { f.word_reals_above = {1e39}; })},
        {"odd hex in an array", "[(a) -5 <A0B>] TJ", facts([](auto& f) { f.hex_string_odd = true; })},
        {"long literal in an array", "[(a) -5 (" + std::string(32768, 'x') + ")] TJ",
         facts([](auto& f) { f.longest_literal = 32768; })},
        {"first two distinct", "1e-39 1e-39 2e-39 3e-39 w", facts([](auto& f) { f.word_reals_below = {1e-39, 2e-39}; })},
        // Reals beyond the PDF/A-2/3 range are judged in double precision:
        // 3.4029e38 lies inside it although single precision overflows there.
        {"real beyond the range", "340390000000000000000000000000000000000.0 0 cm",
         facts([](auto& f) { f.word_reals_above = {3.4039e38}; })},
        {"negative real beyond the range", "-340390000000000000000000000000000000000.0 w",
         facts([](auto& f) { f.word_reals_above = {-3.4039e38}; })},
        {"real just inside the range", "340290000000000000000000000000000000000.0 w", {}},
        {"the maximum itself", "3.403e38 w", {}},
        {"exponent form beyond the range", "3.4031e38 w", facts([&](auto& f) { f.word_reals_above = {3.4031e38}; })},
        {"beyond double range", "1e400 -1e400 w", facts([&](auto& f) { f.word_reals_above = {inf, -inf}; })},
        {"plain digits beyond double range", std::string(400, '9') + " w",
         facts([&](auto& f) { f.word_reals_above = {inf}; })},
        {"plain digits below double range", "0." + std::string(400, '0') + "1 w", {}},
        {"long name", "/" + std::string(128, 'a') + " gs", facts([](auto& f) { f.name_lengths = {128}; })},
        {"name of 127", "/" + std::string(127, 'a') + " gs", {}},
        {"escapes shorten names", "/" + std::string(125, 'a') + "#41#42 gs", {}},
    };
    for (const Case& c : cases) {
        // The standalone inspector and the facts from the full check must agree for each case.
        EXPECT_EQ(inspect_content_syntax_limits(c.bytes, SummaryRecorder::thresholds()), c.facts) << c.name;
        EXPECT_EQ(check_content_syntax(c.bytes, SummaryRecorder::thresholds()).facts, c.facts) << c.name;
    }
}

// The lexer knows no limit of its own: what lies beyond is what lies beyond
// the thresholds it is given, plain words whose digits could not reach them
// passed over and all others read.
TEST(ContentSyntaxLimits, MeasuresAgainstTheThresholdsGiven) {
    // With these bounds, 1e20 and 1e-9 equal a bound and are not recorded. 1.5e20 and -3e20 fill
    // the two slots, so 4e20 is dropped. 5e-10 is below, and .00000001 is not. /ab#43d decodes to
    // four bytes against a maximum of 3. Of the literals over 4, the longest, at 6 bytes, is
    // reported.
    ValueThresholds narrow;
    narrow.max_word_real = 1e20;
    narrow.min_word_real = 1e-9;
    narrow.max_name = 3;
    narrow.max_string = 4;
    SyntaxLimitFacts expected;
    expected.word_reals_above = {1.5e20, -3e20};
    expected.word_reals_below = {5e-10};
    expected.name_lengths = {4};
    expected.longest_literal = 6;
    const std::string bytes = "1e20 1.5e20 -300000000000000000000 4e20 1e-9 0.0000000005 999999999 .00000001 "
                              "/abc /ab#43d (abcd) (abcdef) (abcde) w";
    EXPECT_EQ(inspect_content_syntax_limits(bytes, narrow), expected);
    EXPECT_EQ(check_content_syntax(bytes, narrow).facts, expected);
    // With default ValueThresholds, even 1e400 and a 300-byte name record nothing.
    EXPECT_EQ(inspect_content_syntax_limits("1e400 1e-39 /" + std::string(300, 'a') + " (abc) w", ValueThresholds{}),
              SyntaxLimitFacts{});
}

TEST(ContentSyntaxLimits, MeasuresLiteralStringsAsWritten) {
    // Returns only longest_literal, measured under the summary recorder's thresholds.
    auto longest = [](const std::string& content) {
        return inspect_content_syntax_limits(content, SummaryRecorder::thresholds()).longest_literal;
    };
    auto literal = [](size_t length) { return "(" + std::string(length, 'x') + ") Tj"; };
    // 32767 bytes record nothing and 32768 bytes are recorded, so the limit lies between them.
    EXPECT_EQ(longest(literal(32767)), 0u);
    EXPECT_EQ(longest(literal(32768)), 32768u);
    // Of two over-limit literals, the longer is kept whatever their order.
    EXPECT_EQ(longest(literal(65536) + literal(40000)), 65536u);
    // An escape counts as the two bytes written, nested parentheses as written too.
    EXPECT_EQ(longest("(" + std::string(32766, 'x') + "\\n) Tj"), 32768u);
    EXPECT_EQ(longest("(" + std::string(32766, 'x') + "()) Tj"), 32768u);
}

}  // namespace
}  // namespace tessora::content
