/*
 * Tests the XML safety checks. preflight_xml_depth scans raw text before any parse and rejects DTD
 * or declaration markup, unterminated constructs and tags, and nesting past a limit (128 unless
 * given). find_xml_tag_end finds where a tag ends, skipping quoted attribute values, and reports
 * whether the tag closes itself. validate_xml_depth applies the same limit to a tree already
 * parsed. cdata_positions lists the real CDATA openers within a range, leaving out look-alikes
 * inside comments or attribute values.
 */
#include "metadata/xml_safety.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::metadata::xml_safety {
namespace {

std::string repeated(std::string_view piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

std::string nested(size_t depth) { return repeated("<a>", depth) + repeated("</a>", depth); }

// Turns a result into "" on success and the error text otherwise, so one table column can hold
// both outcomes.
std::string preflight_error(std::string_view xml, size_t limit = 128) {
    auto r = preflight_xml_depth(xml, limit);
    return r ? "" : r.error().text;
}

TEST(Preflight, Cases) {
    const std::string decl = "DTD and XML declarations other than comments or CDATA are disabled";
    struct Case {
        std::string xml;
        std::string error;  // empty: success
    };
    // A '>' inside quotes does not end a tag, and markup inside comments or CDATA adds no depth.
    // "<!" or "<!-" at the very end counts as a declaration, not as an unterminated construct.
    const Case cases[] = {
        {"", ""},
        {"no markup at all > ' \"", ""},
        {"<a><b/><c></c></a>", ""},
        {"<?xml version='1.0'?><?xpacket begin='' id='x'?><a/><?xpacket end='w'?>", ""},
        {"<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", ""},
        {"<a x='>' y=\"'>\"></a>", ""},
        {"</a></a><b></b>", ""},            // extra end tags never go below zero
        {"<a/ >", ""},                      // self-closing with a blank before '>'
        {"<a></b/>", ""},                   // an end tag ending in '/' still closes
        {"<!DOCTYPE a><a/>", decl},
        {"<a><!ENTITY x 'y'></a>", decl},
        {"<a/><!", decl},
        {"<a/><!-", decl},
        {"<a><!-- open", "unterminated XML construct"},
        {"<a><![CDATA[ open", "unterminated XML construct"},
        {"<?xml version='1.0'", "unterminated XML construct"},
        {"<a x='>", "unterminated XML tag"},
        {"<a><", "unterminated XML tag"},
    };
    for (const Case& c : cases) EXPECT_EQ(preflight_error(c.xml), c.error) << c.xml;
}

TEST(Preflight, DepthLimit) {
    EXPECT_EQ(preflight_error(nested(128)), "");
    // The limit is inclusive: 128 levels pass, and the 129th open tag fails.
    EXPECT_EQ(preflight_error(nested(129)), "XML nesting depth exceeds 128");
    EXPECT_EQ(preflight_error(nested(3), 2), "XML nesting depth exceeds 2");
    // "<>" counts as a start tag.
    EXPECT_EQ(preflight_error("<><>", 1), "XML nesting depth exceeds 1");
    // Siblings do not add up.
    EXPECT_EQ(preflight_error("<r>" + repeated("<a></a><b/>", 1000) + "</r>", 2), "");
}

TEST(Preflight, HostileTextFailsInOnePass) {
    // 4 << 20 is 4194304, so each input is several megabytes and a scan that rereads text would be
    // slow.
    const size_t n = 4 << 20;
    EXPECT_EQ(preflight_error(repeated("<a>", n / 3)), "XML nesting depth exceeds 128");
    EXPECT_EQ(preflight_error("<a b='" + std::string(n, '<')), "unterminated XML tag");
    EXPECT_EQ(preflight_error("<!--" + repeated("-", n)), "unterminated XML construct");
    EXPECT_EQ(preflight_error(repeated("<a/>", n / 4)), "");
    // A tag made of blanks: the '/' test walks back over the tag only once.
    EXPECT_EQ(preflight_error("<" + std::string(n, ' ') + "/>"), "");
}

TEST(TagEnd, QuotesAndSlash) {
    // The result is the index just past '>' (10 for this 10-character tag) plus the self-closing
    // flag. The scan starts at index 1, just after '<'.
    EXPECT_EQ(find_xml_tag_end("<a b='>'/>", 1).value(), (TagEnd{10, true}));
    EXPECT_EQ(find_xml_tag_end("<a>", 1).value(), (TagEnd{3, false}));
    EXPECT_EQ(find_xml_tag_end("<>", 1).value(), (TagEnd{2, false}));
    EXPECT_EQ(find_xml_tag_end("< \t>", 1).value(), (TagEnd{4, false}));
    EXPECT_EQ(find_xml_tag_end("<a/\n>", 1).value(), (TagEnd{5, true}));
    EXPECT_EQ(find_xml_tag_end("<a", 1).error().text, "unterminated XML tag");
    EXPECT_EQ(find_xml_tag_end("<", 1).error().text, "unterminated XML tag");
    // A start past the end of the text gives the same unterminated error.
    EXPECT_EQ(find_xml_tag_end("<a", 9).error().text, "unterminated XML tag");
}

TEST(ValidateDepth, ParsedTree) {
    auto ok = xml::parse(nested(128));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(validate_xml_depth(*ok, 128));
    auto deep = xml::parse(nested(129));
    ASSERT_TRUE(deep);
    auto r = validate_xml_depth(*deep, 128);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (metadata::XmpError{metadata::XmpErrorKind::TooDeep, "XML nesting depth exceeds 128"}));
    // Text, comments and instructions add no depth.
    auto leaf = xml::parse("<a>text<!--c--><?p?></a>");
    ASSERT_TRUE(leaf);
    EXPECT_TRUE(validate_xml_depth(*leaf, 1));
    // The root element itself is depth 1, so a limit of 0 rejects even a single element.
    EXPECT_FALSE(validate_xml_depth(*leaf, 0));
    // A tree far deeper than any native stack would allow.
    auto very_deep = xml::parse(nested(200000), {.max_nodes = 300000});
    ASSERT_TRUE(very_deep);
    EXPECT_FALSE(validate_xml_depth(*very_deep, 128));
}

}  // namespace
}  // namespace tessora::metadata::xml_safety

