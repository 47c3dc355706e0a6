/*
 * Tests the predefined single-byte encoding tables and the glyph-name sets built on them, all
 * through free functions of the encodings namespace. The helper glyph_count sweeps all 256 codes
 * of one table through glyph_name. The tests then pin down named codes, the reverse lookup
 * code_of_glyph_name, parsing of PDF encoding names, the Unicode values of table names, the symbol
 * and Latin/Symbol name sets, and how SimpleFontEncoding puts its differences ahead of an optional
 * base encoding. The tests share no state and can run in any order.
 */
#include "fontfile/encodings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace tessora::fontfile::encodings {
namespace {

// The four tables that the loops over every table walk, kept in one array so each such loop covers
// the same set.
constexpr PredefinedEncoding kEncodings[] = {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                                              PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi};

// Counts the codes 0 to 255 that the table names. has_value adds 0 or 1 per code, and the int
// counter lets the loop reach 256, which a uint8_t counter would wrap back to 0 and never reach.
size_t glyph_count(PredefinedEncoding encoding) {
    size_t count = 0;
    for (int code = 0; code < 256; ++code) count += glyph_name(encoding, uint8_t(code)).has_value();
    return count;
}

TEST(Encodings, TablesHoldTheAnnexDGlyphCounts) {
    EXPECT_EQ(glyph_count(PredefinedEncoding::Standard), 149u);
    EXPECT_EQ(glyph_count(PredefinedEncoding::MacRoman), 208u);
    EXPECT_EQ(glyph_count(PredefinedEncoding::MacExpert), 165u);
    EXPECT_EQ(glyph_count(PredefinedEncoding::WinAnsi), 224u);
    for (auto encoding : kEncodings)
        for (int code = 0; code < 32; ++code) EXPECT_FALSE(glyph_name(encoding, uint8_t(code))) << code;
    // Together with the loop above and the count of 224, this pins WinAnsi to naming exactly the
    // codes 32 to 255: 256 − 32 = 224.
    for (int code = 32; code < 256; ++code) EXPECT_TRUE(glyph_name(PredefinedEncoding::WinAnsi, uint8_t(code))) << code;
}

// Each case gives the name expected at one code, or nullopt for a code left empty; octal literals
// such as 0241 (decimal 161) are used beside decimal ones.
TEST(Encodings, CodesThatTheAnnexNotesFillIn) {
    struct Case {
        PredefinedEncoding encoding;
        uint8_t code;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {PredefinedEncoding::Standard, 65, "A"},
        {PredefinedEncoding::Standard, 0241, "exclamdown"},
        {PredefinedEncoding::Standard, 0200, std::nullopt},
        {PredefinedEncoding::MacRoman, 202, "space"},
        {PredefinedEncoding::MacRoman, 219, "currency"},
        {PredefinedEncoding::MacRoman, 0255, std::nullopt},  // Mac OS Roman notequal
        {PredefinedEncoding::MacRoman, 0260, std::nullopt},  // Mac OS Roman infinity
        {PredefinedEncoding::MacExpert, 0141, "Asmall"},
        {PredefinedEncoding::WinAnsi, 128, "Euro"},
        {PredefinedEncoding::WinAnsi, 142, "Zcaron"},
        {PredefinedEncoding::WinAnsi, 158, "zcaron"},
        {PredefinedEncoding::WinAnsi, 160, "space"},
        {PredefinedEncoding::WinAnsi, 173, "hyphen"},
    };
    // int(c.code) makes a failure print the code as a number rather than as a raw character.
    for (const auto& c : cases) EXPECT_EQ(glyph_name(c.encoding, c.code), c.name) << int(c.code);
    // These six WinAnsi codes all answer bullet, so one name sits at several codes, which the
    // reverse lookup in the next test has to resolve.
    for (uint8_t code : {127, 129, 141, 143, 144, 157})
        EXPECT_EQ(glyph_name(PredefinedEncoding::WinAnsi, code), std::optional<std::string_view>("bullet")) << int(code);
}

// When a name sits at more than one code, the lowest code is the answer: space gives 32 rather
// than 202, and bullet gives 127 rather than 129. A name the table lacks, including the empty
// name, gives nullopt.
TEST(Encodings, CodeOfAGlyphNameIsItsLowestCode) {
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::MacRoman, "quotedblleft"), 0xD2);
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::MacRoman, "fi"), 0xDE);
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::MacRoman, "space"), 32);  // also 202
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::WinAnsi, "bullet"), 127);
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::MacRoman, "Euro"), std::nullopt);
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::MacRoman, "notequal"), std::nullopt);
    EXPECT_EQ(code_of_glyph_name(PredefinedEncoding::MacRoman, ""), std::nullopt);
}

