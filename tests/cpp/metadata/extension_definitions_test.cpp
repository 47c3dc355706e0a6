/*
 * Tests how extension schemas in a pdfaExtension:schemas bag become property and value-type
 * definitions, and how the two inspections use those definitions to report undefined properties
 * and value-type mismatches. The helpers property_item, schema and packet build the nested rdf:li,
 * rdf:Seq and rdf:Bag markup as plain strings. testing::parse_rdf turns that markup into a packet
 * whose doc, rdf and text go to extension_schema_property_definitions. The definitions it returns
 * are then passed to each inspection, together with a flag that switches to the later rule set.
 */
#include "metadata/extension_definitions.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

namespace tessora::metadata {
namespace {

// Builds one pdfaProperty entry in resource form. The name and type are pasted in unescaped, so
// callers pass only text that is safe inside an XML element.
std::string property_item(std::string_view name, std::string_view type) {
    return "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>" + std::string(name) +
           "</pdfaProperty:name><pdfaProperty:valueType>" + std::string(type) + "</pdfaProperty:valueType></rdf:li>";
}

// The property and valueType sequences are written only when their argument is non-empty. So
// schema(uri, "", types) gives an entry with a namespace URI and value types but no properties.
std::string schema(std::string_view uri, std::string_view properties, std::string_view types = "") {
    std::string out = "<rdf:li rdf:parseType='Resource'><pdfaSchema:namespaceURI>" + std::string(uri) +
                      "</pdfaSchema:namespaceURI>";
    if (!properties.empty())
        out += "<pdfaSchema:property><rdf:Seq>" + std::string(properties) + "</rdf:Seq></pdfaSchema:property>";
    if (!types.empty()) out += "<pdfaSchema:valueType><rdf:Seq>" + std::string(types) + "</rdf:Seq></pdfaSchema:valueType>";
    return out + "</rdf:li>";
}

// The properties text is spliced straight into the start tag of the Description, so it must begin
// with a space, as in " ex:Foo='12'".
std::string packet(std::string_view schemas, std::string_view properties = "") {
    return "<rdf:Description" + std::string(properties) + "><pdfaExtension:schemas><rdf:Bag>" +
           std::string(schemas) + "</rdf:Bag></pdfaExtension:schemas></rdf:Description>";
}

// The packet mixes repeated schemas, repeated properties and fields, and broken or unknown types,
// so the expected result fixes how each of these is merged or dropped.
TEST(ExtensionDefinitions, Gathering) {
    // Widget repeats its field a with two types. Tag has no namespace URI and no fields. Broken
    // writes its only field in attribute form rather than as a resource.
    const std::string widget =
        "<rdf:li rdf:parseType='Resource'><pdfaType:type>Widget</pdfaType:type>"
        "<pdfaType:namespaceURI>urn:w</pdfaType:namespaceURI><pdfaType:field><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><pdfaField:name>a</pdfaField:name>"
        "<pdfaField:valueType>Integer</pdfaField:valueType></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaField:name>a</pdfaField:name>"
        "<pdfaField:valueType>Real</pdfaField:valueType></rdf:li>"
        "</rdf:Seq></pdfaType:field></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaType:type>Tag</pdfaType:type></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaType:type>Broken</pdfaType:type><pdfaType:field><rdf:Seq>"
        "<rdf:li pdfaField:name='x' pdfaField:valueType='Text'/></rdf:Seq></pdfaType:field></rdf:li>";
    // The last bag item has properties but no namespaceURI, and its property X appears nowhere in
    // the expected result.
    auto p = testing::parse_rdf(packet(
        schema("urn:one", property_item("Old", "Text")) +
        schema("urn:two", property_item("W", "Widget") + property_item("W", "Text") + property_item("T", "Bag Tag") +
                              property_item("B", "Broken") + property_item("U", "Unknown"),
               widget) +
        schema("urn:one", property_item("New", "Integer")) + schema("urn:one", "", widget) +
        "<rdf:li rdf:parseType='Resource'><pdfaSchema:property><rdf:Seq>" + property_item("X", "Text") +
        "</rdf:Seq></pdfaSchema:property></rdf:li>"));
    const ExtensionSchemaDefinitions d = extension_schema_property_definitions(p->doc, p->rdf);

    ExtensionSchemaDefinitions expected;
    // Only New survives for urn:one, although Old came from an earlier urn:one schema.
    expected.properties["urn:one"] = {{"New", "Integer"}};
    // For urn:two, the first W (Widget) is kept over the later W (Text). B and U do not appear: B
    // names the Broken type and U names a type that no schema defines.
    expected.properties["urn:two"] = {{"W", "Widget"}, {"T", "Bag Tag"}};
    // urn:one ends with an empty value-type map, although the last urn:one entry lists Widget.
    expected.value_types["urn:one"] = {};
    // Type names are keyed in lower case. For the repeated field a, the later type Real is kept.
    // Tag, with no fields and no namespace URI, becomes a Simple type, and Broken is absent.
    expected.value_types["urn:two"] = {
        {"widget", {ExtensionTypeDefinition::Structure{"urn:w", {{"a", "Real"}}}}},
        {"tag", {ExtensionTypeDefinition::Simple{}}},
    };
    // Compares the whole structure, including value_types, with operator==.
    EXPECT_TRUE(d == expected);
    // Compares properties again with EXPECT_EQ, which prints both maps if they differ.
    EXPECT_EQ(d.properties, expected.properties);
}

// Each case puts one property on the Description that also holds the schemas. Findings are named
// "{uri}name"; mismatches add the expected type in parentheses, or "undefined".
TEST(ExtensionDefinitions, Inspections) {
    const std::string ex(testing::kExampleNs);
    const std::string ua(ns::kPdfuaId);
    const std::string widget =
        "<rdf:li rdf:parseType='Resource'><pdfaType:type>Widget</pdfaType:type>"
        "<pdfaType:namespaceURI>http://example.com/ns/</pdfaType:namespaceURI><pdfaType:field><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><pdfaField:name>a</pdfaField:name>"
        "<pdfaField:valueType>Integer</pdfaField:valueType></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><pdfaField:name>b</pdfaField:name>"
        "<pdfaField:valueType>Text</pdfaField:valueType></rdf:li></rdf:Seq></pdfaType:field></rdf:li>";
    // Bar is declared with the type Widgets, which no schema defines. The Bar case therefore
    // expects Bar to be reported both as undefined and as a mismatch.
    const std::string schemas = schema(
        ex, property_item("Foo", "Integer") + property_item("W", "Widget") + property_item("Bar", "Widgets"), widget);
    struct Case {
        std::string properties;
        bool later;
        TextSet undefined;
        TextSet mismatches;
    };
    // Names in the pdfuaid and xmpDM namespaces count as undefined unless an extension schema
    // defines them, except that with later=true xmpDM:tempo gives no finding. Neither dcold:title
    // nor an attribute without a namespace is reported.
    const Case cases[] = {
        {" ex:Foo='12'", false, {}, {}},
        {" ex:Foo='twelve'", false, {}, {"{" + ex + "}Foo (Integer)"}},
        {" ex:Bar='1'", false, {"{" + ex + "}Bar"}, {"{" + ex + "}Bar (undefined)"}},
        {" pdfuaid:part='1'", false, {"{" + ua + "}part"}, {"{" + ua + "}part (undefined)"}},
        {" xmpDM:tempo='x'", false, {"{" + std::string(ns::kXmpDM) + "}tempo"},
         {"{" + std::string(ns::kXmpDM) + "}tempo (undefined)"}},
        {" xmpDM:tempo='x'", true, {}, {}},
        {" dcold:title='t'", false, {}, {}},
        {" plain='t'", false, {}, {}},
    };
    for (const Case& c : cases) {
        // The packet is parsed again for each case, so each case gets its own definitions.
        auto p = testing::parse_rdf(packet(schemas, c.properties));
        const auto d = extension_schema_property_definitions(p->doc, p->rdf);
        EXPECT_EQ(inspect_undefined_extension_xmp_properties(p->doc, p->rdf, p->text, d, c.later), c.undefined)
            << c.properties;
        EXPECT_EQ(inspect_extension_xmp_value_types(p->doc, p->rdf, p->text, d, c.later), c.mismatches)
            << c.properties;
    }

    const std::pair<std::string, bool> structures[] = {
        {"<ex:W rdf:parseType='Resource'><ex:a>1</ex:a><ex:b>x</ex:b></ex:W>", true},
        {"<ex:W rdf:parseType='Resource'><ex:c>1</ex:c></ex:W>", false},
        {"<ex:W rdf:parseType='Resource'><dc:a>1</dc:a></ex:W>", false},
        {"<ex:W>simple</ex:W>", false},
    };
    for (const auto& [value, matches] : structures) {
        auto p = testing::parse_rdf("<rdf:Description>" + value + "<pdfaExtension:schemas><rdf:Bag>" + schemas +
                                    "</rdf:Bag></pdfaExtension:schemas></rdf:Description>");
        const auto d = extension_schema_property_definitions(p->doc, p->rdf);
        // matches means no mismatch at all, so it is compared with empty() rather than with a
        // specific set.
        EXPECT_EQ(inspect_extension_xmp_value_types(p->doc, p->rdf, p->text, d, false).empty(), matches) << value;
    }
}

}  // namespace
}  // namespace tessora::metadata
