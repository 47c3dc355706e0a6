/*
 * Tests the RDF grammar walk that validate_property_element_list runs over the children of
 * rdf:RDF, and the helpers it relies on: bookkeeping in RdfNodeState, classification of RDF terms,
 * detection of blank text, and the exception for iX:changes. walk turns success into an empty
 * string and failure into the error text, so each case compares a single string. The table groups
 * its cases by the rule that rejects them, and the later tests call single functions directly. The
 * final tests check that very many attributes and very deep nesting stay within the walk's limits.
 */
#include "metadata/rdf_walk.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::metadata {
namespace {

using testing::parse_rdf;

// A fresh state and a fresh about slot are used for each call, so nothing carries over from one
// case to the next.
std::string walk(const testing::Packet& p) {
    RdfNodeState state;
    std::optional<std::string_view> about;
    auto r = validate_property_element_list(p.doc, p.rdf, true, false, state, about, p.text);
    return r ? "" : r.error().text;
}

std::string walk_rdf(std::string_view body) { return walk(*parse_rdf(body)); }

// An empty rdf:about is used so the wrapped body never conflicts with another top-level about
// value.
std::string in_description(std::string_view body) {
    return "<rdf:Description rdf:about=''>" + std::string(body) + "</rdf:Description>";
}

TEST(RdfWalk, GrammarCases) {
    // Both namespaces are spelled out because the duplicate-property messages name properties as
    // {uri}name.
    const std::string dc = std::string(ns::kDc);
    const std::string ex = std::string(testing::kExampleNs);
    struct Case {
        std::string body;
        std::string error;  // empty: accepted
    };
    // The cases show the following. An empty top-level about agrees with any other about value,
    // while a and b conflict; an about on a nested Description is not compared. parseType values
    // are case-sensitive. Repeated items in a Bag are allowed. A property declared once as an
    // attribute and once as an element in separate top-level Descriptions is a duplicate, even
    // when one of them uses the old dc namespace.
    const Case cases[] = {
        // Accepted forms.
        {"", ""},
        {"\n  <!-- c -->\n  " + in_description("<dc:format>application/pdf</dc:format>") + "\n", ""},
        {in_description("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"), ""},
        {in_description("<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>a</rdf:li></rdf:Bag></dc:subject>"), ""},
        {in_description("<ex:s rdf:parseType='Resource'><ex:a>1</ex:a><ex:b>2</ex:b></ex:s>"), ""},
        {in_description("<ex:s> <!-- c --> <rdf:Description><ex:a>1</ex:a></rdf:Description>\n</ex:s>"), ""},
        {in_description("<ex:s><ex:Typed ex:a='1'/></ex:s>"), ""},
        {in_description("<ex:p rdf:datatype='d' xml:lang='en'>v</ex:p>"), ""},
        {in_description("<ex:p rdf:resource='http://x' ex:q='1'/>"), ""},
        {in_description("<ex:p ex:a='1' ex:b='2' xml:lang='en'/>"), ""},
        {in_description("<ex:p rdf:value='v' rdf:nodeID='n'/>"), ""},
        {in_description("<ex:p rdf:nodeID='n' rdf:value='v'/>"), ""},
        {in_description("<ex:p/>"), ""},
        {in_description("<ex:p><rdf:Description><rdf:value>v</rdf:value><ex:q>1</ex:q></rdf:Description></ex:p>"),
         ""},
        {"<rdf:Description rdf:about=''/><rdf:Description rdf:about='u'/>", ""},
        {"<rdf:Description rdf:about='u'/><rdf:Description rdf:about='u'/>", ""},
        {"<rdf:Description ID='i'/><rdf:Description about='u' dc:format='a/b'/>", ""},
        {in_description("<iX:changes><rdf:li/><rdf:li/></iX:changes>"), ""},
        {in_description("<iX:changes xml:lang='en'><![CDATA[x]]></iX:changes>"), ""},

        // Element lists.
        {"hello", "expected RDF element"},
        {"\xC2\xA0", "expected RDF element"},
        {"\xE2\x80\x83" + in_description(""), ""},  // an em space is blank
        {in_description("text"), "expected RDF element"},
        {in_description("<?pi data?>"), "expected RDF element"},
        {in_description("<rdf:about>x</rdf:about>"), "invalid RDF property-element name"},
        {in_description("<rdf:Description/>"), "invalid RDF property-element name"},
        {in_description("<rdf:bagID>x</rdf:bagID>"), "invalid RDF property-element name"},
        {in_description("<ex:p rdf:parseType='Literal'>x</ex:p>"), "rdf:parseType Literal is not allowed in XMP"},
        {in_description("<ex:p rdf:parseType='Collection'/>"), "rdf:parseType Collection is not allowed in XMP"},
        {in_description("<ex:p rdf:parseType='Other'/>"), "unsupported rdf:parseType value"},
        {in_description("<ex:p xml:lang='en' rdf:parseType='resource'/>"), "unsupported rdf:parseType value"},

        // Node elements.
        {"<rdf:li/>", "node element must be rdf:Description or a typed node"},
        {"<ex:Thing/>", "top-level typed RDF node is not allowed"},
        {"<rdf:Bag/>", "top-level typed RDF node is not allowed"},
        {"<rdf:Description rdf:about='' rdf:ID='i'/>", "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {"<rdf:Description rdf:nodeID='n' about=''/>",
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {"<rdf:Description rdf:resource='r'/>", "invalid RDF node-element attribute"},
        {"<rdf:Description rdf:about='a'/><rdf:Description rdf:about='b'/>", "mismatched top-level rdf:about values"},
        {in_description("<ex:s><rdf:Description rdf:about='a'/></ex:s>") + "<rdf:Description rdf:about='b'/>", ""},
        {in_description("<ex:s><ex:Typed rdf:parseType='x'/></ex:s>"), "invalid RDF node-element attribute"},

        // Empty properties.
        {in_description("<ex:p ex:a='1'>text</ex:p>"), "nested content is not allowed on an empty RDF property"},
        {in_description("<ex:p ex:a='1'><!-- c --></ex:p>"), ""},
        {in_description("<ex:p rdf:resource='a' rdf:datatype='b'/>"), "unrecognized empty-property attribute"},
        {in_description("<ex:p rdf:nodeID='n' rdf:resource='r'/>"), "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {in_description("<ex:p rdf:value='v' rdf:resource='r'/>"), "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {in_description("<ex:p rdf:resource='r' rdf:nodeID='n'/>"), "conflicting rdf:resource and rdf:nodeID"},
        {in_description("<ex:p rdf:resource='r' rdf:value='v'/>"), "conflicting rdf:value and rdf:resource"},
        {in_description("<ex:p rdf:value='v' plain='x'/>"), "qualifier has no XML namespace"},
        {in_description("<ex:p plain='x'/>"), "property plain has no XML namespace"},

        // Literal properties.
        {in_description("<ex:p rdf:datatype='d'>a<ex:b/></ex:p>"), "invalid child of literal RDF property"},
        {in_description("<ex:p rdf:datatype='d' ex:q='1'>a</ex:p>"), "invalid literal-property attribute"},

        // Resource properties.
        {in_description("<ex:s><rdf:Description/><rdf:Description/></ex:s>"),
         "resource property must contain exactly one RDF node element"},
        {in_description("<ex:s>text<rdf:Description/></ex:s>"),
         "resource property must contain exactly one RDF node element"},
        {in_description("<ex:s><?pi?></ex:s>"), "resource property must contain exactly one RDF node element"},

        // parseType Resource.
        {in_description("<ex:s rdf:parseType='Resource' ex:q='1'/>"), "invalid rdf:parseType Resource attribute"},

        // Node state.
        {in_description("<ex:p xml:lang='en'><rdf:Description><rdf:value xml:lang='de'>v</rdf:value>"
                        "</rdf:Description></ex:p>"),
         "duplicate qualifier on rdf:value property"},
        {in_description("<ex:p><rdf:Description><rdf:value rdf:resource='v' ex:q='1'/><ex:q>2</ex:q>"
                        "</rdf:Description></ex:p>"),
         "duplicate field and qualifier on rdf:value property"},
        {in_description("<ex:p><rdf:Bag><rdf:value>x</rdf:value></rdf:Bag></ex:p>"), "misplaced rdf:value element"},
        {in_description("<rdf:value>x</rdf:value>"), "misplaced rdf:value element"},
        {in_description("<rdf:li>x</rdf:li>"), "misplaced rdf:li element"},
        {in_description("<ex:s rdf:parseType='Resource'><rdf:li>x</rdf:li></ex:s>"), "misplaced rdf:li element"},
        {"<rdf:Description dc:title='a'/>" + in_description("<dc:title>b</dc:title>"),
         "XMP property {" + dc + "}title is declared more than once"},
        {"<rdf:Description dc:title='a'/>" + in_description("<dcold:title>b</dcold:title>"),
         "XMP property {" + dc + "}title is declared more than once"},
        {in_description("<ex:s rdf:parseType='Resource'><ex:a>1</ex:a><ex:a>2</ex:a></ex:s>"),
         "XMP property {" + ex + "}a is declared more than once"},
        {in_description("<ex:s><rdf:Description ex:a='1'><ex:a>2</ex:a></rdf:Description></ex:s>"),
         "XMP property {" + ex + "}a is declared more than once"},

        // iX:changes is skipped only at the top level and only under that prefix.
        {in_description("<ex:s rdf:parseType='Resource'><iX:changes><rdf:li/><rdf:li/></iX:changes></ex:s>"),
         "resource property must contain exactly one RDF node element"},
        {in_description("<ix2:changes><rdf:li/><rdf:li/></ix2:changes>"),
         "resource property must contain exactly one RDF node element"},
        {in_description("<iX:changes ex:a='1'><rdf:li/><rdf:li/></iX:changes>"),
         "nested content is not allowed on an empty RDF property"},
    };
    // The body is included in each failure message, so a failing case can be found in the table.
    for (const Case& c : cases) EXPECT_EQ(walk_rdf(c.body), c.error) << c.body;
}

// The property is found by walking the tree by hand, so validate_resource_property can be called
// without the walk's choice of form in front of it.
TEST(RdfWalk, ResourceFormRefusesOtherAttributesWhenCalledDirectly) {
    // The walk chooses the resource form only when every attribute is
    // xml:lang; called directly, the form still checks its attributes.
    auto p = testing::parse_rdf(in_description("<ex:s ex:q='1'><rdf:Description/></ex:s>"));
    const xml::NodeId description = xml::element_children(p->doc, p->rdf)[0];
    const xml::NodeId property = xml::element_children(p->doc, description)[0];
    RdfNodeState parent;
    std::optional<std::string_view> about;
    // A fresh parent state is used, so the only possible error is the one about the attribute.
    auto r = validate_resource_property(p->doc, property, parent, about, p->text);
    ASSERT_FALSE(r);
    // The test checks both the error kind and the exact text.
    EXPECT_EQ(r.error(), (XmpError{XmpErrorKind::NotXmpRdf, "invalid resource-property attribute"}));
}

// add_qualifier rejects a qualifier that repeats one already recorded. add_child returns a bool on
// success, which is true here only for rdf:value. The accepts field is set directly to choose
// which RDF children the state allows.
TEST(RdfWalk, NodeStateBookkeeping) {
    RdfNodeState state;
    EXPECT_TRUE(state.add_qualifier("u", "q"));
    auto dup = state.add_qualifier("u", "q");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().text, "duplicate qualifier {u}q");

    state.accepts = RdfAccepts::Li;
    auto li = state.add_child(ns::kRdf, "li");
    ASSERT_TRUE(li);
    EXPECT_FALSE(*li);
    // A second rdf:li is accepted because items are never stored in children.
    EXPECT_TRUE(state.add_child(ns::kRdf, "li"));  // items are never recorded
    EXPECT_TRUE(state.children.empty());

    state.accepts = RdfAccepts::Value;
    auto value = state.add_child(ns::kRdf, "value");
    ASSERT_TRUE(value);
    EXPECT_TRUE(*value);
    // Names in the old dc namespace are stored under the current dc name built by state.name. That
    // is why the walk reports dc and dcold versions of a property as duplicates.
    auto old_dc = state.add_child(ns::kDcOld, "title");
    ASSERT_TRUE(old_dc);
    EXPECT_EQ(state.children.count(state.name(ns::kDc, "title")), 1u);
}

// The empty about on the first Description does not fill the slot. After the second Description,
// the slot holds uuid:1.
TEST(RdfWalk, TopLevelAboutValueIsKeptForTheCaller) {
    auto p = testing::parse_rdf("<rdf:Description rdf:about=''/><rdf:Description rdf:about='uuid:1'/>");
    RdfNodeState state;
    std::optional<std::string_view> about;
    ASSERT_TRUE(validate_property_element_list(p->doc, p->rdf, true, false, state, about, p->text));
    EXPECT_EQ(about, std::optional<std::string_view>("uuid:1"));
}

// With 5000 distinct attributes, used both as properties and as qualifiers of an rdf:value
// property, the walk must report no duplicates and finish.
TEST(RdfWalk, ThousandsOfQualifiersAndDeepTreesStayBounded) {
    std::string attrs;
    for (int i = 0; i < 5000; ++i) attrs += " ex:a" + std::to_string(i) + "='v'";
    EXPECT_EQ(walk_rdf("<rdf:Description" + attrs + "/>"), "");
    EXPECT_EQ(walk_rdf(in_description("<ex:p rdf:value='v'" + attrs + "/>")), "");

    // Deeper than any packet the depth check lets through: the walk stops at its
    // own cap instead of recursing without bound.
    std::string deep;
    // 3000 nested parseType Resource levels are far more than the 512 named in the expected error.
    for (int i = 0; i < 3000; ++i) deep += "<ex:s rdf:parseType='Resource'>";
    for (int i = 0; i < 3000; ++i) deep += "</ex:s>";
    EXPECT_EQ(walk_rdf(in_description(deep)), "XML nesting depth exceeds 512");
}

// Only names in the rdf namespace are classified, and the match is case-sensitive. value and Bag
// give Other, and aboutEachPrefix is an OldTerm.
TEST(RdfWalk, Terms) {
    EXPECT_EQ(rdf_term(std::nullopt, "RDF"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(ns::kDc, "about"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(ns::kRdf, "value"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(ns::kRdf, "Bag"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(ns::kRdf, "about"), RdfTerm::About);
    EXPECT_EQ(rdf_term(ns::kRdf, "About"), RdfTerm::Other);
    EXPECT_EQ(rdf_term(ns::kRdf, "aboutEachPrefix"), RdfTerm::OldTerm);
    EXPECT_EQ(rdf_term(ns::kRdf, "li"), RdfTerm::Li);

    // On rdf:Description, about and ID without a prefix are read as About and ID, but nodeID
    // without a prefix is Other. On a typed node, about without a prefix is Other.
    auto p = testing::parse_rdf("<rdf:Description about='a' ID='i' nodeID='n'/><ex:T about='a'/>");
    const auto tops = xml::element_children(p->doc, p->rdf);
    const auto attrs = xml::attributes(p->doc, tops[0]);
    EXPECT_EQ(rdf_attribute_term(p->doc, tops[0], attrs[0]), RdfTerm::About);
    EXPECT_EQ(rdf_attribute_term(p->doc, tops[0], attrs[1]), RdfTerm::ID);
    EXPECT_EQ(rdf_attribute_term(p->doc, tops[0], attrs[2]), RdfTerm::Other);
    EXPECT_EQ(rdf_attribute_term(p->doc, tops[1], xml::attributes(p->doc, tops[1])[0]), RdfTerm::Other);
}

// The three no-break spaces named in the comments are not blank. The multibyte sequence in the
// third check is accepted as blank.
TEST(RdfWalk, BlankTextExcludesNoBreakSpaces) {
    EXPECT_TRUE(is_xmp_blank_text(""));
    EXPECT_TRUE(is_xmp_blank_text(" \t\r\n\x0B\x0C\x1C\x1F"));
    EXPECT_TRUE(is_xmp_blank_text("\xE1\x9A\x80\xE2\x80\x80\xE2\x80\xA8\xE2\x81\x9F\xE3\x80\x80"));
    EXPECT_FALSE(is_xmp_blank_text("\xC2\xA0"));      // U+00A0
    EXPECT_FALSE(is_xmp_blank_text("\xE2\x80\x87"));  // U+2007
    EXPECT_FALSE(is_xmp_blank_text("\xE2\x80\xAF"));  // U+202F
    EXPECT_FALSE(is_xmp_blank_text(" x "));
}

// The five properties cover iX:changes with an element child, with text, under the prefix ix2,
// with xml:lang and CDATA, and under the longer name changesX.
TEST(RdfWalk, IgnoredIxChanges) {
    auto p = testing::parse_rdf(
        in_description("<iX:changes><ex:a/></iX:changes><iX:changes>text</iX:changes><ix2:changes><ex:a/></ix2:changes>"
                       "<iX:changes xml:lang='en'><![CDATA[x]]></iX:changes><iX:changesX><ex:a/></iX:changesX>"));
    const auto props = xml::element_children(p->doc, xml::element_children(p->doc, p->rdf)[0]);
    ASSERT_EQ(props.size(), 5u);
    // Only items 0 and 3 are ignored. Text content, another prefix and a longer local name all
    // keep the property.
    EXPECT_TRUE(is_ignored_ix_changes_property(p->doc, props[0], p->text));
    EXPECT_FALSE(is_ignored_ix_changes_property(p->doc, props[1], p->text));
    EXPECT_FALSE(is_ignored_ix_changes_property(p->doc, props[2], p->text));
    EXPECT_TRUE(is_ignored_ix_changes_property(p->doc, props[3], p->text));
    EXPECT_FALSE(is_ignored_ix_changes_property(p->doc, props[4], p->text));
    // A text that does not hold the element's range.
    EXPECT_FALSE(is_ignored_ix_changes_property(p->doc, props[0], "<iX:changes>"));
}

}  // namespace
}  // namespace tessora::metadata
