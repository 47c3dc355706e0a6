// The run reads a stream ahead of its first operator: whatever it keeps
// before leaving the rest to the pass before the run, it must know what that
// pass over all the bytes knows (the verdict, the facts of the raw bytes and
// the inline images) and run the operations the reader gives one at a time.
#include "content/read_ahead.h"
#include "content/summary_recorder.h"
#include "content/syntax_prepass.h"
#include "content_pdf.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {
namespace {

std::string operand_text(const pdf::Object& value) {
    if (value.is_dictionary()) {
        std::string out = "<<";
        for (size_t i = 0; i < value.dictionary->size(); ++i)
            out += " /" + std::string(value.dictionary->key(i)) + " " + operand_text(value.dictionary->value(i));
        return out + " >>";
    }
    if (value.is_array()) {
        std::string out = "[";
        for (const pdf::Object& item : *value.array) out += " " + operand_text(item);
        return out + " ]";
    }
    return test_content::object_text(value);
}

std::string operation_text(const ReadOperation& operation) {
    std::string out(operation.name);
    out += operation.beyond ? "!" : "";
    for (const pdf::Object& operand : operation.operands) out += " " + operand_text(operand);
    return out;
}

// The operations a stream read ahead runs, in order.
std::vector<std::string> operations_run(ReadAhead& ahead) {
    std::vector<std::string> ran;
    ReadAhead::Place place = ahead.start();
    ReadOperation operation;
    while (ahead.next(place, operation)) ran.push_back(operation_text(operation));
    return ran;
}

// The operations of a stream the reader reads one at a time, inline images
// passed at their BI.
std::vector<std::string> read_one_at_a_time(std::string_view bytes, std::span<const InlineImageSpan> images,
                                            const ValueThresholds& thresholds) {
    std::vector<std::string> operations;
    ContentLexer lexer(bytes);
    OperandReader reader(lexer, thresholds);
    OperatorToken op;
    size_t next_image = 0;
    while (reader.read_operation(op)) {
        operations.push_back(operation_text({op.name, reader.operands(), reader.operands_beyond()}));
        reader.operator_done();
        while (next_image < images.size() && images[next_image].start < op.start) ++next_image;
        if (next_image < images.size() && images[next_image].start == op.start) lexer.seek(images[next_image++].end);
    }
    return operations;
}

void expect_the_pass(const std::string& bytes, const ValueThresholds& thresholds) {
    const InlineImageTokenization images = tokenize_inline_images(bytes);
    const ContentSyntaxCheck check = check_content_syntax(bytes, thresholds, images.spans);
    const std::vector<std::string> expected =
        check.decodable ? read_one_at_a_time(bytes, images.spans, thresholds) : std::vector<std::string>{};
    // One storage, handed from each reading to the next.
    ReadAheadStorage storage;
    for (const size_t kept : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(8), ReadAhead::kKeptSize}) {
        ReadAhead ahead(bytes, thresholds, storage, kept);
        EXPECT_EQ(ahead.balanced(), check.balanced) << bytes << " keeping " << kept;
        EXPECT_EQ(ahead.decodable(), check.decodable) << bytes << " keeping " << kept;
        if (check.balanced) {
            EXPECT_EQ(ahead.facts(), check.facts) << bytes << " keeping " << kept;
        }
        EXPECT_EQ(ahead.images(), images.images) << bytes << " keeping " << kept;
        if (!check.decodable) continue;
        const std::vector<std::string> ran = operations_run(ahead);
        EXPECT_EQ(ran, expected) << bytes << " keeping " << kept;
    }
}

