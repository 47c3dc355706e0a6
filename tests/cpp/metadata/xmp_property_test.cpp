/*
 * Tests XmpProperty, the view of one XMP property written as an attribute or as a property
 * element, and the free functions that list descriptions, properties, structure fields and array
 * items of a parsed packet. Each test builds a packet with the fixture helpers and reads
 * properties from the parsed tree. It then compares the reported value, shape, namespace and
 * written prefix with what the RDF text spells out. Table-driven cases print their input body with
 * each failing expectation.
 */
#include "metadata/xmp_property.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::metadata {
namespace {

using testing::parse_description;
using testing::parse_rdf;

// Copies the value into a std::string so the expectations can tell an absent value (nullopt) from
// an empty one ("").
std::optional<std::string> value_of(const XmpProperty& p) {
    auto v = p.value();
    if (!v) return std::nullopt;
    return std::string(*v);
}

// The first property element of the first description.
XmpProperty first_element_property(const testing::Packet& p) {
    // at checks its index, so a fixture that produces no description, or a description with no
    // element child, fails the test instead of reading out of range.
    const xml::NodeId description = top_level_descriptions(p.doc, p.rdf).at(0);
    return XmpProperty::of_element(p.doc, xml::element_children(p.doc, description).at(0));
}

TEST(XmpProperty, ValueShapes) {
    // value is nullopt when the property has no value; kind is nullopt when it is not an array;
    // items counts the array items; qualified says whether a qualified value was found.
    struct Case {
        std::string body;
        std::optional<std::string> value;
        bool simple;
        std::optional<XmpArrayKind> kind;
        size_t items;
        bool qualified;
    };
    // Traced from the rows: a comment before the text leaves an empty value. rdf:value wins over
    // rdf:resource, and an unprefixed value attribute is not read. Elements other than rdf:li are
    // not counted, so the Bag with ex:x between two items still has 2. ex:x before rdf:Alt still
    // gives an Alt. Text before an rdf:Description keeps that text as the value, but the property
    // is no longer simple.
    const Case cases[] = {
        {"<ex:p>v</ex:p>", "v", true, std::nullopt, 0, false},
        {"<ex:p>  v \n</ex:p>", "  v \n", true, std::nullopt, 0, false},
        {"<ex:p/>", "", true, std::nullopt, 0, false},
        {"<ex:p><!-- c --></ex:p>", "", true, std::nullopt, 0, false},
        {"<ex:p><!-- c -->v</ex:p>", "", true, std::nullopt, 0, false},
        {"<ex:p rdf:resource='http://r'/>", "http://r", true, std::nullopt, 0, false},
        {"<ex:p rdf:value='v' rdf:resource='r'/>", "v", true, std::nullopt, 0, false},
        {"<ex:p value='v'/>", "", true, std::nullopt, 0, false},
        // Whitespace before the container is the value, yet the property is an array.
        {"<dc:title>\n   <rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt>\n</dc:title>", "\n   ", false,
         XmpArrayKind::Alt, 1, false},
        {"<ex:p><rdf:Seq><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Seq></ex:p>", std::nullopt, false,
         XmpArrayKind::Seq, 2, false},
        {"<ex:p><rdf:Bag><rdf:li>a</rdf:li><ex:x/><rdf:li>b</rdf:li></rdf:Bag></ex:p>", std::nullopt, false,
         XmpArrayKind::Bag, 2, false},
        {"<ex:p><ex:x/><rdf:Alt/></ex:p>", std::nullopt, false, XmpArrayKind::Alt, 0, false},
        {"<ex:p rdf:parseType='Resource'/>", "", false, std::nullopt, 0, false},
        {"<ex:p rdf:parseType='Resource'><ex:a>1</ex:a></ex:p>", std::nullopt, false, std::nullopt, 0, false},
        // Qualified values: the rdf:value element carries the value.
        {"<ex:p><rdf:Description><rdf:value>v</rdf:value><ex:q>1</ex:q></rdf:Description></ex:p>", "v", true,
         std::nullopt, 0, true},
        {"<ex:p><rdf:Description><rdf:value>v</rdf:value></rdf:Description><ex:other/></ex:p>", std::nullopt,
         false, std::nullopt, 0, false},
        {"<ex:p>t<rdf:Description><rdf:value>v</rdf:value></rdf:Description><ex:other/></ex:p>", "t", false,
         std::nullopt, 0, false},
        {"<ex:p rdf:parseType='Resource'><rdf:value><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></rdf:value>"
         "<ex:q>1</ex:q></ex:p>",
         std::nullopt, false, XmpArrayKind::Bag, 1, true},
        {"<ex:p rdf:parseType='Resource'><rdf:value rdf:resource='r'/></ex:p>", "r", true, std::nullopt, 0, true},
    };
    for (const Case& c : cases) {
        auto p = parse_description(c.body);
        // The property under test is the first element child of the single description that
        // parse_description wraps around the body.
        const XmpProperty prop = first_element_property(*p);
        EXPECT_EQ(value_of(prop), c.value) << c.body;
        EXPECT_EQ(prop.is_simple(), c.simple) << c.body;
        EXPECT_EQ(prop.array_kind(), c.kind) << c.body;
        EXPECT_EQ(prop.array_items().size(), c.items) << c.body;
        // This checks only that a qualified value exists. Its content shows up through value(), as
        // in the rdf:value rows.
        EXPECT_EQ(prop.qualified_value().has_value(), c.qualified) << c.body;
    }
}

TEST(XmpProperty, AttributesAreSimpleValues) {
    auto p = parse_rdf("<rdf:Description rdf:about='' xml:lang='en' pdfa:part='1'/>");
    // xml:lang on the description is returned as a property, but rdf:about is not, so two
    // attribute properties come back in the order they were written.
    const XmpProperties props = top_level_properties(p->doc, p->rdf, p->text);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].local_name(), "lang");
    EXPECT_EQ(props[0].namespace_uri(), std::optional<std::string_view>(ns::kXml));
    const XmpProperty& part = props[1];
    EXPECT_TRUE(part.is_attribute());
    EXPECT_EQ(value_of(part), "1");
    EXPECT_TRUE(part.is_simple());
    EXPECT_EQ(part.array_kind(), std::nullopt);
    EXPECT_TRUE(part.array_items().empty());
    EXPECT_EQ(part.qualified_value(), std::nullopt);
    // prefix() reads the prefix as written in the packet text, here pdfa, even though the fixture
    // binds pdfa to the pdfaid URI.
    EXPECT_EQ(part.prefix(p->text), std::optional<std::string_view>("pdfa"));
    // An attribute property yields no structure fields.
    EXPECT_EQ(structured_xmp_fields(part), std::nullopt);
}