// Only the exact, case-sensitive names of three encodings are recognized. StandardEncoding gives
// nullopt although Standard is a PredefinedEncoding value, and a cut, lengthened or lowercased
// name is refused.
TEST(Encodings, EncodingNames) {
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacRomanEncoding"), PredefinedEncoding::MacRoman);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacExpertEncoding"), PredefinedEncoding::MacExpert);
    EXPECT_EQ(predefined_encoding_from_pdf_name("WinAnsiEncoding"), PredefinedEncoding::WinAnsi);
    for (std::string_view other : {"StandardEncoding", "WinAnsiEncodin", "WinAnsiEncodingX", "winansiencoding", ""})
        EXPECT_EQ(predefined_encoding_from_pdf_name(other), std::nullopt) << other;
}

// Every name any table holds must have a Unicode value. After that, code_unicode must combine the
// code-to-name and name-to-Unicode steps, so a code without a name, such as WinAnsi 31 or MacRoman
// 0255, gives nullopt.
TEST(Encodings, EveryTableNameHasAUnicodeValue) {
    for (auto encoding : kEncodings)
        for (int code = 0; code < 256; ++code)
            if (auto name = glyph_name(encoding, uint8_t(code))) {
                EXPECT_TRUE(glyph_unicode(*name)) << *name;
            }
    struct Case {
        PredefinedEncoding encoding;
        uint8_t code;
        std::optional<char32_t> value;
    };
    const Case cases[] = {
        {PredefinedEncoding::WinAnsi, 'A', U'A'},
        {PredefinedEncoding::WinAnsi, 128, U'\u20AC'},
        {PredefinedEncoding::WinAnsi, 150, U'\u2013'},
        {PredefinedEncoding::WinAnsi, 160, U' '},
        {PredefinedEncoding::WinAnsi, 173, U'-'},
        {PredefinedEncoding::WinAnsi, 31, std::nullopt},
        {PredefinedEncoding::MacRoman, 0200, U'\u00C4'},
        {PredefinedEncoding::MacRoman, 219, U'\u00A4'},
        {PredefinedEncoding::MacRoman, 0336, U'\uFB01'},
        {PredefinedEncoding::MacRoman, 0255, std::nullopt},
        {PredefinedEncoding::MacExpert, 0141, U'\uF761'},
    };
    for (const auto& c : cases) EXPECT_EQ(code_unicode(c.encoding, c.code), c.value) << int(c.code);
    // glyph_unicode answers only names it knows and does not read a value out of a uniXXXX name.
    EXPECT_EQ(glyph_unicode("uni0041"), std::nullopt);
}

// Name membership is exact: a trailing blank ("a ") or a change of case ("SPACE") is refused, and
// so is the empty name.
TEST(Encodings, GlyphNameSets) {
    EXPECT_TRUE(is_adobe_glyph_name("Asmall"));
    EXPECT_TRUE(is_adobe_glyph_name("Euro"));
    EXPECT_TRUE(is_adobe_glyph_name("A"));
    EXPECT_FALSE(is_adobe_glyph_name("notequal"));
    EXPECT_FALSE(is_adobe_glyph_name(""));
    EXPECT_FALSE(is_adobe_glyph_name("a "));

    const auto symbols = symbol_glyph_names();
    EXPECT_EQ(symbols.size(), 123u);
    EXPECT_TRUE(std::is_sorted(symbols.begin(), symbols.end()));
    // is_sorted alone would let equal neighbours through, so building a set and finding the same
    // 123 entries proves there are no duplicates.
    EXPECT_EQ(std::set<std::string_view>(symbols.begin(), symbols.end()).size(), 123u);
    for (std::string_view name : symbols) {
        EXPECT_TRUE(is_symbol_glyph_name(name)) << name;
        EXPECT_GE(name.size(), 2u);
        EXPECT_LE(name.size(), 14u);
    }
    for (std::string_view name : {"space", "bullet", "Alpha", "trademarkserif", "phi1"})
        EXPECT_TRUE(is_symbol_glyph_name(name)) << name;
    for (std::string_view name : {"exclam", "Euro", "zero", "alpha1", "SPACE", "", "a"})
        EXPECT_FALSE(is_symbol_glyph_name(name)) << name;
}