TEST(ReadAhead, KnowsWhatThePassOverAllTheBytesKnows) {
    const std::string long_literal = "(" + std::string(40000, 'x') + ")";
    const std::string long_name = "/" + std::string(130, 'n');
    const std::vector<std::string> cases = {
        // Readable: text, TJ's arrays, strings that need decoding, containers.
        "q 1 0 0 1 72 720 cm 0 g BT /F1 12 Tf (Hello) Tj ET Q",
        "[(W)80(ord)-250<0041 0042>] TJ [(a\\)b) 1.5 (c\\nd)] TJ [] TJ",
        "/P << /MCID 0 /A [1 2] /B << /C (x) >> >> BDC (y) Tj EMC",
        "[1 [2 3] 4] 0 d [/A 1e-39 (z)] 0 d [5 6] 0 d",
        "<41 42> Tj <4> Tj /A#42 gs (\\101) Tj",
        "true false null 12345678901234567890 -0.0000001 1 2 3",
        "% comment ( [ <<\n q Q % another",
        // Facts on both sides of any bound, in the order they come: each
        // list keeps its first value and the first unlike it.
        "1e-39 w 1e-39 w 2e-39 w 1e40 w " + long_name + " gs 3e-39 w 2e40 w /" + std::string(131, 'm') + " gs",
        "[(a) 1e-39] TJ " + long_literal + " Tj [(b) 1e40 " + long_literal + "] TJ <A0B> Tj <A0 G1> Tj",
        std::string("<41 42") + '\0' + "43> Tj 1e-40 w",
        // A digit pair split by white space or NUL, which counts.
        "<4 1> Tj <4\n\n1 2\t3> Tj",
        std::string("<4\0" "1> Tj", 8),
        // Facts inside dictionaries and arrays the object reader reads: plain
        // digits beyond the range, long names and strings, odd hexadecimal
        // strings; and a flat array that the object reader reads after all.
        "/P << /A " + long_name + " /B 1" + std::string(40, '0') + " /C <A0B> /D " + long_literal + " >> BDC EMC",
        "[" + long_name + " 2" + std::string(39, '0') + " [1] 3" + std::string(39, '0') + "] 0 d",
        // A flat array that the object reader reads after all: its first
        // facts met twice, its later ones once.
        "[1e-39 2e-39 [1e40] 3e-39] 0 d 4e-39 w",
        // Inline images, and one whose header never reaches ID, which ends
        // the search for images.
        "q BI /CS /DeviceRGB /F /LZW /I true ID x EI Q BI /F [/AHx /LZW] ID ( [ << EI 0 g",
        "BI ID a EI q Q BI /W 1 ID b EI Q BI /W 2",
        "q BI /W 1 Q BI ID x EI Q",
        "[BI ID x EI] TJ BI ID y EI",
        // Each BI met after the search for images ended is kept as a word.
        "BI /W 1 Q BI /W 2 q BI 0 g",
        // Operators longer than three bytes, which the lexer reads, among
        // the operations kept.
        "q 1 2 Xlong (a) Xlonger 0 g Q",
        // Bytes the running lexer refuses, before and after any bound, and
        // bytes that never close.
        "q 1 0 0 1 0 0 cm Q { } q",
        "q Q q Q q Q q Q ) 1e-39 w",
        "0 g 1 g 2 g 3 g <41G2> Tj",
        "0 g 1 g 2 g /P << /K R >> BDC 1e-39 w",
        "0 g 1 g 2 g /P << /K BI ID x EI >> BDC",
        "0 g 1 g 2 g [(a) Tj] TJ",
        "0 g 1 g 2 g (unclosed 1e-39",
        "0 g 1 g 2 g [ 1e-39 w",
        "0 g 1 g 2 g [(a) 1 (b) -2.5",
        "0 g 1 g 2 g [(a)1(b",
        "0 g 1 g 2 g ] 1e-39 w",
        "0 g 1 g 2 g << /A 1",
        "0 g 1 g 2 g 1e-39 w <4142",
        std::string(300, '[') + std::string(300, ']') + " TJ",
        std::string(256, '[') + std::string(256, ']') + " TJ",
        std::string(257, '[') + std::string(257, ']') + " TJ",
        "",
    };
    for (const std::string& bytes : cases) expect_the_pass(bytes, SummaryRecorder::thresholds());
    // The lexer and the reader file the facts against the thresholds they
    // are given, not against the PDF/A limits.
    ValueThresholds narrow;
    narrow.max_word_real = 1e20;
    narrow.min_word_real = 1e-9;
    narrow.max_name = 3;
    narrow.max_string = 4;
    expect_the_pass("1e20 1.5e20 -300000000000000000000 4e20 1e-9 0.0000000005 999999999 .00000001 "
                    "/abc /ab#43d (abcd) (abcdef) [(abcde) /abcd] TJ << /abcde 1e21 >> BDC w",
                    narrow);
    // Long reals are read while their end is found, and filed all the same.
    expect_the_pass(".00000000000005 1 -0.0000000001234 w [(a) .00000000000007 (b) 0.000000001234] TJ "
                    ".0000000123456 -.0000000012345678 g",
                    narrow);
}

