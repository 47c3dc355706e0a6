#include "pdf/lexer.h"
#include "pdf/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tessora::pdf {
namespace {

struct Parsed {
    Document doc;
    std::string text;
    Result<Object, ReadError> value = unexpected(malformed("not parsed"));
    size_t end = 0;
};

std::unique_ptr<Parsed> parse(std::string text) {
    auto p = std::make_unique<Parsed>();
    p->text = std::move(text);
    ObjectParser parser(p->doc, p->text);
    lex::Lexer lexer(p->text, 0);
    p->value = parser.parse_value(lexer);
    p->end = lexer.position();
    return p;
}

TEST(ObjectParser, Scalars) {
    struct Case {
        const char* text;
        Kind kind;
    };
    for (const Case& c : {Case{"null", Kind::Null}, Case{"true", Kind::Boolean}, Case{"-17", Kind::Integer},
                          Case{"+.5", Kind::Real}, Case{"/Name", Kind::Name}, Case{"(s)", Kind::String},
                          Case{"<41>", Kind::String}, Case{"3 0 R", Kind::Reference}}) {
        auto p = parse(c.text);
        ASSERT_TRUE(p->value) << c.text << ": " << p->value.error().text;
        EXPECT_EQ(p->value->kind, c.kind) << c.text;
    }
}

TEST(ObjectParser, Numbers) {
    EXPECT_EQ(parse("9223372036854775807")->value->integer, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(parse("-9223372036854775808")->value->integer, std::numeric_limits<int64_t>::min());
    // Past 64 bits an integer reads as a real.
    auto big = parse("9223372036854775808");
    ASSERT_TRUE(big->value->is_real());
    EXPECT_FLOAT_EQ(big->value->real, 9223372036854775808.0f);
    EXPECT_EQ(parse("0.1")->value->real, 0.1f);  // single precision, correctly rounded
    EXPECT_EQ(parse("4.")->value->real, 4.0f);
    EXPECT_EQ(parse("-.25")->value->real, -0.25f);
    auto huge = parse("-" + std::string(60, '9') + ".5");
    ASSERT_TRUE(huge->value->is_real());
    EXPECT_TRUE(std::isinf(huge->value->real) && huge->value->real < 0);
    EXPECT_EQ(parse("0." + std::string(60, '0') + "1")->value->real, 0.0f);
    EXPECT_FALSE(parse("-")->value);
    EXPECT_FALSE(parse("1.2.3")->value);
}

TEST(ObjectParser, NamesAndStrings) {
    EXPECT_EQ(parse("/A#20B#2f")->value->bytes(), "A B/");
    EXPECT_EQ(parse("/A#G1")->value->bytes(), "A#G1");  // not an escape: kept
    EXPECT_EQ(parse("/\xC3" "Z")->value->bytes(), "\xC3" "Z");  // invalid UTF-8 kept
    EXPECT_EQ(parse("(a(b)c\\)\\n\\101\\0537\\\r\nz)")->value->bytes(), "a(b)c)\nA+7z");
    EXPECT_EQ(parse("(x\r\ny\rz)")->value->bytes(), "x\ny\nz");
    EXPECT_EQ(parse("<48 65 6c6C 6>")->value->bytes(), "Hell`");
    EXPECT_FALSE(parse("<4G>")->value);
    EXPECT_FALSE(parse("(unterminated")->value);
}

TEST(ObjectParser, DictionariesKeepFileOrderAndLastValue) {
    auto p = parse("<< /B 1 /A [1 2 R 3] /B 2 /C << /D null >> >>");
    ASSERT_TRUE(p->value);
    const Dictionary& d = *p->value->dictionary;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.key(0), "B");
    EXPECT_EQ(d.value(0).integer, 2);
    EXPECT_EQ(d.key(1), "A");
    const Array& a = *d.value(1).array;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_TRUE(a[0].is_reference());
    EXPECT_EQ(a[0].reference, (PdfObjectId{1, 2}));
    EXPECT_EQ(a[1].integer, 3);
    EXPECT_TRUE(d.find("C")->dictionary->find("D")->is_null());
}

TEST(ObjectParser, MalformedValuesFail) {
    for (const char* text : {"<< /A >>", "<< 1 2 >>", "[1 2", "]", "<< /A 1", "foo", "1 70000 R", "{", ")"}) {
        auto p = parse(text);
        ASSERT_FALSE(p->value) << text;
        EXPECT_EQ(p->value.error().kind, ReadErrorKind::Malformed) << text;
    }
}

TEST(ObjectParser, NestingIsCapped) {
    std::string ok(kMaxObjectNesting, '[');
    ok += std::string(kMaxObjectNesting, ']');
    EXPECT_TRUE(parse(ok)->value);
    std::string deep(100000, '[');
    auto p = parse(deep);
    ASSERT_FALSE(p->value);
    EXPECT_EQ(p->value.error(), (ReadError{ReadErrorKind::NestedTooDeeply, "arrays and dictionaries nest too deeply"}));
}

TEST(ObjectParser, UnchangedBytesViewTheBuffer) {
    auto p = parse("[/Plain (plain) /Esc#41]");
    const Array& a = *p->value->array;
    const char* begin = p->text.data();
    const char* end = begin + p->text.size();
    EXPECT_TRUE(a[0].bytes().data() >= begin && a[0].bytes().data() < end);
    EXPECT_TRUE(a[1].bytes().data() >= begin && a[1].bytes().data() < end);
    EXPECT_FALSE(a[2].bytes().data() >= begin && a[2].bytes().data() < end);
}

// How a content decoder reads operands: values one at a time from any byte
// span, into an arena of its own, with operators left to the caller.
TEST(ObjectParser, ReadsOperandsFromContentBytesIntoItsOwnArena) {
    const std::string content = "0.5 1 0 R [1 (a) /N] <</MCID 3 /Sub <</X [1 [2]]>> >> BDC /P#20Q";
    ObjectArena arena;
    std::vector<std::pair<Object, size_t>> operands;  // value and the position after it
    std::vector<std::string_view> operators;
    {
        ObjectParser parser(arena, content);
        parser.set_references_allowed(false);
        lex::Lexer lexer(content, 0);
        for (;;) {
            lex::Token t = lexer.next();
            if (t.type == lex::TokenType::End) break;
            if (t.type == lex::TokenType::Keyword && t.text != "true" && t.text != "false" && t.text != "null") {
                operators.push_back(t.text);
                continue;
            }
            lexer.seek(t.start);
            auto value = parser.parse_value(lexer);
            ASSERT_TRUE(value) << value.error().text;
            operands.push_back({*value, lexer.position()});
        }
    }
    // The parser is gone; the values live on in the arena (or the content bytes).
    EXPECT_EQ(operators, (std::vector<std::string_view>{"R", "BDC"}));
    ASSERT_EQ(operands.size(), 6u);
    EXPECT_EQ(operands[0].first.real, 0.5f);
    EXPECT_EQ(operands[0].second, 3u);
    EXPECT_EQ(operands[1].first.integer, 1);
    EXPECT_EQ(operands[2].first.integer, 0);
    EXPECT_EQ(operands[2].second, 7u);
    ASSERT_TRUE(operands[3].first.is_array());
    EXPECT_EQ(operands[3].first.array->size(), 3u);
    EXPECT_EQ((*operands[3].first.array)[1].bytes(), "a");
    EXPECT_EQ(operands[3].second, content.find(']') + 1);
    ASSERT_TRUE(operands[4].first.is_dictionary());
    const Dictionary& properties = *operands[4].first.dictionary;
    EXPECT_EQ(properties.find("MCID")->integer, 3);
    const Array& x = *properties.find("Sub")->dictionary->find("X")->array;
    EXPECT_EQ((*x[1].array)[0].integer, 2);
    EXPECT_EQ(operands[4].second, content.find("BDC") - 1);
    EXPECT_EQ(operands[5].first.bytes(), "P Q");
    EXPECT_EQ(operands[5].second, content.size());
}

TEST(ObjectParser, OperandReadingKeepsTheNestingCap) {
    ObjectArena arena;
    const std::string content = std::string(kMaxObjectNesting + 1, '[') + " 0 Tw";
    ObjectParser parser(arena, content);
    parser.set_references_allowed(false);
    lex::Lexer lexer(content, 0);
    auto value = parser.parse_value(lexer);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), (ReadError{ReadErrorKind::NestedTooDeeply, "arrays and dictionaries nest too deeply"}));
}