namespace tessora::metadata {
namespace {

TEST(CdataPositions, Cases) {
    // Openers also appear inside a comment and inside an attribute value; only the two real
    // sections at first and second are returned.
    const std::string text = "<r><!-- <![CDATA[ --><a b='<![CDATA['>x</a><![CDATA[1]]><c><![CDATA[2]]></c></r>";
    const size_t first = text.find("<![CDATA[1");
    const size_t second = text.find("<![CDATA[2");
    EXPECT_EQ(cdata_positions(text, 0, text.size()), (std::vector<size_t>{first, second}));
    // The end bound is exclusive, so the section starting at second is left out.
    EXPECT_EQ(cdata_positions(text, 0, second), (std::vector<size_t>{first}));
    // An end past the text's size gives an empty list, as does the empty range that follows.
    EXPECT_TRUE(cdata_positions(text, 5, text.size() + 1).empty());
    EXPECT_TRUE(cdata_positions(text, 7, 7).empty());

    const std::string unclosed = "<r><![CDATA[x]]><a b='";
    // An attribute left unclosed later does not drop the section found before it, and an unclosed
    // CDATA section is still reported at its start.
    EXPECT_EQ(cdata_positions(unclosed, 0, unclosed.size()), (std::vector<size_t>{3}));
    const std::string open_cdata = "<r><![CDATA[x";
    EXPECT_EQ(cdata_positions(open_cdata, 0, open_cdata.size()), (std::vector<size_t>{3}));
}

}  // namespace
}  // namespace tessora::metadata