TEST(XmpProperty, PrefixAsWritten) {
    auto p = parse_rdf(
        "<rdf:Description><pdfaid:part>1</pdfaid:part><part xmlns='http://www.aiim.org/pdfa/ns/id/'>1</part>"
        "<pdfaid:amd\n>1</pdfaid:amd></rdf:Description>");
    const XmpProperties props = top_level_properties(p->doc, p->rdf, p->text);
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[0].prefix(p->text), std::optional<std::string_view>("pdfaid"));
    // This element binds the pdfaid URI through a default namespace, so it has a namespace URI but
    // no written prefix.
    EXPECT_EQ(props[1].prefix(p->text), std::nullopt);
    EXPECT_EQ(props[1].namespace_uri(), std::optional<std::string_view>(ns::kPdfaId));
    // The newline before '>' ends the scanned name, so the prefix is still just pdfaid.
    EXPECT_EQ(props[2].prefix(p->text), std::optional<std::string_view>("pdfaid"));

    // Only TAB, LF, FF, CR, space, '/' and '>' end the scanned name: a
    // vertical tab (which a parsed packet cannot hold) would be kept.
    auto q = parse_description("<e ex:b='1'/>");
    std::string text = q->text;
    const XmpProperty e = first_element_property(*q);
    // range.start points at '<'. So +2 is the space after the element name e, and putting '\v'
    // there joins e to the attribute name ex:b in the scan.
    text[q->doc.node(e.element).range.start + 2] = '\v';
    EXPECT_EQ(e.prefix(text), std::optional<std::string_view>("e\vex"));
    // With the space left in place, the scanned name is just e. It has no colon and so no prefix.
    EXPECT_EQ(e.prefix(q->text), std::nullopt);
    // A text too short to hold the element's range gives nullopt.
    EXPECT_EQ(e.prefix("short"), std::nullopt);
}