TEST(ObjectArena, AdoptedStorageOutlivesItsArena) {
    ObjectArena kept;
    const Dictionary* kept_own = kept.make_dictionary(std::vector<DictionaryEntry>{{"Kept", Object::make_integer(1)}});
    Object array;
    const Dictionary* adopted = nullptr;
    const Dictionary* afresh = nullptr;
    {
        ObjectArena worker;
        array = worker.array({worker.name("Worker"), worker.string("bytes"), Object::make_integer(7)});
        adopted = worker.make_dictionary(std::vector<DictionaryEntry>{{"B", Object::make_integer(2)}, {"A", Object::make_integer(3)}});
        kept.adopt(std::move(worker));
        // The adopted arena starts afresh and stays usable; its new keys
        // number from the start again without disturbing the adopted ones.
        EXPECT_EQ(worker.name("again").bytes(), "again");
        afresh = worker.make_dictionary(std::vector<DictionaryEntry>{{"A", Object::make_integer(4)}});
        EXPECT_EQ(afresh->key(0), "A");
        EXPECT_EQ(afresh->find("A")->integer, 4);
    }
    ASSERT_EQ(array.array->size(), 3u);
    EXPECT_EQ((*array.array)[0].bytes(), "Worker");
    EXPECT_EQ((*array.array)[1].bytes(), "bytes");
    EXPECT_EQ((*array.array)[2].integer, 7);
    ASSERT_EQ(adopted->size(), 2u);
    EXPECT_EQ(adopted->key(0), "B");
    EXPECT_EQ(adopted->key(1), "A");
    EXPECT_EQ(adopted->find("A")->integer, 3);
    EXPECT_EQ(adopted->find("Kept"), nullptr);
    EXPECT_EQ(kept_own->find("Kept")->integer, 1);
    EXPECT_EQ(kept_own->find("A"), nullptr);
}

