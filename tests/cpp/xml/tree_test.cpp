/*
 * Parses XML text into a Document whose nodes are linked through first_child, next_sibling and
 * parent, with kRootNode above the top-level nodes. The tests walk that tree with children,
 * element_children, document_element, attributes and find_attribute. They check node kinds and
 * their order, how names resolve against namespace declarations, the byte ranges that point back
 * into the source, how text is merged, the exact error messages with line:column positions, the
 * limits on nodes and namespaces, and that very large or deeply nested inputs still parse.
 * parse_ok and slice are the shared helpers.
 */
#include "xml/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::xml {
namespace {

// ByteRange is read as half-open: {3, 9} gives the 6 source bytes from offset 3, so end points one
// past the last byte.
std::string_view slice(std::string_view text, ByteRange r) { return text.substr(r.start, r.end - r.start); }

// A failed parse records the parser's message as a test failure and returns an empty Document, so
// later checks in the same test fail instead of reading a missing value.
Document parse_ok(std::string_view text) {
    auto result = parse(text);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
    if (!result) return Document{};
    return std::move(result).value();
}

// The XML declaration gives no node, while the two xpacket processing instructions, the comment
// and the element appear under the root in their source order.
TEST(XmlTree, KindsNamesAndOrder) {
    const std::string text =
        "<?xml version='1.0'?><?xpacket begin='' id='W5M0'?><!-- top -->"
        "<x:root xmlns:x='urn:x' xmlns='urn:default'><child a='1'>hi</child><?pi?><!--c--></x:root>"
        "<?xpacket end='w'?>";
    Document doc = parse_ok(text);
    std::vector<NodeKind> top;
    for (NodeId c : children(doc, kRootNode)) top.push_back(doc.node(c).kind);
    EXPECT_EQ(top, (std::vector<NodeKind>{NodeKind::ProcessingInstruction, NodeKind::Comment, NodeKind::Element,
                                          NodeKind::ProcessingInstruction}));

    // The first child is the xpacket instruction because the declaration before it made no node.
    // Its text is everything after the target and its separating space.
    const NodeId first_pi = doc.node(kRootNode).first_child;
    EXPECT_EQ(doc.node(first_pi).pi_target, "xpacket");
    EXPECT_TRUE(doc.node(first_pi).has_pi_data);
    EXPECT_EQ(doc.node(first_pi).text, "begin='' id='W5M0'");

    const NodeId root = document_element(doc);
    EXPECT_TRUE(has_name(doc.node(root).name, "urn:x", "root"));
    EXPECT_EQ(slice(text, doc.node(root).qualified_name), "x:root");
    // xmlns and xmlns:x are consumed as declarations, so the element reports no attributes at all.
    EXPECT_TRUE(attributes(doc, root).empty()) << "namespace declarations are no attributes";

    const std::vector<NodeId> elems = element_children(doc, root);
    ASSERT_EQ(elems.size(), 1u);
    const Node& child = doc.node(elems[0]);
    // child has no prefix and so takes the default namespace declared on its parent.
    EXPECT_TRUE(has_name(child.name, "urn:default", "child"));
    EXPECT_EQ(doc.node(child.first_child).text, "hi");
    EXPECT_EQ(child.parent, root);

    std::vector<NodeKind> inner;
    for (NodeId c : children(doc, root)) inner.push_back(doc.node(c).kind);
    EXPECT_EQ(inner, (std::vector<NodeKind>{NodeKind::Element, NodeKind::ProcessingInstruction, NodeKind::Comment}));
    const NodeId pi = doc.node(elems[0]).next_sibling;
    EXPECT_EQ(doc.node(pi).pi_target, "pi");
    // "<?pi?>" has no data, so has_pi_data is false.
    EXPECT_FALSE(doc.node(pi).has_pi_data);
    EXPECT_EQ(doc.node(doc.node(pi).next_sibling).text, "c");
}

TEST(XmlTree, AttributesKeepDocumentOrderNamesAndRanges) {
    // The attribute values are decoded: &lt; and &#x41; become "<2A". Spaces around '=' are
    // accepted.
    const std::string text =
        "<r xmlns:p='urn:p'>\n  <e  z='3' p:a=\"&lt;2&#x41;\" xml:lang='en' xmlns:q='urn:q'\n q:b='x' plain = 'y'/></r>";
    Document doc = parse_ok(text);
    const NodeId e = element_children(doc, document_element(doc))[0];
    auto attrs = attributes(doc, e);
    ASSERT_EQ(attrs.size(), 5u);
    struct Expect {
        std::optional<std::string_view> ns;
        std::string_view local, value, qname;
    };
    // xmlns:q is declared after p:a in the same tag but still resolves q:b, since every
    // declaration in a tag applies to the whole tag. Unprefixed attributes get no namespace.
    const Expect expected[] = {
        {std::nullopt, "z", "3", "z"},
        {"urn:p", "a", "<2A", "p:a"},
        {kXmlNamespace, "lang", "en", "xml:lang"},
        {"urn:q", "b", "x", "q:b"},  // declared later in the same tag
        {std::nullopt, "plain", "y", "plain"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(attrs[i].name.namespace_uri, expected[i].ns) << i;
        EXPECT_EQ(attrs[i].name.local_name, expected[i].local) << i;
        EXPECT_EQ(attrs[i].value, expected[i].value) << i;
        EXPECT_EQ(slice(text, attrs[i].qualified_name), expected[i].qname) << i;
    }
    ASSERT_NE(find_attribute(doc, e, kXmlNamespace, "lang"), nullptr);
    EXPECT_EQ(find_attribute(doc, e, kXmlNamespace, "lang")->value, "en");
    // find_attribute matches the namespace and the local name together, so "lang" with no
    // namespace does not find xml:lang.
    EXPECT_EQ(find_attribute(doc, e, std::nullopt, "lang"), nullptr);
}

// A range runs from the opening '<' through the '>' of the end tag. A '>' inside a quoted value
// does not end the tag, the space in "</d >" is included, and a self-closing element covers just
// its own tag.
TEST(XmlTree, ElementByteRangesRunFromTheOpenerToTheEndOfTheEndTag) {
    const std::string text = "<a><b x='>'>t<c/></b>\n<d></d ></a>";
    Document doc = parse_ok(text);
    const NodeId a = document_element(doc);
    EXPECT_EQ(slice(text, doc.node(a).range), text);
    const std::vector<NodeId> kids = element_children(doc, a);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(slice(text, doc.node(kids[0]).range), "<b x='>'>t<c/></b>");
    EXPECT_EQ(slice(text, doc.node(kids[1]).range), "<d></d >");
    const NodeId c = element_children(doc, kids[0])[0];
    EXPECT_EQ(slice(text, doc.node(c).range), "<c/>");
}

TEST(XmlTree, CdataMergesWithAdjacentTextAndCommentsSplitIt) {
    // The CDATA section and the decoded &amp; join the text before them into one node,
    // "one<two>&three". The comment ends that node, and "four" starts a new one.
    Document doc = parse_ok("<a>one<![CDATA[<two>]]>&amp;three<!--x-->four</a>");
    const NodeId a = document_element(doc);
    std::vector<std::string_view> texts;
    for (NodeId c : children(doc, a))
        if (doc.node(c).kind == NodeKind::Text) texts.push_back(doc.node(c).text);
    EXPECT_EQ(texts, (std::vector<std::string_view>{"one<two>&three", "four"}));
}

TEST(XmlTree, DefaultNamespaceAppliesToElementsNotAttributes) {
    // xmlns='' undeclares the default namespace for b. Attribute k stays without a namespace even
    // inside the scope of urn:d.
    Document doc = parse_ok("<a xmlns='urn:d' k='v'><b xmlns=''/></a>");
    const NodeId a = document_element(doc);
    EXPECT_EQ(doc.node(a).name.namespace_uri, "urn:d");
    EXPECT_EQ(attributes(doc, a)[0].name.namespace_uri, std::nullopt);
    EXPECT_EQ(doc.node(element_children(doc, a)[0]).name.namespace_uri, std::nullopt);
}

TEST(XmlTree, DeclaredEncodingIsIgnoredForDecodedText) {
    // The bytes C3 A9 come out unchanged, so the text is not decoded again as UTF-16 because of
    // the declaration.
    Document doc = parse_ok("<?xml version='1.0' encoding='UTF-16'?><a>\xC3\xA9</a>");
    EXPECT_EQ(doc.node(doc.node(document_element(doc)).first_child).text, "\xC3\xA9");
}

TEST(XmlTree, DocumentOutlivesMoves) {
    std::vector<Document> docs;
    // Growing the vector moves the Documents it already holds, yet the last Document still returns
    // its text and attribute value.
    for (int i = 0; i < 4; ++i) docs.push_back(parse_ok("<a b='x'>t</a>"));
    const Document& d = docs.back();
    EXPECT_EQ(d.node(d.node(document_element(d)).first_child).text, "t");
    EXPECT_EQ(attributes(d, document_element(d))[0].value, "x");
}

// Each text must fail with exactly this message. Positions are 1-based line:column. For
// "<a><b></a>", column 7 is the '<' of "</a>". For the duplicate-b case, column 10 is the second
// b. p:x and q:x clash because both prefixes map to 'u'.
TEST(XmlTree, ErrorMessages) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", "the document does not have a root node"},
        {"<!-- only -->", "the document does not have a root node"},
        {"<a><b></b>", "the root node was opened but never closed"},
        {"<a><b></a>", "expected 'b' tag, not 'a' at 1:7"},
        {"</a>", "unexpected close tag at 1:1"},
        {"<a>&foo;</a>", "unknown entity reference 'foo' at 1:4"},
        {"<a>&amp</a>", "malformed entity reference at 1:4"},
        {"<a>&#1;</a>", "a non-XML character '\\u{1}' found at 1:4"},
        {"<a>\x01</a>", "a non-XML character '\\u{1}' found at 1:4"},
        {"<a>&#0;</a>", "a non-XML character '\\0' found at 1:4"},
        {"<a b=\"x<y\"/>", "unescaped '<' found at 1:8"},
        {"<a b='1' b='2'/>", "attribute 'b' at 1:10 is already defined"},
        {"<a xmlns:p='u' xmlns:q='u' p:x='1' q:x='2'/>", "attribute 'q:x' at 1:36 is already defined"},
        {"<a xmlns:p='u' xmlns:p='v'/>", "namespace 'p' at 1:16 is already defined"},
        {"<p:a/>", "an unknown namespace prefix 'p' at 1:2"},
        {"<a>\n <b p:c='1'/></a>", "an unknown namespace prefix 'p' at 2:5"},
        {"<a xmlns:xml='urn:other'/>", "'xml' namespace prefix mapped to wrong URI at 1:4"},
        {"<a xmlns:p='http://www.w3.org/XML/1998/namespace'/>",
         "the 'xml' namespace URI is used for not 'xml' prefix at 1:4"},
        {"<a xmlns:p='http://www.w3.org/2000/xmlns/'/>", "the 'xmlns' URI is used at 1:4, but it must not be declared"},
        {"<a xmlns:xmlns='u'/>", "the 'xmlns' prefix is used at 1:4, but it must not be"},
        {"<a><!-- x -- y --></a>", "comment at 1:4 contains '--'"},
        {"<a>x]]>y</a>", "']]>' at 1:5 is not allowed inside a character data"},
        {"<a><?xml version='1.0'?></a>", "unexpected XML declaration at 1:4"},
        {"<a", "unexpected end of stream"},
        {"<a><![CDATA[x", "unexpected end of stream"},
        {"<a/><b/>", "unknown token at 1:5"},
        {"<a>\n  <1/></a>", "invalid name token at 2:4"},
        {"<!DOCTYPE a><a/>", "XML with DTD detected"},
        {"<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "XML with DTD detected"},
    };
    // ASSERT_FALSE ends the test at the first case that parses, so the cases after it are not
    // checked.
    for (const Case& c : cases) {
        auto result = parse(c.text);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().message, c.message) << c.text;
    }
}

