#include "fontfile/encodings.h"

#include "support/object_text.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessora::fontfile::encodings {
namespace {

using test_support::add_text_object;
using test_support::parse_object;

constexpr PredefinedEncoding kEncodings[] = {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman,
                                              PredefinedEncoding::MacExpert, PredefinedEncoding::WinAnsi};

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
    for (int code = 32; code < 256; ++code) EXPECT_TRUE(glyph_name(PredefinedEncoding::WinAnsi, uint8_t(code))) << code;
}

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
    for (const auto& c : cases) EXPECT_EQ(glyph_name(c.encoding, c.code), c.name) << int(c.code);
    for (uint8_t code : {127, 129, 141, 143, 144, 157})
        EXPECT_EQ(glyph_name(PredefinedEncoding::WinAnsi, code), std::optional<std::string_view>("bullet")) << int(code);
}

TEST(Encodings, EncodingNames) {
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacRomanEncoding"), PredefinedEncoding::MacRoman);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacExpertEncoding"), PredefinedEncoding::MacExpert);
    EXPECT_EQ(predefined_encoding_from_pdf_name("WinAnsiEncoding"), PredefinedEncoding::WinAnsi);
    for (std::string_view other : {"StandardEncoding", "WinAnsiEncodin", "WinAnsiEncodingX", "winansiencoding", ""})
        EXPECT_EQ(predefined_encoding_from_pdf_name(other), std::nullopt) << other;
}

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
    EXPECT_EQ(glyph_unicode("uni0041"), std::nullopt);
}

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

TEST(Encodings, SimpleFontEncodingFromTheFontDictionary) {
    using Map = std::map<uint8_t, std::string>;
    struct Case {
        const char* encoding;  // the /Encoding entry's text; empty: no entry
        Map differences;
        std::optional<PredefinedEncoding> base;
    };
    const Case cases[] = {
        {"", {}, std::nullopt},
        {"/WinAnsiEncoding", {}, PredefinedEncoding::WinAnsi},
        {"/StandardEncoding", {}, std::nullopt},
        {"/Foo", {}, std::nullopt},
        {"(WinAnsiEncoding)", {}, std::nullopt},
        {"[/WinAnsiEncoding]", {}, std::nullopt},
        {"9 0 R", {}, PredefinedEncoding::MacRoman},  // object 9 is /MacRomanEncoding
        {"99 0 R", {}, std::nullopt},                 // dangling
        {"<< /BaseEncoding /MacExpertEncoding >>", {}, PredefinedEncoding::MacExpert},
        {"<< /BaseEncoding /StandardEncoding /Differences [32 /space] >>", {{32, "space"}}, std::nullopt},
        {"<< /BaseEncoding (WinAnsiEncoding) >>", {}, std::nullopt},
        {"<< /Differences 9 0 R >>", {}, std::nullopt},
        {"<< /Differences [65 /A /B 300 /x -1 /y /z] >>", {{65, "A"}, {66, "B"}, {0, "z"}}, std::nullopt},
        {"<< /Differences [/A 65 /B] >>", {{65, "B"}}, std::nullopt},
        {"<< /Differences [65 /A 65 /B] >>", {{65, "B"}}, std::nullopt},
        {"<< /Differences [65 /A 3.5 /B] >>", {{65, "A"}, {66, "B"}}, std::nullopt},
        {"<< /Differences [65 /A (s) null 99 0 R /B] >>", {{65, "A"}, {66, "B"}}, std::nullopt},
        {"<< /Differences [10 0 R /A 11 0 R] >>", {{70, "A"}, {71, "C"}}, std::nullopt},  // 70 and /C
        {"<< /Differences [255 /last /past] >>", {{255, "last"}}, std::nullopt},
        {"<< /Differences [9223372036854775807 /x /y 1 /z] >>", {{1, "z"}}, std::nullopt},
        {"<< /Differences [9223372036854775807 /x /y /z] >>", {}, std::nullopt},
        {"<< /Differences [65 /A#ff] >>", {{65, "A\xEF\xBF\xBD"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        add_text_object(doc, 9, "/MacRomanEncoding");
        add_text_object(doc, 10, "70");
        add_text_object(doc, 11, "/C");
        std::string font_text = "<< /Type /Font /Subtype /Type1";
        if (*c.encoding) font_text += std::string(" /Encoding ") + c.encoding;
        const pdf::Object font = parse_object(doc, font_text + " >>");
        test_support::finish_document(doc);
        const test_support::FreshResolver resolver(doc);
        auto encoding = simple_font_encoding(resolver, *font.dictionary);
        ASSERT_TRUE(encoding) << c.encoding;
        EXPECT_EQ(encoding->differences, c.differences) << c.encoding;
        EXPECT_EQ(encoding->base_encoding, c.base) << c.encoding;
    }
}

TEST(Encodings, GlyphNameOfACodePrefersDifferences) {
    SimpleFontEncoding encoding{{{65, "Alpha"}}, PredefinedEncoding::WinAnsi};
    EXPECT_EQ(encoding.glyph_name(65), std::optional<std::string_view>("Alpha"));
    EXPECT_EQ(encoding.glyph_name(66), std::optional<std::string_view>("B"));
    EXPECT_EQ(encoding.glyph_name(10), std::nullopt);
    encoding.base_encoding.reset();
    EXPECT_EQ(encoding.glyph_name(66), std::nullopt);
}

TEST(Encodings, AReferenceLoopInTheEncodingIsTheDepthError) {
    pdf::Document doc;
    add_text_object(doc, 1, "2 0 R");
    add_text_object(doc, 2, "1 0 R");
    add_text_object(doc, 3, "<< /Differences [65 1 0 R] >>");
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    for (const char* text : {"<< /Encoding 1 0 R >>", "<< /Encoding << /BaseEncoding 1 0 R >> >>",
                             "<< /Encoding << /Differences 1 0 R >> >>", "<< /Encoding 3 0 R >>"}) {
        const pdf::Object font = parse_object(doc, text);
        auto encoding = simple_font_encoding(resolver, *font.dictionary);
        ASSERT_FALSE(encoding) << text;
        EXPECT_EQ(encoding.error(), PdfError::reference_depth_exceeded(resolver.limits().max_reference_depth)) << text;
    }
}

}  // namespace
}  // namespace tessora::fontfile::encodings