// Bytes joined from parts, one line feed between two, file the facts of each
// token in the part it starts in, whatever the read-ahead keeps and whether
// or not the running lexer reads them to their end: parts that no token
// spans have the facts they have alone.
TEST(ReadAhead, FilesTheFactsOfJoinedPartsByThePartEachTokenStartsIn) {
    const std::string long_literal = "(" + std::string(40000, 'x') + ")";
    const std::string long_name = "/" + std::string(130, 'n');
    const std::vector<std::vector<std::string>> cases = {
        {"1e-39 w " + long_name + " gs", "<A0B> Tj 1e40 w", "", long_literal + " Tj [(a) 2e-39 " + long_literal + "] TJ"},
        {"/P << /A " + long_name + " /B 1" + std::string(40, '0') + " >>", "BDC 3e-39 w EMC", "<A0 G1> Tj"},
        {"BI /CS /G ID 1e-39 EI 4e-39", "w BI ID y EI", std::string("<41") + '\0' + "42> Tj 5e-39 w"},
        // The running lexer refuses the last part.
        {"0 g 1 g 2 g 1e-39 w", long_name + " gs 2e-39 w", "q { } Q 1e40 w"},
    };
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    for (const std::vector<std::string>& parts : cases) {
        std::string joined;
        std::vector<size_t> starts;
        std::map<size_t, SyntaxLimitFacts> expected;
        std::vector<size_t> image_starts;
        for (const std::string& part : parts) {
            if (!starts.empty()) joined += '\n';
            starts.push_back(joined.size());
            const InlineImageTokenization images = tokenize_inline_images(part);
            for (const InlineImageSpan& span : images.spans) image_starts.push_back(starts.back() + span.start);
            const SyntaxLimitFacts facts = check_content_syntax(part, thresholds, images.spans).facts;
            if (facts != SyntaxLimitFacts{}) expected.emplace(starts.size() - 1, facts);
            joined += part;
        }
        ReadAheadStorage storage;
        for (const size_t kept : {size_t(0), size_t(1), size_t(3), ReadAhead::kKeptSize}) {
            ReadAhead ahead(joined, thresholds, storage, kept, starts);
            ASSERT_TRUE(ahead.balanced()) << joined;
            EXPECT_EQ(ahead.part_facts(), expected) << joined << " keeping " << kept;
            EXPECT_EQ(ahead.facts(), SyntaxLimitFacts{}) << joined << " keeping " << kept;
            EXPECT_EQ(ahead.image_starts(), image_starts) << joined << " keeping " << kept;
        }
    }
    // A string that one part opens and the next closes is the first part's.
    ReadAheadStorage storage;
    const std::string joined = "(" + std::string(40000, 'x') + "\ny) Tj 1e-39 w";
    const std::vector<size_t> starts = {0, 40002};
    ReadAhead ahead(joined, thresholds, storage, ReadAhead::kKeptSize, starts);
    ASSERT_EQ(ahead.part_facts().size(), 2u);
    EXPECT_EQ(ahead.part_facts().at(0).longest_literal, 40002u);
    EXPECT_EQ(ahead.part_facts().at(1), check_content_syntax("y 1e-39 w", thresholds).facts);
}

