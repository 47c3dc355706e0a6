// A simple font's /Encoding read from its font dictionary, and the Type 3
// glyphs that shown codes select through it.
#include "content/font_encoding.h"

#include "support/inspection_context.h"
#include "support/object_text.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessora::content {
namespace {

using fontfile::encodings::PredefinedEncoding;
using test_support::add_text_object;
using test_support::parse_object;

// Each case puts one /Encoding entry, or none, into a Type1 font dictionary. It checks that
// simple_font_encoding and a fresh SimpleFontEncodings cache read the same differences and base
// encoding. No case fails: unknown names, strings, arrays and dangling references leave the base
// empty, and bad /Differences items are dropped without an error.
TEST(SimpleFontEncoding, FromTheFontDictionary) {
    using Map = std::map<uint8_t, std::string>;
    struct Case {
        const char* encoding;  // the /Encoding entry's text; empty: no entry
        Map differences;
        // Empty for /StandardEncoding as well as for a missing or unreadable entry; only the other
        // predefined names come through.
        std::optional<PredefinedEncoding> base;
    };
    // Traces of /Differences: in [65 /A /B 300 /x -1 /y /z] the count runs 65, 66, then restarts
    // at 300 and at -1, both outside 0 to 255, so /x and /y are dropped and /z lands on 0. A name
    // before any number is ignored, and a repeated code keeps the later name. A real, string, null
    // or dangling reference is skipped without moving the count, while references to an integer or
    // a name are followed. Counting past 255, or up from the largest 64-bit integer, never wraps
    // back to small codes.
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
        {"<< /Differences [65 /A#ff] >>", {{65, "A\xFF"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        // Objects 9 to 11 are the reference targets the cases name, added again to each
        // iteration's new document.
        add_text_object(doc, 9, "/MacRomanEncoding");
        add_text_object(doc, 10, "70");
        add_text_object(doc, 11, "/C");
        std::string font_text = "<< /Type /Font /Subtype /Type1";
        // An empty encoding text is tested through its first character and leaves the /Encoding
        // key out entirely.
        if (*c.encoding) font_text += std::string(" /Encoding ") + c.encoding;
        const pdf::Object font = parse_object(doc, font_text + " >>");
        test_support::finish_document(doc);
        const test_support::FreshResolver resolver(doc);
        auto encoding = simple_font_encoding(resolver, *font.dictionary);
        ASSERT_TRUE(encoding) << c.encoding;
        EXPECT_EQ(encoding->differences, c.differences) << c.encoding;
        EXPECT_EQ(encoding->base_encoding, c.base) << c.encoding;
        // A new cache per case, so no reading from an earlier case can be handed back.
        SimpleFontEncodings encodings;
        auto shared = encodings.of(resolver, *font.dictionary);
        ASSERT_TRUE(shared) << c.encoding;
        EXPECT_EQ((*shared)->differences, c.differences) << c.encoding;
        EXPECT_EQ((*shared)->base_encoding, c.base) << c.encoding;
    }
}

// Two fonts of different subtypes that point at one encoding object get one handle from the cache,
// and so do two fonts naming one predefined encoding. A direct encoding dictionary keeps its own
// differences.
TEST(SimpleFontEncodings, FontsNamingOneEncodingDictionaryShareOneReading) {
    pdf::Document doc;
    add_text_object(doc, 7, "<< /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>");
    const pdf::Object first = parse_object(doc, "<< /Subtype /Type1 /Encoding 7 0 R >>");
    const pdf::Object second = parse_object(doc, "<< /Subtype /Type3 /Encoding 7 0 R >>");
    const pdf::Object direct = parse_object(doc, "<< /Subtype /Type1 /Encoding << /Differences [65 /C] >> >>");
    const pdf::Object named = parse_object(doc, "<< /Subtype /Type1 /Encoding /MacRomanEncoding >>");
    const pdf::Object named_again = parse_object(doc, "<< /Subtype /TrueType /Encoding /MacRomanEncoding >>");
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    SimpleFontEncodings encodings;
    auto a = encodings.of(resolver, *first.dictionary);
    auto b = encodings.of(resolver, *second.dictionary);
    auto c = encodings.of(resolver, *direct.dictionary);
    auto d = encodings.of(resolver, *named.dictionary);
    auto e = encodings.of(resolver, *named_again.dictionary);
    ASSERT_TRUE(a && b && c && d && e);
    // Handles are compared, not their contents, so equality here means one shared reading of
    // object 7.
    EXPECT_EQ(*a, *b);
    // The cache owns every encoding it hands out: a base encoding named
    // again is the same one.
    EXPECT_EQ(*d, *e);
    EXPECT_EQ((*a)->differences, (std::map<uint8_t, std::string>{{65, "B"}}));
    EXPECT_EQ((*c)->differences, (std::map<uint8_t, std::string>{{65, "C"}}));
    EXPECT_EQ((*d)->base_encoding, PredefinedEncoding::MacRoman);
}

// A loop between objects 1 and 2 can sit as the whole /Encoding, as /BaseEncoding, as
// /Differences, or as one /Differences item inside object 3. Each placement fails with the
// resolver's depth limit, unlike a dangling reference, which is ignored, and the cache reports the
// same error.
TEST(SimpleFontEncoding, AReferenceLoopInTheEncodingIsTheDepthError) {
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
        auto shared = SimpleFontEncodings().of(resolver, *font.dictionary);
        ASSERT_FALSE(shared) << text;
        EXPECT_EQ(shared.error(), encoding.error()) << text;
    }
}

TEST(Type3Font, ShownCodesSelectDistinctGlyphsInNameOrder) {
    pdf::Document doc;
    // 65 and 66 both name B (by /Differences and by the base encoding); C and
    // zz have no procedure; code 0 has no name; the UTF-8 name sorts last.
    // Names that are not UTF-8 are their bytes: 128 to 130 name three glyphs
    // that one text would show alike.
    const pdf::Object font = parse_object(
        doc, "<< /Subtype /Type3 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B 128 /a#80 /a#81 "
             "/a#EF#BF#BD 200 /.notdef 201 /#C3#A9 202 /zz] >> /CharProcs << /A 1 /B 2 /.notdef 3 /#C3#A9 4 /a 5 "
             "/a#80 6 /a#81 7 /a#EF#BF#BD 8 >> >>");
    test_support::finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    auto encoding = simple_font_encoding(resolver, *font.dictionary);
    ASSERT_TRUE(encoding);
    const pdf::Dictionary* procedures = font.dictionary->find("CharProcs")->dictionary;
    // Trace of the first case: A is 65 and takes B from /Differences, B is 66 and takes B from the
    // base encoding, and the second A merges. C has no procedure, 0 has no name, and 200 gives
    // .notdef=3, so two glyphs remain, ordered by name bytes with '.' before 'B'.
    const struct {
        std::string codes;
        std::vector<std::string> glyphs;  // name=procedure, in the order they run
    } cases[] = {
        {std::string("ABA\x43\0\xC8", 6), {".notdef=3", "B=2"}},
        {"", {}},
        {"\xC9" "a\xCA", {"a=5", "\xC3\xA9=4"}},
        {"A", {"B=2"}},
        {"\0", {}},
        {"\x82\x81\x80", {"a\x80=6", "a\x81=7", "a\xEF\xBF\xBD=8"}},
    };
    // Built without shown codes; its partner in the loop is built from one case's codes only.
    const Type3Font every_code(procedures, nullptr, *encoding);
    for (const auto& c : cases) {
        // The reading of every code and that of the shown ones alone agree.
        for (Type3Font reading : {every_code, Type3Font(procedures, nullptr, *encoding, c.codes)}) {
            std::vector<std::string> glyphs;
            // Returning an empty result lets the walk go on; the CharProcs values are integers
            // here, so the integer identifies which procedure ran.
            auto visited = reading.for_each_glyph(c.codes, [&](Type3Font::Glyph& glyph) -> Result<void, PdfError> {
                glyphs.push_back(std::string(glyph.name) + "=" + std::to_string(glyph.procedure->integer));
                return {};
            });
            ASSERT_TRUE(visited);
            EXPECT_EQ(glyphs, c.glyphs) << c.codes;
        }
    }
}

}  // namespace
}  // namespace tessora::content