// A large arena goes on in blocks of a huge page each: objects of every
// size, many of them ending right at a block's end, must read back whole
// wherever they fell, in an arena adopted by another and in a moved one,
// and what it holds must count those blocks and stay near what it stores.
TEST(ObjectArena, KeepsEveryObjectAcrossHugeBlocks) {
    ObjectArena kept;
    std::vector<Object> strings;
    std::vector<Object> arrays;
    size_t stored = 0;
    {
        ObjectArena worker;
        for (size_t i = 0; stored < (size_t(12) << 20); ++i) {
            // Sizes up to past the size that takes a block of its own.
            const size_t length = 1 + (i * 7919) % 20000;
            strings.push_back(worker.string(std::string(length, char('a' + i % 26))));
            arrays.push_back(worker.array({Object::make_integer(int64_t(i)), strings.back()}));
            stored += length + 64;
        }
        EXPECT_GE(worker.held_bytes(), stored / 2);
        EXPECT_LE(worker.held_bytes(), stored + (size_t(8) << 20));
        kept.adopt(std::move(worker));
    }
    ObjectArena moved = std::move(kept);
    for (size_t i = 0; i < strings.size(); ++i) {
        const size_t length = 1 + (i * 7919) % 20000;
        ASSERT_EQ(strings[i].bytes(), std::string(length, char('a' + i % 26))) << i;
        ASSERT_EQ(arrays[i].array->size(), 2u);
        ASSERT_EQ((*arrays[i].array)[0].integer, int64_t(i));
        ASSERT_EQ((*arrays[i].array)[1].bytes().data(), strings[i].bytes().data());
    }
}

TEST(ObjectArena, NotesArraysOpeningWithDeviceN) {
    // The document-wide DeviceN check is skipped when no array opens with
    // the name: a parsed one must be noted wherever it nests, a name written
    // with escapes counts by its bytes, and adoption carries the note.
    struct Case {
        std::string_view text;
        bool noted;
    };
    for (const Case& c : std::vector<Case>{
             {"[/DeviceN [/Cyan] /DeviceCMYK 7]", true},
             {"<< /ColorSpace << /CS0 [/Device#4E [/Spot] /DeviceGray 1] >> >>", true},
             {"[[[/DeviceN]]]", true},
             {"[/Separation /DeviceN /DeviceGray 1]", false},
             {"[/DeviceNX /DeviceN]", false},
             {"<< /DeviceN [/A] >>", false},
             {"[(DeviceN)]", false},
         }) {
        ObjectArena worker;
        ObjectParser parser(worker, c.text);
        lex::Lexer lexer(c.text, 0);
        ASSERT_TRUE(parser.parse_value(lexer)) << c.text;
        EXPECT_EQ(worker.holds_devicen_arrays(), c.noted) << c.text;
        ObjectArena kept;
        kept.adopt(std::move(worker));
        EXPECT_EQ(kept.holds_devicen_arrays(), c.noted) << c.text;
        EXPECT_FALSE(worker.holds_devicen_arrays()) << c.text;
    }
}