// Operations kept ahead stay whole until they run: their operands, strings
// decoded and arrays among them, each operation's own.
TEST(ReadAhead, KeepsEveryOperationWhole) {
    const std::string bytes = "[(a) 1 (b)] TJ [(c\\)) 2 <4344>] TJ (e\\nf) Tj /G#48 gs [[1] 2] 0 d << /K (v) >> BDC "
                              "5 [(g) 6] 7 Xy 8 [9 [10]] [11] 12 Xz";
    ReadAheadStorage storage;
    ReadAhead ahead(bytes, SummaryRecorder::thresholds(), storage);
    ASSERT_TRUE(ahead.decodable());
    const std::vector<std::string> ran = operations_run(ahead);
    const std::vector<std::string> expected = {
        "TJ [ (a) 1 (b) ]", "TJ [ (c)) 2 (CD) ]", "Tj (e\nf)", "gs /GH", "d! [ [ 1 ] 2 ] 0", "BDC! << /K (v) >>",
        "Xy 5 [ (g) 6 ] 7", "Xz! 8 [ 9 [ 10 ] ] [ 11 ] 12",
    };
    EXPECT_EQ(ran, expected);
}

// Strings with escapes are decoded where the kept bytes stay: thousands of
// them, kept ahead together, and one longer than that room, each read back
// whole after the others were decoded.
TEST(ReadAhead, DecodesEscapedStringsWithoutLosingAny) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(i);
        bytes += "(\\(" + number + "\\)\\101\r\n) Tj ";
        expected.push_back("Tj ((" + number + ")A\n)");
    }
    const std::string long_text(70000, 'x');
    bytes += "(\\n" + long_text + "\\t) Tj (\\(last) Tj";
    // Longer than the thresholds' strings: its operation is beyond them.
    expected.push_back("Tj! (\n" + long_text + "\t)");
    expected.push_back("Tj ((last)");
    ReadAheadStorage storage;
    ReadAhead ahead(bytes, SummaryRecorder::thresholds(), storage);
    ASSERT_TRUE(ahead.decodable());
    const std::vector<std::string> ran = operations_run(ahead);
    EXPECT_EQ(ran, expected);
}

// Hexadecimal strings are decoded in the pass that finds their >, sixteen
// bytes at a time: every length, with white space, NUL or another byte at
// places in and across a block, at several distances from the end of the
// bytes, alone and in TJ's array, must read as the object reader decodes it,
// with what follows it read after its >, and be judged and filed as the pass
// over all the bytes judges and files it.
TEST(ReadAhead, DecodesHexadecimalStringsAsTheObjectReaderDoes) {
    const std::string digits = "0123456789abcdefABCDEF";
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    for (size_t length = 0; length <= 40; ++length) {
        std::string hex;
        for (size_t i = 0; i < length; ++i) hex += digits[(i * 7 + length) % digits.size()];
        std::vector<std::string> variants = {hex};
        for (const char special : {' ', '\n', '\0', 'G', '<'})
            for (size_t at = 0; at <= length; at += 3) variants.push_back(hex.substr(0, at) + special + hex.substr(at));
        for (const std::string& raw : variants) {
            std::string scratch;
            const std::optional<std::string_view> decoded = pdf::lex::decode_hex_string(raw, scratch);
            for (const std::string tail : {"", " 0 g 1 g 2 g 3 g 4 g"}) {
                const std::string bytes = "[<" + raw + ">] TJ <" + raw + "> Tj" + tail;
                expect_the_pass(bytes, thresholds);
                if (!decoded) continue;
                const std::string text = "(" + std::string(*decoded) + ")";
                std::vector<std::string> expected = {"TJ [ " + text + " ]", "Tj " + text};
                if (!tail.empty())
                    for (const char* gray : {"0", "1", "2", "3", "4"}) expected.push_back(std::string("g ") + gray);
                ReadAheadStorage storage;
                ReadAhead ahead(bytes, thresholds, storage);
                ASSERT_TRUE(ahead.decodable()) << bytes;
                EXPECT_EQ(operations_run(ahead), expected) << bytes;
            }
        }
    }
}