TEST(XmpProperty, OldDublinCoreReadsAsCurrent) {
    auto p = parse_rdf("<rdf:Description dcold:format='a/b'><dcold:title>t</dcold:title></rdf:Description>");
    const XmpProperties props = top_level_properties(p->doc, p->rdf, p->text);
    ASSERT_EQ(props.size(), 2u);
    // Both the dcold attribute and the dcold element report the current dc URI.
    for (const XmpProperty& prop : props) EXPECT_EQ(prop.namespace_uri(), std::optional<std::string_view>(ns::kDc));
    EXPECT_EQ(property_nodes(p->doc, p->rdf, ns::kDc, "title").size(), 1u);
    EXPECT_EQ(property_nodes(p->doc, p->rdf, ns::kDc, "format").size(), 0u);  // attributes never match
    // Unlike property_nodes, first_document_property also considers attributes, so it finds
    // dcold:format.
    const auto first = first_document_property(p->doc, p->rdf, p->text, ns::kDc, "format");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->is_attribute());
}

TEST(XmpProperty, DocumentLists) {
    auto p = parse_rdf(
        "<rdf:Description rdf:about='' rdf:ID='i' pdfaid:part='1' rdf:parseType='Resource'>"
        "<pdfaid:part>2</pdfaid:part><iX:changes><ex:a/></iX:changes>"
        "<pdfaExtension:schemas><rdf:Bag/></pdfaExtension:schemas></rdf:Description>"
        "<ex:NotADescription ex:x='1'/>"
        "<rdf:Description rdf:nodeID='n'><pdfaid:part>3</pdfaid:part></rdf:Description>");
    // ex:NotADescription sits between the two descriptions but is not counted, so two descriptions
    // remain.
    EXPECT_EQ(top_level_descriptions(p->doc, p->rdf).size(), 2u);
    const XmpProperties all = top_level_properties(p->doc, p->rdf, p->text);
    std::vector<std::string> names;
    for (const XmpProperty& prop : all) names.push_back(std::string(prop.local_name()));
    // rdf:about, rdf:ID and rdf:nodeID are left out, while rdf:parseType on the description comes
    // back as a property. iX:changes is missing, pdfaExtension:schemas is kept, and the second
    // description's part comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"part", "parseType", "part", "schemas", "part"}));
    EXPECT_EQ(xmp_properties(p->doc, p->rdf, p->text).size(), 4u);
    EXPECT_EQ(property_nodes(p->doc, p->rdf, ns::kPdfaId, "part").size(), 2u);
    EXPECT_EQ(property_nodes(p->doc, p->rdf, ns::kIx, "changes").size(), 1u);  // not excluded here
    const auto first = first_document_property(p->doc, p->rdf, p->text, ns::kPdfaId, "part");
    ASSERT_TRUE(first);
    // The attribute pdfaid:part='1' comes before the element holding 2, so the first property
    // found is the attribute.
    EXPECT_EQ(value_of(*first), "1");
    EXPECT_EQ(first_document_property(p->doc, p->rdf, p->text, ns::kPdfaId, "amd"), std::nullopt);
}