// The Latin set is every name of the Standard, MacRoman and WinAnsi tables and
// `minus`; the Symbol set is the whole Symbol encoding. A name may be in both.
TEST(Encodings, LatinAndSymbolCharacterSets) {
    const auto latin = latin_set_glyph_names();
    const auto symbol = symbol_set_glyph_names();
    EXPECT_EQ(latin.size(), 229u);
    EXPECT_EQ(symbol.size(), 189u);
    for (const auto names : {latin, symbol}) {
        // adjacent_find with greater_equal looks for a neighbour pair where the earlier name is
        // not below the later one. Finding none proves the list strictly ascending, which means
        // sorted and free of duplicates in one check.
        EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end());
        // binary_search is valid here only because the line above proved the order; it shows the
        // empty name is not in the set.
        EXPECT_FALSE(std::binary_search(names.begin(), names.end(), std::string_view()));
    }

    // Rebuilds the expected Latin set from the three tables plus minus, leaving MacExpert out, and
    // compares it with latin as sets.
    std::set<std::string_view> table_names{"minus"};
    for (auto encoding : {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman, PredefinedEncoding::WinAnsi})
        for (int code = 0; code < 256; ++code)
            if (auto name = glyph_name(encoding, uint8_t(code))) table_names.insert(*name);
    EXPECT_EQ(std::set<std::string_view>(latin.begin(), latin.end()), table_names);
    // Every name of symbol_glyph_names must also belong to the Symbol set.
    for (std::string_view name : symbol_glyph_names()) EXPECT_TRUE(is_symbol_set_glyph_name(name)) << name;

    struct Case {
        std::string_view name;
        bool latin;
        bool symbol;
    };
    // Names that are in both sets, in only one, or in neither, checked against both predicates.
    const Case cases[] = {
        {"A", true, false},
        {"eacute", true, false},
        {"Scaron", true, false},
        {"periodcentered", true, false},
        {"minus", true, true},
        {"Euro", true, true},
        {"one", true, true},
        {"braceleft", true, true},
        {"alpha", false, true},
        {"asteriskmath", false, true},
        {"therefore", false, true},
        {"carriagereturn", false, true},
        {"ff", false, false},      // MacExpert
        {"Asmall", false, false},  // MacExpert
        {"apple", false, false},   // a Symbol font glyph the Symbol encoding leaves out
        {"uni1D538", false, false},
        {".notdef", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_latin_set_glyph_name(c.name), c.latin) << c.name;
        EXPECT_EQ(is_symbol_set_glyph_name(c.name), c.symbol) << c.name;
    }
}

// The differences are listed first and the base encoding second. glyph_name answers from the
// differences before the base: code 65 gives Alpha, 66 falls through to WinAnsi's B, and 10 is
// empty in both. With the base reset, only the differences answer.
TEST(Encodings, GlyphNameOfACodePrefersDifferences) {
    SimpleFontEncoding encoding{{{65, "Alpha"}}, PredefinedEncoding::WinAnsi};
    EXPECT_EQ(encoding.glyph_name(65), std::optional<std::string_view>("Alpha"));
    EXPECT_EQ(encoding.glyph_name(66), std::optional<std::string_view>("B"));
    EXPECT_EQ(encoding.glyph_name(10), std::nullopt);
    encoding.base_encoding.reset();
    EXPECT_EQ(encoding.glyph_name(66), std::nullopt);
}

}  // namespace
}  // namespace tessora::fontfile::encodings