// Hexadecimal strings are decoded where the kept bytes stay, as room there
// allows: thousands of them, kept ahead together, and one longer than that
// room, each read back whole after the others were decoded.
TEST(ReadAhead, DecodesHexadecimalStringsWithoutLosingAny) {
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string hex = std::to_string(size_t(1000003) * size_t(i)) + std::string(size_t(i % 40), 'A');
        bytes += "<" + hex + "> Tj ";
        std::string scratch;
        expected.push_back("Tj (" + std::string(*pdf::lex::decode_hex_string(hex, scratch)) + ")");
    }
    const std::string long_hex(140000, 'b');
    bytes += "<" + long_hex + "> Tj <41> Tj";
    // Longer than the thresholds' strings: its operation is beyond them.
    expected.push_back("Tj! (" + std::string(70000, '\xbb') + ")");
    expected.push_back("Tj (A)");
    ReadAheadStorage storage;
    ReadAhead ahead(bytes, SummaryRecorder::thresholds(), storage);
    ASSERT_TRUE(ahead.decodable());
    EXPECT_EQ(operations_run(ahead), expected);
}

// The bytes of `text` in storage of exactly their size, so that a read past
// their end is a read out of bounds the sanitizer sees.
class ExactBytes {
public:
    explicit ExactBytes(std::string_view text) : bytes_(new char[text.size()]), size_(text.size()) {
        std::copy(text.begin(), text.end(), bytes_.get());
    }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

// What the run of `raw` as a shown hexadecimal string must give: the object
// reader's decoding, then the operations of `tail`, or no run at all where
// the object reader refuses the string.
void expect_hex_string_read(const std::string& raw, std::string_view tail, const std::vector<std::string>& tail_operations,
                            const ValueThresholds& thresholds) {
    const std::string text = "<" + raw + ">Tj" + std::string(tail);
    const ExactBytes bytes(text);
    std::string scratch;
    const std::optional<std::string_view> decoded = pdf::lex::decode_hex_string(raw, scratch);
    const ContentSyntaxCheck check = check_content_syntax(bytes.view(), thresholds);
    ReadAheadStorage storage;
    ReadAhead ahead(bytes.view(), thresholds, storage);
    ASSERT_EQ(ahead.decodable(), decoded.has_value()) << text;
    ASSERT_EQ(check.decodable, decoded.has_value()) << text;
    if (check.balanced) {
        EXPECT_EQ(ahead.facts(), check.facts) << text;
    }
    if (!decoded) return;
    std::vector<std::string> expected = {"Tj (" + std::string(*decoded) + ")"};
    expected.insert(expected.end(), tail_operations.begin(), tail_operations.end());
    EXPECT_EQ(operations_run(ahead), expected) << text;
}

// The digits a block reads sixteen at a time hold any byte at any lane of
// either of two blocks: digits of every kind, white space and NUL, which the
// string passes over, and bytes it refuses, among them those next to the
// ranges of digits ('/', ':', '@', 'G', '`', 'g') and those with the high bit.
TEST(ReadAhead, DecodesHexadecimalStringsWithAnyByteAtAnyLane) {
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    const std::string digits = "0123456789abcdefABCDEF";
    for (const size_t length : {size_t(16), size_t(31), size_t(32), size_t(33)}) {
        std::string hex;
        for (size_t i = 0; i < length; ++i) hex += digits[(i * 5 + 3) % digits.size()];
        for (size_t lane = 0; lane < length; ++lane) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                // A > would end the string, a < open another: the stream's
                // other tests read those.
                if (byte == '>' || byte == '<') continue;
                std::string raw = hex;
                raw[lane] = char(byte);
                expect_hex_string_read(raw, " 0 g 1 g 2 g 3 g", {"g 0", "g 1", "g 2", "g 3"}, thresholds);
            }
        }
    }
}