TEST(ObjectParser, DictionaryKeysAreKeptOncePerArenaAndReadAsWritten) {
    // Thousands of distinct keys over many dictionaries, some written with
    // #xx escapes, and one key shared by all: every dictionary finds its own
    // keys by their bytes, in file order, and no other.
    auto numbered = [](std::string_view prefix, int i) { return std::string(prefix).append(std::to_string(i)); };
    ObjectArena arena;
    std::string text = "[";
    for (int i = 0; i < 3000; ++i)
        text.append("<< /Shared ").append(std::to_string(i)).append(" /").append(numbered("K", i))
            .append(" 1 /").append(numbered("E#20", i % 7)).append(" 2 >>");
    text += "]";
    ObjectParser parser(arena, text);
    lex::Lexer lexer(text, 0);
    auto value = parser.parse_value(lexer);
    ASSERT_TRUE(value) << value.error().text;
    ASSERT_EQ(value->array->size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        const Dictionary& d = *(*value->array)[i].dictionary;
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d.key(0), "Shared");
        EXPECT_EQ(d.key(1), numbered("K", i));
        EXPECT_EQ(d.key(2), numbered("E ", i % 7));
        EXPECT_EQ(d.find("Shared")->integer, i);
        EXPECT_NE(d.find(numbered("E ", i % 7)), nullptr);
        EXPECT_EQ(d.find(numbered("E#20", i % 7)), nullptr);
        EXPECT_EQ(d.find(numbered("K", i + 1)), nullptr);
    }
}

TEST(ObjectParser, RepeatedKeysAreToldApartFromKeysOfEarlierDictionaries) {
    // One parser and arena over a sequence of dictionaries: the same keys in
    // consecutive dictionaries are no repeat, a key repeated within one is,
    // also when it was first interned in that dictionary (after the table
    // grew past every earlier key).
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, int64_t>> entries;  // kept, in order
    };
    std::vector<Case> cases = {
        {"<< /A 1 /B 2 >>", {{"A", 1}, {"B", 2}}},
        {"<< /B 3 /A 4 >>", {{"B", 3}, {"A", 4}}},
        {"<< /A 5 /A 6 >>", {{"A", 6}}},
        {"<< /A 7 /B 8 /A 9 >>", {{"A", 9}, {"B", 8}}},
        {"<< /New 1 /B 2 /New 3 >>", {{"New", 3}, {"B", 2}}},
        {"<< /New 4 /B 5 >>", {{"New", 4}, {"B", 5}}},
        {"<< >>", {}},
        {"<< /A 10 >>", {{"A", 10}}},
    };
    // Then dictionaries that each bring a new key and repeat it, growing
    // the table many times over.
    cases.resize(cases.size() + 300, Case{nullptr, {}});
    std::string text;
    std::vector<size_t> starts;
    for (size_t i = 0; i < cases.size(); ++i) {
        starts.push_back(text.size());
        if (cases[i].text) {
            text += cases[i].text;
        } else {
            const std::string key = "/Key" + std::to_string(i);
            text += "<< " + key + " 1 /A 2 " + key + " 3 >>";
        }
        text += ' ';
    }
    ObjectArena arena;
    ObjectParser parser(arena, text);
    for (size_t i = 0; i < cases.size(); ++i) {
        lex::Lexer lexer(text, starts[i]);
        auto value = parser.parse_value(lexer);
        ASSERT_TRUE(value) << i;
        const Dictionary& d = *value->dictionary;
        if (!cases[i].text) {
            ASSERT_EQ(d.size(), 2u) << i;
            EXPECT_EQ(d.key(0), "Key" + std::to_string(i));
            EXPECT_EQ(d.value(0).integer, 3);
            EXPECT_EQ(d.key(1), "A");
            continue;
        }
        ASSERT_EQ(d.size(), cases[i].entries.size()) << cases[i].text;
        for (size_t k = 0; k < d.size(); ++k) {
            EXPECT_EQ(d.key(k), cases[i].entries[k].first) << cases[i].text;
            EXPECT_EQ(d.value(k).integer, cases[i].entries[k].second) << cases[i].text;
        }
    }
}