TEST(XmlTree, PositionsCountCharactersNotBytes) {
    // "<a>" takes columns 1 to 3, é is column 4 and € is column 5, so "</b>" starts at column 6
    // although it starts at byte offset 8.
    auto result = parse("<a>\xC3\xA9\xE2\x82\xAC</b>");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "expected 'a' tag, not 'b' at 1:6");
}

std::string repeated(std::string_view piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// The root node counts as well: root, <r> and 99998 <e/> make 100000 nodes, which is accepted, and
// 99999 <e/> go one over.
TEST(XmlTree, NodeLimitCountsTheRootAndEveryNode) {
    // root + <r> + 99998 children = 100000 nodes: accepted; one more is not.
    const std::string fits = "<r>" + repeated("<e/>", 99998) + "</r>";
    EXPECT_TRUE(parse(fits).has_value());
    const std::string over = "<r>" + repeated("<e/>", 99999) + "</r>";
    auto result = parse(over);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "nodes limit reached");
    // Text and comments count too.
    ParseOptions small;
    small.max_nodes = 3;
    // With max_nodes 3, root, r and the text node fit exactly. The comment node would be the
    // fourth.
    EXPECT_TRUE(parse("<r>text</r>", small).has_value());
    EXPECT_EQ(parse("<r>text<!--c--></r>", small).error().message, "nodes limit reached");
}