// Strings of every length up to three blocks, all digits, closing at every
// distance from the end of the bytes that a block of sixteen could cross,
// and ending the bytes with no operator after them; in bytes of exactly their
// size, so that no block reads past them.
TEST(ReadAhead, DecodesHexadecimalStringsUpToTheEndOfTheBytes) {
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    const std::string digits = "fedcba9876543210FEDCBA";
    for (size_t length = 0; length <= 49; ++length) {
        std::string hex;
        for (size_t i = 0; i < length; ++i) hex += digits[(i * 3 + length) % digits.size()];
        for (size_t spaces = 0; spaces <= 18; ++spaces) expect_hex_string_read(hex, std::string(spaces, ' '), {}, thresholds);
        for (const char* end : {"", " "}) {
            const ExactBytes bytes("<" + hex + ">" + end);
            ReadAheadStorage storage;
            ReadAhead ahead(bytes.view(), thresholds, storage);
            ASSERT_TRUE(ahead.decodable()) << hex;
            EXPECT_TRUE(operations_run(ahead).empty()) << hex;
        }
    }
}

// The storage of operands grows while an operation is read: operations of
// every length up to a few hundred operands, with a flat array whose items
// cross where the storage grows after operands read before it, kept ahead
// together or read one at a time, in storage handed from each reading to the
// next, each read back whole.
TEST(ReadAhead, KeepsOperandsWholeWhereTheirStorageGrows) {
    std::string bytes;
    std::vector<std::string> expected;
    for (const int count : {0, 1, 15, 16, 17, 31, 33, 63, 64, 65, 127, 129, 300}) {
        std::string before, items, after;
        for (int i = 0; i < count; ++i) {
            before += " " + std::to_string(i) + (i % 3 == 0 ? ".5" : "");
            items += std::string(items.empty() ? "" : " ") + (i % 2 ? std::to_string(-i) : "(s" + std::to_string(i) + ")");
            after += " /N" + std::to_string(i);
        }
        bytes += before + " [" + items + "]" + after + " Xa\n" + before + " Xb\n";
        expected.push_back("Xa" + before + " [ " + items + (items.empty() ? "]" : " ]") + after);
        expected.push_back("Xb" + before);
    }
    // The reading holds the thresholds while the rest runs.
    const ValueThresholds thresholds = SummaryRecorder::thresholds();
    ReadAheadStorage storage;
    for (const size_t kept : {size_t(0), size_t(40), size_t(700), ReadAhead::kKeptSize}) {
        ReadAhead ahead(bytes, thresholds, storage, kept);
        ASSERT_TRUE(ahead.decodable());
        EXPECT_EQ(operations_run(ahead), expected) << "keeping " << kept;
    }
    expect_the_pass(bytes, thresholds);
}