// A real judged plainly within every threshold is one single precision
// cannot have moved across one: the parser skips the read of its text.
TEST(ValueLimits, PlainlyWithinIsNeverDoubtful) {
    ValueLimits limits;
    limits.max_real_narrow = 32767;
    limits.max_real = 3.403e38;
    limits.min_nonzero_real = 1.175e-38;
    size_t plain = 0;
    for (double magnitude = 1e-39; magnitude < 1e39; magnitude *= 1.0007) {
        for (const float real : {float(magnitude), -float(magnitude)}) {
            if (!limits.plainly_within(real)) continue;
            ++plain;
            EXPECT_FALSE(limits.single_precision_may_mislead(real)) << real;
        }
    }
    EXPECT_GT(plain, 0u);
}

// The counts the parser records as it reads a value, as the raw read of its
// text judges it: only the last entry of each key counts, a real near a
// threshold is flagged for its text, and nearly every real, far inside every
// threshold, is judged without looking at its text.
TEST(ObjectParser, RecordsTheCountsOfTheValueAsWritten) {
    ValueLimits limits;
    limits.min_integer = -5;
    limits.max_integer = 5;
    limits.max_real_narrow = 10;
    limits.max_real = 100;
    limits.min_nonzero_real = 0.1;
    limits.max_string_length = 3;
    limits.max_string_length_narrow = 2;
    limits.max_name_length = 3;
    limits.max_array_length = 2;
    limits.max_dictionary_entries = 1;
    auto described = [](const ValueTally& t) {
        std::string out;
        for (auto [count, name] : {std::pair{t.integers, "integers"}, {t.reals_over_narrow, "over-narrow"},
                                   {t.reals_over, "over"}, {t.reals_below, "below"}, {t.strings_over, "strings"},
                                   {t.strings_over_narrow, "strings-narrow"}, {t.names, "names"}, {t.arrays, "arrays"},
                                   {t.dictionaries, "dictionaries"}, {uint32_t(t.hex_odd_length), "odd-hex"}})
            if (count) out += std::string(out.empty() ? "" : " ") + name + "=" + std::to_string(count);
        return out;
    };
    struct Case {
        std::string text;
        std::string counts;
        bool doubtful;   // a real single precision may misjudge
        bool as_loaded;  // a walk of the loaded value counts the same
    };
    const Case cases[] = {
        {"5.0", "", false, true},
        {"9.85", "", false, true},
        {"9.9", "", false, true},  // reads as 9.8999996, just inside 0.99 of the cap
        {"9.95", "", true, false},
        {"10.05", "over-narrow=1", true, false},
        {"50.0", "over-narrow=1", false, true},
        {"99.0", "over-narrow=1", false, true},
        {"99.1", "over-narrow=1", true, false},
        {"150.0", "over-narrow=1 over=1", false, true},
        {"0.0", "", true, false},
        {"0.05", "below=1", false, true},
        {"0.101", "", false, true},
        {"0.1009", "", true, false},
        {"-0.1005", "", true, false},
        {"99999999999999999999", "integers=1", false, false},
        {"6", "integers=1", false, true},
        {"3 0 R", "", false, true},
        {"/Long", "names=1", false, true},
        {"<< /Long 1 >>", "", false, true},
        {"<< /A 1 /B null >>", "", false, true},
        {"<< /A 1 /B 2 >>", "dictionaries=1", false, true},
        {"<< /A 6 /A 1 >>", "", false, true},
        {"<< /A 1 /A 6 >>", "integers=1", false, true},
        {"<< /A [ /Long ] /A 1 /B << /C 9 /C 1 >> >>", "dictionaries=1", false, true},
        {"[ << /A 6 /A 1 >> /Long [ 7 ] ]", "integers=1 names=1 arrays=1", false, true},
        {"[1 6 2]", "integers=1 arrays=1", false, true},
        {"[1 -6]", "integers=1", false, true},
        {"[1 0.05 150.0]", "over-narrow=1 over=1 below=1 arrays=1", false, true},
        {"[1 9.95]", "", true, false},
        {"[1 2 R 6 7 R]", "", false, true},
        {"(abcd)", "strings=1 strings-narrow=1", false, true},
        {"<616>", "odd-hex=1", false, true},
    };
    for (const Case& c : cases) {
        ObjectArena arena;
        ObjectParser parser(arena, c.text);
        parser.set_recording(&limits);
        lex::Lexer lexer(c.text, 0);
        ASSERT_TRUE(parser.parse_value(lexer)) << c.text;
        EXPECT_EQ(described(parser.recorded_tally()), c.counts) << c.text;
        EXPECT_EQ(parser.recorded_doubtful_real(), c.doubtful) << c.text;
        EXPECT_EQ(parser.recorded_as_loaded(), c.as_loaded) << c.text;
    }

    // The value's extent, how many values it holds and how deep, after a
    // value that did not parse.
    const std::string text = "[ 1 <<  %c\n [ [ (a(b(c)))] << /K [ ] >> ] 2 ";
    ObjectArena arena;
    ObjectParser parser(arena, text);
    parser.set_recording(&limits);
    lex::Lexer failing(text, 0);
    EXPECT_FALSE(parser.parse_value(failing));
    lex::Lexer lexer(text, 11);
    ASSERT_TRUE(parser.parse_value(lexer));
    const ValueFacts& facts = parser.recorded_facts();
    EXPECT_EQ(facts.value_start, 12u);
    EXPECT_EQ(facts.value_end, text.size() - 3);
    EXPECT_EQ(facts.values, 5u);  // [ [ (..) << [ : keys are no values
    EXPECT_EQ(facts.deepest, 2u);
    EXPECT_EQ(facts.string_nesting, 3u);
}