TEST(XmlTree, HostileSizesStayLinear) {
    // Deep nesting: expat and the builder keep explicit stacks.
    const size_t depth = 50000;
    const std::string deep = repeated("<a>", depth) + repeated("</a>", depth);
    auto deep_doc = parse(deep);
    ASSERT_TRUE(deep_doc.has_value());
    // 50000 nested <a> elements plus the root give depth + 1 nodes.
    EXPECT_EQ(deep_doc->nodes.size(), depth + 1);

    // A long attribute list on one element, with a repeat at the very end.
    std::string tag = "<a xmlns:p='urn:p'";
    for (int i = 0; i < 50000; ++i) tag += " p:n" + std::to_string(i) + "='v'";
    EXPECT_TRUE(parse(tag + "/>").has_value());
    // q is bound to the same URI as p, so q:n7 has the same expanded name as p:n7, one of the
    // first attributes, and must be found as a duplicate among 50000.
    auto dup = parse(tag + " xmlns:q='urn:p' q:n7='w'/>");
    ASSERT_FALSE(dup);
    EXPECT_NE(dup.error().message.find("attribute 'q:n7' at"), std::string::npos);

    // Many prefix declarations in scope: each lookup stays constant time.
    std::string decls = "<a";
    // 20000 prefixes are declared on one element, and each of the 20000 children resolves p0
    // against them.
    for (int i = 0; i < 20000; ++i) decls += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
    decls += ">" + repeated("<p0:e/>", 20000) + "</a>";
    EXPECT_TRUE(parse(decls).has_value());

    // Huge text in one node.
    const std::string big = "<a>" + std::string(4 << 20, 'x') + "</a>";
    auto big_doc = parse(big);
    ASSERT_TRUE(big_doc.has_value());
    EXPECT_EQ(big_doc->node(big_doc->node(document_element(*big_doc)).first_child).text.size(), size_t{4} << 20);
}

TEST(XmlTree, TooManyNamespacesAreRefused) {
    std::string text = "<a>";
    // 65537 default namespace declarations, each with a different URI, go past 2^16 = 65536.
    for (int i = 0; i < 65537; ++i) text += "<b xmlns='urn:" + std::to_string(i) + "'/>";
    text += "</a>";
    ParseOptions options;
    // The node limit is raised so that it is not what stops this document.
    options.max_nodes = 1000000;
    auto result = parse(text, options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "more than 2^16 unique namespaces were parsed");
}

}  // namespace
}  // namespace tessora::xml