// The reading loops read plain numbers, names and strings themselves and
// leave every other token to the lexer: each spelling, after and before
// each other, with or without white space or a comment between, as an
// operand and as an item of TJ's array, must read as the object reader reads
// it, be measured as it is, and be filed as the pass over all the bytes
// files it.
TEST(ReadAhead, ReadsEveryOperandAsTheObjectReaderDoes) {
    const std::vector<std::string> spellings = {
        "0", "7", "-3", "+4", "12", "-333", "101", "1234567", "12345678", "123456789012345678",
        "12345678901234567890", "1.5", "-.5", "5.", ".25", "-0.0", "2.5", "-2.6", "3.1415926", "153.59166",
        "-12345.678", "0.000000001234", "(a)", "()", "(abc)", "(abcd)", "(a(b)c)", "(a\\)b)", "(a\rb)", "<41>",
        "<4 1>", "<>", "<414243>", "/N", "/", "/A#42", "/abcd", "true", "null",
    };
    ValueThresholds narrow;
    narrow.min_integer = -100;
    narrow.max_integer = 100;
    narrow.max_real = 2.5f;
    narrow.max_string = 3;
    narrow.max_name = 3;
    // Reals to the last bit.
    auto item_text = [](const pdf::Object& value) {
        if (!value.is_real()) return test_content::object_text(value);
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", double(value.real));
        return std::string(text);
    };
    for (const std::string& first : spellings) {
        for (const std::string& second : spellings) {
            for (const std::string between : {" ", "", "\n%c ] [\n"}) {
                const std::string items = first + between + second;
                pdf::ObjectArena arena;
                const std::string array = "[" + items + "]";
                pdf::ObjectParser parser(arena, array);
                parser.set_references_allowed(false);
                pdf::lex::Lexer lexer(array, 0);
                auto parsed = parser.parse_value(lexer);
                // Spellings that run together into a word no reader reads.
                if (!parsed || lexer.position() != array.size()) continue;
                std::string texts;
                bool beyond = false;
                for (const pdf::Object& item : *parsed->array) {
                    texts += " " + item_text(item);
                    beyond |= may_lie_beyond(item, narrow);
                }
                const std::string bytes = items + " Xo [" + items + "] TJ [" + items + " ] TJ";
                ReadAheadStorage storage;
                ReadAhead ahead(bytes, narrow, storage);
                ASSERT_TRUE(ahead.decodable()) << bytes;
                std::vector<std::string> ran;
                ReadAhead::Place place = ahead.start();
                ReadOperation operation;
                while (ahead.next(place, operation)) {
                    std::string text = std::string(operation.name) + (operation.beyond ? "!" : "");
                    for (const pdf::Object& operand : operation.operands) {
                        if (!operand.is_array()) text += " " + item_text(operand);
                        else
                            for (const pdf::Object& item : *operand.array) text += " " + item_text(item);
                    }
                    ran.push_back(text);
                }
                const std::string mark = beyond ? "!" : "";
                const std::vector<std::string> expected = {"Xo" + mark + texts, "TJ" + mark + texts,
                                                           "TJ" + mark + texts};
                EXPECT_EQ(ran, expected) << bytes;
                expect_the_pass(bytes, narrow);
            }
        }
    }
}

// Each item of a flat array is measured against the thresholds by its kind:
// an operation is beyond when one item is, whichever kind it is and wherever
// it stands among items within them, and not when every item lies at a
// bound.
TEST(ReadAhead, MeasuresEveryItemOfAFlatArray) {
    ValueThresholds narrow;
    narrow.min_integer = -100;
    narrow.max_integer = 100;
    narrow.max_real = 2.5f;
    narrow.max_string = 3;
    const std::string bytes = "[(abc) -100 100 2.5 -2.5 <414243> (a\\)c)] TJ [(a) 101] TJ [-101 (a)] TJ "
                              "[(a) 2.6 (b)] TJ [-2.6] TJ [(abcd)] TJ [(ab\\nde) 1] TJ [<41424344>] TJ "
                              "[(a) /Name] TJ [(a) true] TJ [(a) [1]] TJ";
    for (const size_t kept : {size_t(0), ReadAhead::kKeptSize}) {
        ReadAheadStorage storage;
        ReadAhead ahead(bytes, narrow, storage, kept);
        ASSERT_TRUE(ahead.decodable());
        const std::vector<std::string> ran = operations_run(ahead);
        const std::vector<std::string> expected = {
            "TJ [ (abc) -100 100 2.5 -2.5 (ABC) (a)c) ]",
            "TJ! [ (a) 101 ]",
            "TJ! [ -101 (a) ]",
            "TJ! [ (a) 2.6 (b) ]",
            "TJ! [ -2.6 ]",
            "TJ! [ (abcd) ]",
            "TJ! [ (ab\nde) 1 ]",
            "TJ! [ (ABCD) ]",
            "TJ [ (a) /Name ]",
            "TJ [ (a) true ]",
            "TJ! [ (a) [ 1 ] ]",
        };
        EXPECT_EQ(ran, expected) << "keeping " << kept;
    }
}

}  // namespace
}  // namespace tessora::content