TEST(ObjectParser, RecordsHowManyValuesAndHowDeepWhateverTheContainersHold) {
    // Every value counts once, at the level it sits: references as one,
    // keys not at all, each entry of a repeated key, and empty containers
    // add no level below themselves.
    struct Case {
        const char* text;
        uint32_t values;
        uint32_t deepest;
    };
    const Case cases[] = {
        {"5", 1, 0},
        {"1 0 R", 1, 0},
        {"[]", 1, 0},
        {"<< >>", 1, 0},
        {"[[]]", 2, 1},
        {"[[] []]", 3, 1},
        {"[ [ ] 1 ]", 3, 1},
        {"[1 0 R 2]", 3, 1},
        {"[[[[1]]]]", 5, 4},
        {"[[[[]]]]", 4, 3},
        {"<< /A [] >>", 2, 1},
        {"<< /A 1 /A 2 >>", 3, 1},
        {"<< /A << /B << >> >> /C 1 >>", 4, 2},
        {"<< /A [ << /B [ ] >> ] /A null >>", 5, 3},
    };
    ValueLimits limits;
    for (const Case& c : cases) {
        const std::string text = c.text;
        ObjectArena arena;
        ObjectParser parser(arena, text);
        parser.set_recording(&limits);
        lex::Lexer lexer(text, 0);
        ASSERT_TRUE(parser.parse_value(lexer)) << c.text;
        EXPECT_EQ(parser.recorded_facts().values, c.values) << c.text;
        EXPECT_EQ(parser.recorded_facts().deepest, c.deepest) << c.text;
    }
}

// A value as one line of text: kinds and values, nested containers in
// brackets, so that a table row reads like its input.
std::string described(const Object& o) {
    switch (o.kind) {
        case Kind::Null: return "null";
        case Kind::Boolean: return o.boolean ? "true" : "false";
        case Kind::Integer: return std::to_string(o.integer);
        case Kind::Real: {
            std::ostringstream out;
            out << "real " << o.real;
            return out.str();
        }
        case Kind::Name: return "/" + std::string(o.bytes());
        case Kind::String: return "(" + std::string(o.bytes()) + ")";
        case Kind::Reference:
            return std::to_string(o.reference.object_number) + " " + std::to_string(o.reference.generation) + " R";
        case Kind::Array: {
            std::string out = "[";
            for (const Object& item : *o.array) out += (out.size() > 1 ? " " : "") + described(item);
            return out + "]";
        }
        case Kind::Dictionary: {
            std::string out = "<<";
            for (const auto& [key, value] : *o.dictionary) out += " /" + std::string(key) + " " + described(value);
            return out + " >>";
        }
        case Kind::Stream: return "stream";
    }
    return "?";
}

// The text in room of exactly its size, so that a read past its end is
// caught by the sanitizer build rather than met by a terminating zero.
struct ExactBytes {
    explicit ExactBytes(std::string_view text) : room(std::make_unique<char[]>(text.size())), size(text.size()) {
        std::copy(text.begin(), text.end(), room.get());
    }
    std::string_view view() const { return {room.get(), size}; }
    std::unique_ptr<char[]> room;
    size_t size;
};

