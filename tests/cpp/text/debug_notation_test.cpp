#include "text/debug_notation.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

TEST(DebugNotation, QuotedTexts) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"", R"("")"},
        {"back\\slash", R"("back\\slash")"},
        {"it's", R"("it's")"},
        {"t\tr\rn\n", R"("t\tr\rn\n")"},
        {std::string("nul\0end", 7), R"("nul\0end")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},  // printable non-ASCII stands
        {"e\xCC\x81", R"("e\u{301}")"},                                  // combining acute accent
        {"nb\xC2\xA0sp", R"("nb\u{a0}sp")"},                             // no-break space is a blank
        {"\xE2\x80\x8B", R"("\u{200b}")"},                               // zero width space (format)
        {"\xEE\x80\x80", R"("\u{e000}")"},                               // private use
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                    // emoji stands
        {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},                         // noncharacter, unassigned
        {"/", R"("/")"},
    };
    for (const Case& c : cases) {
        // Labels any failure with the expected text of the case that produced it.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(text::debug_notation::quoted(c.text), c.expected);
    }
}

TEST(DebugNotation, IllFormedUtf8ReadsAsReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    // A lone continuation byte, a truncated sequence, an overlong form and an
    // encoded surrogate: one U+FFFD per maximal ill-formed subpart.
    EXPECT_EQ(text::debug_notation::quoted("a\x80z"), "\"a" + replacement + "z\"");
    EXPECT_EQ(text::debug_notation::quoted("a\xE6\x97z"), "\"a" + replacement + "z\"");
    // Each byte of the overlong form and of the encoded surrogate is its own ill-formed subpart,
    // giving two and three replacements, while the truncated four-byte sequence gives one.
    EXPECT_EQ(text::debug_notation::quoted("\xC0\xAF"), "\"" + replacement + replacement + "\"");
    EXPECT_EQ(text::debug_notation::quoted("\xED\xA0\x80"), "\"" + replacement + replacement + replacement + "\"");
    EXPECT_EQ(text::debug_notation::quoted("\xF0\x9F\x98"), "\"" + replacement + "\"");
}

TEST(DebugNotation, ListsAndOptionals) {
    const std::vector<std::string> two = {"1", "2"};
    EXPECT_EQ(text::debug_notation::list(two), R"(["1", "2"])");
    // Ten characters: two quoted items of three characters each, the two brackets and the ", "
    // separator.
    EXPECT_EQ(text::debug_notation::list(two).size(), 10u);
    EXPECT_EQ(text::debug_notation::list({}), "[]");
    EXPECT_EQ(text::debug_notation::optional_text(std::nullopt), "None");
    EXPECT_EQ(text::debug_notation::optional_text(std::string("a")), R"(Some("a"))");
    EXPECT_EQ(text::debug_notation::optional_list(std::nullopt), "None");
    // An empty list inside Some still prints its brackets, unlike None.
    EXPECT_EQ(text::debug_notation::optional_list(std::vector<std::string>{}), "Some([])");
    EXPECT_EQ(text::debug_notation::optional_integer(16), "Some(16)");
    EXPECT_EQ(text::debug_notation::optional_integer(-3), "Some(-3)");
    EXPECT_EQ(text::debug_notation::optional_integer(std::nullopt), "None");
}

}  // namespace
}  // namespace tessora