TEST(XmpProperty, FieldsOfStructures) {
    auto p = parse_description(
        "<ex:s rdf:parseType='Resource' ex:attr='1' xml:lang='en' rdf:ID='i' plain='2'>"
        "<ex:a>1</ex:a><rdf:value>v</rdf:value><ex:a>2</ex:a></ex:s>");
    const XmpProperty s = first_element_property(*p);
    const XmpProperties children = child_properties(p->doc, s.element);
    std::vector<std::string> names;
    for (const XmpProperty& c : children) names.push_back(std::string(c.local_name()));
    // Attribute properties come first, then element children in order. rdf:parseType, xml:lang and
    // rdf:ID are left out, the unprefixed plain attribute is kept, and rdf:value counts as a
    // child.
    EXPECT_EQ(names, (std::vector<std::string>{"attr", "plain", "a", "value", "a"}));
    // fields matches both namespace and local name: both ex:a elements match, and nothing matches
    // under the dc URI.
    EXPECT_EQ(fields(p->doc, s.element, testing::kExampleNs, "a").size(), 2u);
    EXPECT_TRUE(fields(p->doc, s.element, ns::kDc, "a").empty());
    EXPECT_TRUE(child_properties(p->doc, p->doc.node(s.element).first_child).empty());  // a text node
    // The rdf:value child makes the property a qualified value, so the
    // structure is read from the rdf:value element, which has no fields.
    EXPECT_EQ(structured_xmp_fields(s), std::nullopt);

    struct Case {
        std::string body;
        // nullopt means the property is not read as a structure at all, which differs from a
        // structure with zero fields.
        std::optional<size_t> fields;
    };
    // From the rows: a lone rdf:Description child is read as the structure, and whitespace around
    // it is allowed. Its attributes and its elements both count as fields. Any other element
    // beside it, or plain text, means the property is not read as a structure.
    const Case cases[] = {
        {"<ex:s rdf:parseType='Resource'><ex:a>1</ex:a><ex:b>2</ex:b></ex:s>", 2},
        {"<ex:s><rdf:Description ex:a='1'><ex:b>2</ex:b></rdf:Description></ex:s>", 2},
        {"<ex:s>\n<rdf:Description/>\n</ex:s>", 0},
        {"<ex:s><rdf:Description/><ex:x/></ex:s>", std::nullopt},
        {"<ex:s><ex:x/><rdf:Description/></ex:s>", std::nullopt},
        {"<ex:s>text</ex:s>", std::nullopt},
        // parseType Resource wins over a single rdf:Description child, which
        // is then one of the fields.
        {"<ex:s rdf:parseType='Resource'><rdf:Description ex:a='1'/></ex:s>", 1},
    };
    for (const Case& c : cases) {
        auto q = parse_description(c.body);
        const auto f = structured_xmp_fields(first_element_property(*q));
        // Only the number of fields is compared. No structure maps to nullopt, so it cannot be
        // mistaken for an empty structure.
        EXPECT_EQ(f ? std::optional<size_t>(f->size()) : std::nullopt, c.fields) << c.body;
    }
}

// Each item of an array read as a structure names its fields: an rdf:li
// holding one blank rdf:Description is read through that description.
TEST(XmpProperty, ArrayItemStructures) {
    struct Case {
        std::string item;
        std::vector<std::string> fields;
    };
    // From the second row: a comment and whitespace around the description, an empty rdf:about and
    // xml:lang do not stop the item being read through the description, and neither attribute
    // counts as a field.
    const Case cases[] = {
        {"<rdf:li><rdf:Description ex:a='1'><ex:b>2</ex:b></rdf:Description></rdf:li>", {"a", "b"}},
        {"<rdf:li>\n<!-- c --><rdf:Description rdf:about='' xml:lang='en' ex:a='1'/>\n</rdf:li>", {"a"}},
        {"<rdf:li rdf:parseType='Resource' ex:a='1'><ex:b>2</ex:b></rdf:li>", {"a", "b"}},
        {"<rdf:li ex:a='1' ex:b='2'/>", {"a", "b"}},
        // A description that names a resource, one beside another element,
        // a typed node, or one inside a parseType Resource item: the item
        // itself holds the fields.
        {"<rdf:li><rdf:Description rdf:about='urn:x' ex:a='1'/></rdf:li>", {"Description"}},
        {"<rdf:li><rdf:Description rdf:ID='i' ex:a='1'/></rdf:li>", {"Description"}},
        {"<rdf:li><rdf:Description rdf:nodeID='n' ex:a='1'/></rdf:li>", {"Description"}},
        {"<rdf:li><rdf:Description ex:a='1'/><ex:x/></rdf:li>", {"Description", "x"}},
        {"<rdf:li><ex:T ex:a='1'/></rdf:li>", {"T"}},
        {"<rdf:li rdf:parseType='Resource'><rdf:Description ex:a='1'/></rdf:li>", {"Description"}},
    };
    for (const Case& c : cases) {
        // The first item is plain text and acts as a control. The item under test is always the
        // second item of the Seq.
        auto p = parse_description("<ex:list><rdf:Seq><rdf:li>first</rdf:li>" + c.item + "</rdf:Seq></ex:list>");
        const std::vector<xml::NodeId> items = array_item_structures(first_element_property(*p));
        ASSERT_EQ(items.size(), 2u) << c.item;
        // The text item yields a node with no child properties.
        EXPECT_TRUE(child_properties(p->doc, items[0]).empty());
        std::vector<std::string> names;
        // The fields are read as the child properties of whichever node array_item_structures
        // returned for the item: the description it holds, or the rdf:li itself.
        for (const XmpProperty& f : child_properties(p->doc, items[1])) names.push_back(std::string(f.local_name()));
        EXPECT_EQ(names, c.fields) << c.item;
    }
}

}  // namespace
}  // namespace tessora::metadata