// The value read from the start of `text`, or its error, with the position
// the lexer is left at.
std::string read_from(std::string_view text, bool references = true, const ValueLimits* limits = nullptr) {
    const ExactBytes bytes(text);
    ObjectArena arena;
    ObjectParser parser(arena, bytes.view());
    parser.set_references_allowed(references);
    parser.set_recording(limits);
    lex::Lexer lexer(bytes.view(), 0);
    auto value = parser.parse_value(lexer);
    std::string out = (value ? described(*value) : "error: " + value.error().text) + " @" + std::to_string(lexer.position());
    if (value && limits) {
        const ValueFacts& facts = parser.recorded_facts();
        out += " values=" + std::to_string(facts.values) + " deepest=" + std::to_string(facts.deepest) +
               " extent=" + std::to_string(facts.value_start) + "-" + std::to_string(facts.value_end) +
               " nesting=" + std::to_string(facts.string_nesting) + (parser.recorded_tally().empty() ? "" : " counted") +
               (parser.recorded_doubtful_real() ? " doubtful" : "") + (parser.recorded_as_loaded() ? "" : " not-as-loaded");
    }
    return out;
}

// Each kind of token where the buffer ends inside it or right after it,
// where the look-ahead for "n g R" fails at any step, and where the
// common tokens give way to the rarer ones inside a dictionary: the value
// and the position after it, or the error and the position it stopped at.
TEST(ObjectParser, ReadsEveryTokenWhereverTheBytesEnd) {
    struct Case {
        std::string_view text;
        std::string expected;
    };
    const Case cases[] = {
        // At the end of the bytes.
        {"/Name", "/Name @5"},
        {"/", "/ @1"},
        {"/A#4", "/A#4 @4"},
        {"/A#41", "/AA @5"},
        {"12345678", "12345678 @8"},
        {"-7", "-7 @2"},
        {"1.5", "real 1.5 @3"},
        {"123456789012345678901", "real 1.23457e+20 @21"},
        {"-", "error: unexpected keyword '-' @1"},
        {"<", "error: unterminated hexadecimal string @1"},
        {">", "error: unexpected '>' @1"},
        {"<<", "error: unexpected end of data in a dictionary @2"},
        {"<< /K", "error: unexpected end of data @5"},
        {"[", "error: unexpected end of data @1"},
        {"[1", "error: unexpected end of data @2"},
        {"   ", "error: unexpected end of data @3"},
        {"% only a comment", "error: unexpected end of data @16"},
        // References and the numbers that are none.
        {"1 0 R", "1 0 R @5"},
        {"1 0 R/N", "1 0 R @5"},
        {"12 7 R", "12 7 R @6"},
        {"1 0", "1 @1"},
        {"1 0 ", "1 @1"},
        {"1 0 Rx", "1 @1"},
        {"1 0 S", "1 @1"},
        {"1 x R", "1 @1"},
        {"1 -2 R", "1 @1"},
        {"1\n%c\n0\rR", "1 0 R @8"},
        {"1 65535 R", "1 65535 R @9"},
        {"1 65536 R", "error: reference generation out of range @1"},
        {"4294967295 0 R", "4294967295 0 R @14"},
        {"4294967296 0 R", "4294967296 @10"},
        {"-1 0 R", "-1 @2"},
        {"1.0 0 R", "real 1 @3"},
        {"[1 2 R 3 4]", "[1 2 R 3 4] @11"},
        {"[1 2 3 R]", "[1 2 3 R] @9"},
        {"[1 0 obj]", "error: unexpected keyword 'obj' @8"},
        {"<</A 1 0 R/B 2>>", "<< /A 1 0 R /B 2 >> @16"},
        // Arrays of numbers and references, and the items among them that
        // need the general reading.
        {"[0 0 612 792]", "[0 0 612 792] @13"},
        {"[1.5 -2 +.25 3. -.5]", "[real 1.5 -2 real 0.25 real 3 real -0.5] @20"},
        {"[1 0 R 2 0 R 3 4 0 R]", "[1 0 R 2 0 R 3 4 0 R] @21"},
        {"[5 1 65536 R]", "error: reference generation out of range @4"},
        {"[5 1 2 R3]", "error: unexpected keyword 'R3' @9"},
        {"[1  2\n3\t4 %c\n5]", "[1 2 3 4 5] @15"},
        {"[1 12345678901234567890 2]", "[1 real 1.23457e+19 2] @26"},
        {"[1 153.59166 2]", "[1 real 153.592 2] @15"},
        {"[1 2.5e3]", "error: unexpected keyword '2.5e3' @8"},
        {"[1 -]", "error: unexpected keyword '-' @4"},
        {"[1 /N 2 (s) 3]", "[1 /N 2 (s) 3] @14"},
        {"[1 2", "error: unexpected end of data @4"},
        {"[1 2 ", "error: unexpected end of data @5"},
        {"[1 2 0", "error: unexpected end of data @6"},
        {"[1 2]3", "[1 2] @5"},
        // Every kind of token inside one dictionary, the rarer ones between the common.
        {"<< /S (a\\)b) /H <4142> /E#20 true /N null /F false /R -.5 /L 153.59166 /X 12345678901234 "
         "/I [/A#42 (c) 1] /D << /Q 1 0 R >> >>",
         "<< /S (a)b) /H (AB) /E  true /N null /F false /R real -0.5 /L real 153.592 /X 12345678901234 "
         "/I [/AB (c) 1] /D << /Q 1 0 R >> >> @126"},
        {"<</A/B/C[]/D<<>>>>", "<< /A /B /C [] /D << >> >> @18"},
        {"<< /A 1 /B#20 >>", "error: dictionary key without a value @16"},
        {"<< /A (x) (y) >>", "error: dictionary key is not a name @13"},
        {"<< /A 1 2 >>", "error: dictionary key is not a name @9"},
        {"<< /A 1 ) >>", "error: unbalanced closing parenthesis @9"},
        {"<< /A 1 ] >>", "error: dictionary key is not a name @9"},
        {"<< /A [1 >> >>", "error: unexpected '>>' @11"},
        {"[1 <</A 2 ] >>", "error: dictionary key is not a name @11"},
        {"<< /A { >>", "error: unexpected brace outside a content stream @7"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_from(c.text), c.expected) << c.text;
}

// A container cut short at any of its bytes fails without a read past the
// end of the bytes (which the sanitizer build catches), and the bytes after
// a whole one change neither its value, nor where it ends, nor its facts.
TEST(ObjectParser, ContainersCutShortAnywhereFailWithinTheirBytes) {
    ValueLimits limits;
    limits.max_integer = 100;
    limits.max_real = 1000;
    limits.max_real_narrow = 10;
    limits.max_name_length = 3;
    limits.max_string_length = 2;
    limits.max_array_length = 2;
    limits.max_dictionary_entries = 2;
    const std::string_view containers[] = {
        "<< /Type /Annot /Rect [12.5 -3 400.25 1.] /Border [0 0 1] /A << /S /URI /URI (http://x) >> "
        "/P 12 0 R /F 4 /C [1 0 0] /N#41me /x /H <41 42> >>",
        "[1 0 R 2 0 R 1234567 -.5 +7 /N 3 0 true 153.5916612 (s(t)) <414> 70000 0 R]",
        "<</K%c\n[1 2 R]/L 123456789012345678/M true>>",
    };
    const ValueLimits* const recordings[] = {nullptr, &limits};
    for (std::string_view text : containers) {
        for (bool references : {true, false}) {
            for (const ValueLimits* recording : recordings) {
                const std::string whole = read_from(text, references, recording);
                // Without reference reading, "n g R" holds an operator.
                EXPECT_EQ(whole.rfind("error: ", 0) == 0, !references) << text << " read " << whole;
                // The bytes after a value change nothing of it.
                for (std::string_view after : {" ", "]", ">>", "/N", "%", "(", "1"})
                    EXPECT_EQ(read_from(std::string(text) + std::string(after), references, recording), whole)
                        << text << after;
                for (size_t cut = 0; cut < text.size(); ++cut) {
                    const std::string part = read_from(text.substr(0, cut), references, recording);
                    EXPECT_EQ(part.rfind("error: ", 0), 0u) << text.substr(0, cut) << " read " << part;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tessora::pdf

namespace tessora::pdf {
namespace {

TEST(Lexer, UnsignedRunsRefuseOverflowInsteadOfWrapping) {
    struct Case {
        const char* text;
        uint64_t max;
        std::optional<uint64_t> value;
    };
    const Case cases[] = {
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"18446744073709551619", UINT64_MAX, std::nullopt},  // wrapped to 3 before
        {"4294967295", UINT32_MAX, UINT32_MAX},
        {"4294967296", UINT32_MAX, std::nullopt},
        {"007 0 obj", UINT32_MAX, 7},
        {"x", UINT32_MAX, std::nullopt},
    };
    for (const auto& c : cases) {
        size_t p = 0;
        EXPECT_EQ(lex::read_unsigned(c.text, p, c.max), c.value) << c.text;
    }
}

}  // namespace
}  // namespace tessora::pdf
