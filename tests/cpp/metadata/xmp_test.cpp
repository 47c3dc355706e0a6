/*
 * Runs parse_xmp end to end on whole packets and checks the XmpMetadata record it returns. The
 * record holds the PDF/A and PDF/UA identification values, the Dublin Core and PDF values, the
 * findings about predefined and extension properties, the extension schema codes and the packet
 * header flags. packet wraps descriptions in an optional xpacket header, x:xmpmeta and the
 * fixture's rdf:RDF opening. expect_record compares the record once as text from describe, so a
 * failure names the field, and once with operator==. Failures are checked by message and by
 * XmpErrorKind. find_xmp_root, normalize_xmp_language, has_quoted_assignment and the language
 * alternative checks are also called directly.
 */
#include "metadata/xmp.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace tessora::metadata {
namespace {

using testing::rdf_open;

// std::string copies of the namespace constants, used to build the "{uri}name" entries that the
// finding sets hold.
const std::string kDc(ns::kDc);
const std::string kXmp(ns::kXmp);
const std::string kPdfaId(ns::kPdfaId);
const std::string kPdfuaId(ns::kPdfuaId);
const std::string kEx(testing::kExampleNs);

// The default header. Tests pass an empty header or another one to drop it or vary its attributes.
const char* const kHeader = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
const char* const kTrailer = "<?xpacket end=\"w\"?>";

// Descriptions go inside rdf:RDF, inside x:xmpmeta, between the header and the trailer. With an
// empty header the packet starts with '<'.
std::string packet(std::string_view descriptions, std::string_view header = kHeader) {
    return std::string(header) + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + rdf_open() + std::string(descriptions) +
           "</rdf:RDF></x:xmpmeta>" + kTrailer;
}

// Renders a container as "[ a b ]" so EXPECT_EQ prints readable output. Unary + makes small
// integer codes print as numbers rather than as characters.
template <typename Container>
std::string join(const Container& items) {
    std::ostringstream out;
    out << "[";
    for (const auto& item : items) out << " " << +item;
    out << " ]";
    return out.str();
}

// Strings are quoted so that empty and space-padded values stay visible, such as the " 2" of the
// padded part case.
template <>
std::string join(const std::vector<std::string>& items) {
    std::string out = "[";
    for (const auto& item : items) out += " \"" + item + "\"";
    return out + " ]";
}

// A TextSet is copied into a vector and joined in the set's own iteration order.
template <>
std::string join(const TextSet& items) {
    return join(std::vector<std::string>(items.begin(), items.end()));
}

// Every field, one per line, so that a mismatch names the field.
std::string describe(const XmpMetadata& m) {
    std::ostringstream out;
    out << "pdfaid_part_values " << join(m.pdfaid_part_values) << "\n"
        << "pdfaid_conformance_values " << join(m.pdfaid_conformance_values) << "\n"
        << "pdfuaid_part_values " << join(m.pdfuaid_part_values) << "\n"
        << "dc_title_values " << join(m.dc_title_values) << "\n"
        << "dc_creator_values " << join(m.dc_creator_values) << "\n"
        << "dc_description_values " << join(m.dc_description_values) << "\n"
        << "pdf_keywords_values " << join(m.pdf_keywords_values) << "\n"
        << "xmp_creator_tool_values " << join(m.xmp_creator_tool_values) << "\n"
        << "pdf_producer_values " << join(m.pdf_producer_values) << "\n"
        << "xmp_create_date_values " << join(m.xmp_create_date_values) << "\n"
        << "xmp_modify_date_values " << join(m.xmp_modify_date_values) << "\n"
        << "dc_creator_property_count " << m.dc_creator_property_count << "\n"
        << "extension_schema_codes " << join(m.extension_schema_codes) << "\n"
        << "undefined_predefined_properties " << join(m.undefined_predefined_properties) << "\n"
        << "predefined_value_type_mismatches " << join(m.predefined_value_type_mismatches) << "\n"
        << "undefined_extension_properties " << join(m.undefined_extension_properties) << "\n"
        << "extension_value_type_mismatches " << join(m.extension_value_type_mismatches) << "\n"
        << "pdfaid_prefix_codes " << join(m.pdfaid_prefix_codes) << "\n"
        << "pdfuaid_prefix_codes " << join(m.pdfuaid_prefix_codes) << "\n"
        << "has_pdfaid_schema " << m.has_pdfaid_schema << "\n"
        << "has_pdfuaid_schema " << m.has_pdfuaid_schema << "\n"
        << "has_dc_title " << m.has_dc_title << "\n"
        << "packet_has_bytes_attribute " << m.packet_has_bytes_attribute << "\n"
        << "packet_has_encoding_attribute " << m.packet_has_encoding_attribute << "\n"
        << "is_utf8_encoded " << m.is_utf8_encoded << "\n"
        << "has_lang_alt_without_x_default " << m.has_lang_alt_without_x_default << "\n";
    return out.str();
}

// A failed parse records a test failure but returns an empty record, so the test goes on and still
// reports its other mismatches.
XmpMetadata parsed(std::string_view bytes) {
    auto r = parse_xmp(bytes);
    if (!r) {
        ADD_FAILURE() << "parse_xmp failed: " << r.error().text;
        return {};
    }
    return std::move(r).value();
}

// Returns the error text, or "(parsed)" when the bytes parse, so one EXPECT_EQ both asserts the
// failure and checks its message.
std::string error_of(std::string_view bytes) {
    auto r = parse_xmp(bytes);
    return r ? "(parsed)" : r.error().text;
}

void expect_record(std::string_view bytes, const XmpMetadata& expected) {
    const XmpMetadata actual = parsed(bytes);
    // The text comparison names the differing field.
    EXPECT_EQ(describe(actual), describe(expected));
    // operator== compares the records as a whole, so it still fails if they differ in anything
    // describe does not print.
    EXPECT_TRUE(actual == expected);
}

// A PDF/A-1b style packet with the identification, producer and creator tool as attributes and the
// remaining values as elements. The description has two languages, so only its x-default item is
// expected as a value.
const std::string kMinimalPdfA1b =
    "<rdf:Description rdf:about=\"\" pdfaid:part=\"1\" pdfaid:conformance=\"B\""
    " pdf:Producer=\"Producer 1.0\" xmp:CreatorTool=\"Writer\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A Title</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
    "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">About</rdf:li>"
    "<rdf:li xml:lang=\"de\">Darum</rdf:li></rdf:Alt></dc:description>"
    "<pdf:Keywords>a, b</pdf:Keywords>"
    "<xmp:CreateDate>2024-01-01T10:00:00Z</xmp:CreateDate>"
    "<xmp:ModifyDate>2024-01-02T10:00:00+01:00</xmp:ModifyDate>"
    "</rdf:Description>";

// The expected record for kMinimalPdfA1b. One dc:creator property gives two values from its Seq,
// and every finding set stays empty.
XmpMetadata minimal_record() {
    XmpMetadata m;
    m.pdfaid_part_values = {"1"};
    m.pdfaid_conformance_values = {"B"};
    m.dc_title_values = {"A Title"};
    m.dc_creator_values = {"Ann", "Bob"};
    m.dc_description_values = {"About"};
    m.pdf_keywords_values = {"a, b"};
    m.xmp_creator_tool_values = {"Writer"};
    m.pdf_producer_values = {"Producer 1.0"};
    m.xmp_create_date_values = {"2024-01-01T10:00:00Z"};
    m.xmp_modify_date_values = {"2024-01-02T10:00:00+01:00"};
    m.dc_creator_property_count = 1;
    m.has_pdfaid_schema = true;
    m.has_dc_title = true;
    m.is_utf8_encoded = true;
    return m;
}

TEST(ParseXmp, MinimalPdfA1bPacket) { expect_record(packet(kMinimalPdfA1b), minimal_record()); }

TEST(ParseXmp, Utf16PacketWithByteOrderMark) {
    // The default header's begin attribute holds non-ASCII bytes, which the byte-by-byte widening
    // below cannot encode, so a header with an empty begin is used.
    const std::string utf8 = packet(kMinimalPdfA1b, "<?xpacket begin=\"\" id=\"x\"?>");
    // \xFF\xFE marks little-endian UTF-16, so each ASCII byte below is followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (char c : utf8) {
        utf16.push_back(c);  // the packet is ASCII
        utf16.push_back('\0');
    }
    XmpMetadata expected = minimal_record();
    // The content reads the same; only the encoding flag changes.
    expected.is_utf8_encoded = false;
    expect_record(utf16, expected);
}

TEST(ParseXmp, Latin1PacketWithControlByte) {
    // Not valid UTF-8: read byte by byte, the control byte becomes a space.
    const std::string body =
        "<rdf:Description rdf:about=\"\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Caf\xE9\x01"
        "Bar</rdf:li></rdf:Alt></dc:title></rdf:Description>";
    XmpMetadata expected;
    // Read as Latin-1, \xE9 is é, which UTF-8 writes as \xC3\xA9. The \x01 byte becomes a single
    // space.
    expected.dc_title_values = {"Caf\xC3\xA9 Bar"};
    expected.has_dc_title = true;
    expected.is_utf8_encoded = true;  // a leading '<' with a non-zero byte after it
    // The empty header lets the packet start directly with '<'.
    expect_record(packet(body, ""), expected);
}

TEST(ParseXmp, ControlCharactersParseOnlyAfterTheRepair) {
    // Valid UTF-8 with a raw control byte and a reference to a control
    // character: the first parse fails, the repaired text parses.
    const std::string body =
        "<rdf:Description rdf:about=\"\" pdf:Keywords=\"a&#x1F;b\" pdf:Producer=\"p\x01q\"/>";
    XmpMetadata expected;
    // The character reference &#x1F; and the raw \x01 byte each become one space.
    expected.pdf_keywords_values = {"a b"};
    expected.pdf_producer_values = {"p q"};
    expected.is_utf8_encoded = true;
    expect_record(packet(body, ""), expected);
}

TEST(ParseXmp, LaterPartsTableFollowsTheDeclaredPart) {
    // pdfaid:corr, xmp:Rating, exif:GPSMeasureMode and xmpDM:tempo are the properties whose
    // findings change with the declared part.
    const auto body = [](std::string_view part) {
        return "<rdf:Description rdf:about=\"\" pdfaid:part=\"" + std::string(part) +
               "\" pdfaid:conformance=\"B\" pdfaid:corr=\"1\" xmp:Rating=\"3\" exif:GPSMeasureMode=\"2D\">"
               "<xmpDM:tempo>120.5</xmpDM:tempo></rdf:Description>";
    };
    const std::string exif(ns::kExif);
    const std::string dm(ns::kXmpDM);

    XmpMetadata later;
    later.pdfaid_part_values = {"2"};
    later.pdfaid_conformance_values = {"B"};
    later.has_pdfaid_schema = true;
    later.is_utf8_encoded = true;
    // With part 2 none of the four is reported, and "2D" is an accepted GPSMeasureMode.
    expect_record(packet(body("2")), later);

    XmpMetadata first = later;
    first.pdfaid_part_values = {"1"};
    first.undefined_predefined_properties = {"{" + kPdfaId + "}corr", "{" + kXmp + "}Rating"};
    // With part 1, corr and Rating are undefined predefined properties, and GPSMeasureMode fails
    // an integer check. Each undefined property also appears as a mismatch tagged (undefined).
    first.predefined_value_type_mismatches = {"{" + exif + "}GPSMeasureMode (integer)",
                                              "{" + kPdfaId + "}corr (undefined)", "{" + kXmp + "}Rating (undefined)"};
    // With part 1, tempo is treated as an extension property that no schema defines.
    first.undefined_extension_properties = {"{" + dm + "}tempo"};
    first.extension_value_type_mismatches = {"{" + dm + "}tempo (undefined)"};
    expect_record(packet(body("1")), first);

    // Only exactly "2" or "3" switches the later table on.
    XmpMetadata padded = first;
    padded.pdfaid_part_values = {" 2"};
    // " 2" is not exactly "2", so the part 1 findings apply, and the part value itself also fails
    // its integer check.
    padded.predefined_value_type_mismatches.insert("{" + kPdfaId + "}part (integer)");
    expect_record(packet(body(" 2")), padded);
}

// A valid extension schema for the example namespace: Count is an Integer, and Size uses the
// declared Extent type with Real w and Text unit. The description sets both Count and Size, so
// both are checked against these declarations and pass.
const std::string kGoodSchema =
    "<rdf:Description rdf:about=\"\" pdfaid:part=\"1\" pdfaid:conformance=\"B\" ex:Count=\"12\">"
    "<ex:Size rdf:parseType=\"Resource\"><ex:w>3</ex:w><ex:unit>mm</ex:unit></ex:Size>"
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaSchema:schema>Example</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>ex</pdfaSchema:prefix>"
    "<pdfaSchema:property><rdf:Seq>"
    "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>Count</pdfaProperty:name>"
    "<pdfaProperty:valueType>Integer</pdfaProperty:valueType><pdfaProperty:category>internal</pdfaProperty:category>"
    "<pdfaProperty:description>how many</pdfaProperty:description></rdf:li>"
    "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>Size</pdfaProperty:name>"
    "<pdfaProperty:valueType>Extent</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
    "<pdfaProperty:description>how big</pdfaProperty:description></rdf:li>"
    "</rdf:Seq></pdfaSchema:property>"
    "<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaType:type>Extent</pdfaType:type><pdfaType:namespaceURI>http://example.com/ns/</pdfaType:namespaceURI>"
    "<pdfaType:prefix>ex</pdfaType:prefix><pdfaType:description>a length</pdfaType:description>"
    "<pdfaType:field><rdf:Seq>"
    "<rdf:li rdf:parseType=\"Resource\"><pdfaField:name>w</pdfaField:name>"
    "<pdfaField:valueType>Real</pdfaField:valueType><pdfaField:description>width</pdfaField:description></rdf:li>"
    "<rdf:li rdf:parseType=\"Resource\"><pdfaField:name>unit</pdfaField:name>"
    "<pdfaField:valueType>Text</pdfaField:valueType><pdfaField:description>unit</pdfaField:description></rdf:li>"
    "</rdf:Seq></pdfaType:field>"
    "</rdf:li></rdf:Seq></pdfaSchema:valueType>"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>";

// The expected record for kGoodSchema: the identification only, with no codes and no findings.
XmpMetadata good_schema_record() {
    XmpMetadata m;
    m.pdfaid_part_values = {"1"};
    m.pdfaid_conformance_values = {"B"};
    m.has_pdfaid_schema = true;
    m.is_utf8_encoded = true;
    return m;
}

// Replaces only the first occurrence. A missing pattern fails the test, so no case silently runs
// against the unchanged schema.
std::string substituted(std::string text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ParseXmp, GoodExtensionSchema) { expect_record(packet(kGoodSchema), good_schema_record()); }

TEST(ParseXmp, ExtensionSchemaDefects) {
    // Binds a second prefix to the pdfaSchema URI, so a field can be written under a prefix other
    // than pdfaSchema.
    const std::string other_ns = " xmlns:s2='" + std::string(ns::kPdfaSchema) + "'";
    struct Case {
        std::string from;
        std::string to;
        CodeSet codes;
        std::string from2 = {};  // a second substitution, for closing tags
        std::string to2 = {};
    };
    // Each case changes one part of kGoodSchema and expects exactly the listed codes. An empty
    // pdfaProperty:name expects none. Several cases expect a second code besides the one for the
    // changed field, such as 6, 7 or 16 for the enclosing list. Leaving Extent undeclared also
    // gives 9 for the property that uses it.
    const Case cases[] = {
        {"<pdfaSchema:prefix>ex</pdfaSchema:prefix>",
         "<pdfaSchema:prefix>ex</pdfaSchema:prefix><pdfaSchema:version>1</pdfaSchema:version>", {1}},
        {"<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">",
         "<pdfaExtension:schemas><rdf:Seq><rdf:li rdf:parseType=\"Resource\">", {2}, "</rdf:Bag></pdfaExtension:schemas>",
         "</rdf:Seq></pdfaExtension:schemas>"},
        {"<pdfaSchema:schema>Example</pdfaSchema:schema>", "", {3}},
        {"<pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>",
         "<s2:namespaceURI" + other_ns + ">http://example.com/ns/</s2:namespaceURI>", {4}},
        {"<pdfaSchema:prefix>ex</pdfaSchema:prefix>", "<pdfaSchema:prefix><rdf:Bag/></pdfaSchema:prefix>", {5}},
        {"<pdfaSchema:property><rdf:Seq>", "<pdfaSchema:property><rdf:Bag>", {6}, "</rdf:Seq></pdfaSchema:property>",
         "</rdf:Bag></pdfaSchema:property>"},
        {"<pdfaSchema:valueType><rdf:Seq>", "<pdfaSchema:valueType><rdf:Alt>", {7},
         "</rdf:Seq></pdfaSchema:valueType>", "</rdf:Alt></pdfaSchema:valueType>"},
        {"<pdfaProperty:name>Count</pdfaProperty:name>", "<pdfaProperty:name/>", {}},
        {"<pdfaProperty:name>Count</pdfaProperty:name>",
         "<pp:name xmlns:pp='http://www.aiim.org/pdfa/ns/property#'>Count</pp:name>", {8}},
        {"<pdfaProperty:valueType>Integer</pdfaProperty:valueType>",
         "<pdfaProperty:valueType>Seq Font</pdfaProperty:valueType>", {9}},
        {"<pdfaProperty:category>internal</pdfaProperty:category>",
         "<pdfaProperty:category>Internal</pdfaProperty:category>", {10}},
        {"<pdfaProperty:description>how many</pdfaProperty:description>", "", {6, 11}},
        // The type is no longer declared, so the property typed with it is unknown too.
        {"<pdfaType:type>Extent</pdfaType:type>", "<pdfaType:type rdf:parseType='Resource'/>", {7, 9, 12}},
        {"<pdfaType:namespaceURI>http://example.com/ns/</pdfaType:namespaceURI>", "", {7, 13}},
        {"<pdfaType:prefix>ex</pdfaType:prefix>",
         "<t:prefix xmlns:t='http://www.aiim.org/pdfa/ns/type#'>ex</t:prefix>", {14}},
        {"<pdfaType:description>a length</pdfaType:description>", "", {7, 15}},
        {"<pdfaType:field><rdf:Seq>", "<pdfaType:field><rdf:Bag>", {16}, "</rdf:Seq></pdfaType:field>",
         "</rdf:Bag></pdfaType:field>"},
        {"<pdfaField:name>w</pdfaField:name>", "<pdfaField:name><rdf:Seq/></pdfaField:name>", {16, 17}},
        {"<pdfaField:valueType>Real</pdfaField:valueType>", "<pdfaField:valueType>Widget</pdfaField:valueType>",
         {18}},
        {"<pdfaField:description>width</pdfaField:description>", "", {16, 19}},
    };
    for (const Case& c : cases) {
        std::string schema = substituted(kGoodSchema, c.from, c.to);
        if (!c.from2.empty()) schema = substituted(schema, c.from2, c.to2);
        const XmpMetadata m = parsed(packet(schema));
        // Compared as joined text, so a mismatch prints both code lists.
        EXPECT_EQ(join(m.extension_schema_codes), join(c.codes)) << c.to;
    }
}

// The search resumes after the inserted text. So a replacement that contains the pattern, such as
// "</rdf:li>" inside "</rdf:Description></rdf:li>", is not replaced again and the loop ends.
std::string replaced_everywhere(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// kGoodSchema with every item (schema, property, value type, field) written
// as an rdf:li holding an rdf:Description, fields as elements.
std::string with_description_items(std::string_view schema) {
    // Every rdf:li in kGoodSchema has parseType Resource. So each opening tag gets a description
    // and each closing rdf:li, including those of the outer Bag, gets a closing description, which
    // keeps the tags balanced.
    return replaced_everywhere(
        replaced_everywhere(std::string(schema), "<rdf:li rdf:parseType=\"Resource\">", "<rdf:li><rdf:Description>"),
        "</rdf:li>", "</rdf:Description></rdf:li>");
}

// The same schema with every simple field an attribute of its rdf:Description.
const std::string kAttributeFieldSchema =
    "<rdf:Description rdf:about=\"\" pdfaid:part=\"1\" pdfaid:conformance=\"B\" ex:Count=\"12\">"
    "<ex:Size rdf:parseType=\"Resource\"><ex:w>3</ex:w><ex:unit>mm</ex:unit></ex:Size>"
    "<pdfaExtension:schemas><rdf:Bag><rdf:li><rdf:Description pdfaSchema:schema=\"Example\""
    " pdfaSchema:namespaceURI=\"http://example.com/ns/\" pdfaSchema:prefix=\"ex\">"
    "<pdfaSchema:property><rdf:Seq>"
    "<rdf:li><rdf:Description pdfaProperty:name=\"Count\" pdfaProperty:valueType=\"Integer\""
    " pdfaProperty:category=\"internal\" pdfaProperty:description=\"how many\"/></rdf:li>"
    "<rdf:li><rdf:Description rdf:about=\"\" pdfaProperty:name=\"Size\" pdfaProperty:valueType=\"Extent\""
    " pdfaProperty:category=\"external\" pdfaProperty:description=\"how big\"/></rdf:li>"
    "</rdf:Seq></pdfaSchema:property>"
    "<pdfaSchema:valueType><rdf:Seq><rdf:li><rdf:Description pdfaType:type=\"Extent\""
    " pdfaType:namespaceURI=\"http://example.com/ns/\" pdfaType:prefix=\"ex\" pdfaType:description=\"a length\">"
    "<pdfaType:field><rdf:Seq>"
    "<rdf:li><rdf:Description pdfaField:name=\"w\" pdfaField:valueType=\"Real\" pdfaField:description=\"width\"/>"
    "</rdf:li>"
    "<rdf:li><rdf:Description pdfaField:name=\"unit\" pdfaField:valueType=\"Text\" pdfaField:description=\"unit\"/>"
    "</rdf:li>"
    "</rdf:Seq></pdfaType:field></rdf:Description></rdf:li></rdf:Seq></pdfaSchema:valueType>"
    "</rdf:Description></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>";

TEST(ParseXmp, ExtensionDefinitionsJudgeTheProperties) {
    // The declarations are read from items in any of their forms.
    for (const std::string& schema : {kGoodSchema, with_description_items(kGoodSchema), kAttributeFieldSchema}) {
        XmpMetadata wrong_value = good_schema_record();
        wrong_value.extension_value_type_mismatches = {"{" + kEx + "}Count (Integer)"};
        // In all three forms a non-integer Count is reported against its declared Integer type.
        expect_record(packet(substituted(schema, "ex:Count=\"12\"", "ex:Count=\"twelve\"")), wrong_value);

        XmpMetadata wrong_field = good_schema_record();
        wrong_field.extension_value_type_mismatches = {"{" + kEx + "}Size (Extent)"};
        // Replacing unit with the undeclared field height makes Size fail its Extent type.
        expect_record(packet(substituted(schema, "<ex:unit>mm</ex:unit>", "<ex:height>1</ex:height>")),
                      wrong_field);
    }

    // A type that the schema does not declare leaves the property undefined.
    XmpMetadata unknown_type = good_schema_record();
    // Widget is no declared type, so the schema gets code 9 and Count is left without a
    // definition.
    unknown_type.extension_schema_codes = {9};
    unknown_type.undefined_extension_properties = {"{" + kEx + "}Count"};
    unknown_type.extension_value_type_mismatches = {"{" + kEx + "}Count (undefined)"};
    expect_record(packet(substituted(kGoodSchema, "<pdfaProperty:valueType>Integer", "<pdfaProperty:valueType>Widget")),
                  unknown_type);
}

TEST(ParseXmp, ExtensionSchemaItemsWrittenAsDescriptions) {
    const std::string as_elements = with_description_items(kGoodSchema);
    // Confirms the rewrite left no parseType item directly holding pdfa fields, so every item
    // really is in description form.
    ASSERT_EQ(as_elements.find("parseType=\"Resource\"><pdfa"), std::string::npos);
    for (const std::string& schema : {as_elements, kAttributeFieldSchema})
        expect_record(packet(schema), good_schema_record());

    // A description that names a resource is no structure item: it stays the
    // item's one (undefined) field, and the item's own fields are missing.
    XmpMetadata named_schema = good_schema_record();
    // Because the schema item is not read as a structure, nothing defines the example namespace,
    // so Count and Size are undefined.
    named_schema.extension_schema_codes = {1, 3, 4, 5};
    named_schema.undefined_extension_properties = {"{" + kEx + "}Count", "{" + kEx + "}Size"};
    named_schema.extension_value_type_mismatches = {"{" + kEx + "}Count (undefined)", "{" + kEx + "}Size (undefined)"};
    expect_record(packet(substituted(kAttributeFieldSchema, "<rdf:Bag><rdf:li><rdf:Description",
                                     "<rdf:Bag><rdf:li><rdf:Description rdf:about=\"urn:x\"")),
                  named_schema);
    struct Case {
        std::string from;
        std::string to;
        CodeSet codes;
    };
    // A nodeID on a property description, an ID on a type description and a non-empty about on a
    // field description each stop that item from being read as a structure. Each case expects its
    // own code set.
    const Case cases[] = {
        {"<rdf:li><rdf:Description pdfaProperty:name=\"Count\"",
         "<rdf:li><rdf:Description rdf:nodeID=\"n\" pdfaProperty:name=\"Count\"", {1, 6, 8, 9, 10, 11}},
        {"<rdf:li><rdf:Description pdfaType:type", "<rdf:li><rdf:Description rdf:ID=\"t\" pdfaType:type",
         {1, 7, 9, 12, 13, 14, 15}},
        {"<rdf:li><rdf:Description pdfaField:name=\"w\"", "<rdf:li><rdf:Description rdf:about=\"urn:w\" pdfaField:name=\"w\"",
         {1, 16, 17, 18, 19}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(join(parsed(packet(substituted(kAttributeFieldSchema, c.from, c.to))).extension_schema_codes),
                  join(c.codes))
            << c.to;

    // An item holding an rdf:Description and another element is no RDF.
    EXPECT_EQ(error_of(packet(substituted(kAttributeFieldSchema, "pdfaField:description=\"width\"/>",
                                          "pdfaField:description=\"width\"/><pdfaField:extra/>"))),
              "resource property must contain exactly one RDF node element");
}

// pdfaSchema fields of one schema for the namespace, declaring each property
// as name and type.
std::string schema_for(std::string_view uri, std::string_view prefix,
                       std::initializer_list<std::pair<std::string_view, std::string_view>> properties) {
    // Each property is declared as attributes of its rdf:li, all with category internal and
    // description d, so a case varies only names and types.
    std::string out = "<rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>S</pdfaSchema:schema>"
                      "<pdfaSchema:namespaceURI>" + std::string(uri) + "</pdfaSchema:namespaceURI>"
                      "<pdfaSchema:prefix>" + std::string(prefix) + "</pdfaSchema:prefix>"
                      "<pdfaSchema:property><rdf:Seq>";
    for (const auto& [name, type] : properties)
        out += "<rdf:li pdfaProperty:name=\"" + std::string(name) + "\" pdfaProperty:valueType=\"" +
               std::string(type) + "\" pdfaProperty:category=\"internal\" pdfaProperty:description=\"d\"/>";
    return out + "</rdf:Seq></pdfaSchema:property></rdf:li>";
}

TEST(ParseXmp, ExtensionSchemasAddPropertiesToPredefinedNamespaces) {
    const std::string id(ns::kPdfaId), pdf(ns::kPdf);
    struct Case {
        std::string part;
        std::string properties;  // attributes of the description
        std::string schemas;
        TextSet undefined_predefined = {};
        TextSet predefined_mismatches = {};
        TextSet extension_mismatches = {};
        CodeSet codes = {};
    };
    // One schema declaring pdfaid:year as Integer, shared by several rows.
    const std::string year = schema_for(id, "pdfaid", {{"year", "Integer"}});
    // Further rows: pdf:Trapped passes once it is declared as Text. The part "x" row fails the
    // table's integer check even though the schema declares part as Text. Without any schema, year
    // is an undefined predefined property for parts 1 and 3 alike.
    const Case cases[] = {
        {"1", " pdfaid:year=\"2011\"", year},
        {"2", " pdfaid:year=\"2011\"", year},
        {"3", " pdfaid:year=\"2011\"", year},
        {"1", " pdfaid:year=\"MMXI\"", year, {}, {}, {"{" + id + "}year (Integer)"}},
        {"2", " pdfaid:year=\"MMXI\"", year, {}, {}, {"{" + id + "}year (Integer)"}},
        {"1", " pdfaid:year=\"2011\"", "", {"{" + id + "}year"}, {"{" + id + "}year (undefined)"}},
        {"3", " pdfaid:year=\"2011\"", "", {"{" + id + "}year"}, {"{" + id + "}year (undefined)"}},
        {"1", " pdf:Trapped=\"False\"", schema_for(pdf, "pdf", {{"Trapped", "Text"}})},
        // The tables decide what they define: a declaration does not retype it.
        {"1", " pdf:Keywords=\"a, b\"", schema_for(pdf, "pdf", {{"Keywords", "Integer"}})},
        {"x", "", schema_for(id, "pdfaid", {{"part", "Text"}}), {}, {"{" + id + "}part (integer)"}},
        // pdfaid:corr is in the tables only when the packet declares part 2 or 3.
        {"1", " pdfaid:corr=\"c\"", schema_for(id, "pdfaid", {{"corr", "Integer"}}), {}, {},
         {"{" + id + "}corr (Integer)"}},
        {"2", " pdfaid:corr=\"c\"", schema_for(id, "pdfaid", {{"corr", "Integer"}})},
        // The last schema of a namespace counts.
        {"1", " pdfaid:year=\"2011\"", year + schema_for(id, "pdfaid", {{"month", "Integer"}}), {"{" + id + "}year"},
         {"{" + id + "}year (undefined)"}},
        {"1", " pdfaid:year=\"2011\"", schema_for(id, "pdfaid", {{"month", "Integer"}}) + year},
        // A type the schema cannot name declares nothing.
        {"1", " pdfaid:year=\"2011\"", schema_for(id, "pdfaid", {{"year", "Widget"}}), {"{" + id + "}year"},
         {"{" + id + "}year (undefined)"}, {}, {9}},
        // The form checks judge such a schema as any other.
        {"1", " pdfaid:year=\"2011\"",
         replaced_everywhere(year, "<pdfaSchema:schema>S</pdfaSchema:schema>", ""), {}, {}, {}, {3}},
    };
    for (const Case& c : cases) {
        // Each row's properties are attributes of the one description, and its schemas go into a
        // single Bag after them.
        std::string body = "<rdf:Description rdf:about=\"\" pdfaid:part=\"" + c.part + "\"" + c.properties + ">";
        if (!c.schemas.empty())
            body += "<pdfaExtension:schemas><rdf:Bag>" + c.schemas + "</rdf:Bag></pdfaExtension:schemas>";
        const XmpMetadata m = parsed(packet(body + "</rdf:Description>"));
        const std::string label = c.part + c.properties + " " + c.schemas;
        EXPECT_EQ(join(m.undefined_predefined_properties), join(c.undefined_predefined)) << label;
        EXPECT_EQ(join(m.predefined_value_type_mismatches), join(c.predefined_mismatches)) << label;
        // No row expects undefined extension properties, because every property used here is in a
        // predefined namespace.
        EXPECT_EQ(join(m.undefined_extension_properties), join(TextSet{})) << label;
        EXPECT_EQ(join(m.extension_value_type_mismatches), join(c.extension_mismatches)) << label;
        EXPECT_EQ(join(m.extension_schema_codes), join(c.codes)) << label;
    }
}

TEST(ParseXmp, PdfAAndPdfUaIdentification) {
    const std::string body =
        "<rdf:Description rdf:about=\"\" xmlns:ua=\"" + kPdfuaId +
        "\"><pdfa:part>2</pdfa:part><pdfaid:conformance>U</pdfaid:conformance><ua:part>1</ua:part>"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"en\">E</rdf:li><rdf:li xml:lang=\"de\">D</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description>";
    XmpMetadata expected;
    expected.pdfaid_part_values = {"2"};
    expected.pdfaid_conformance_values = {"U"};
    expected.pdfuaid_part_values = {"1"};
    // The title has no x-default item, so its first item E is the one value taken, and the missing
    // x-default is flagged.
    expected.dc_title_values = {"E"};
    // pdfuaid:part is identification, yet it is also reported as an extension property that no
    // schema defines.
    expected.undefined_extension_properties = {"{" + kPdfuaId + "}part"};
    expected.extension_value_type_mismatches = {"{" + kPdfuaId + "}part (undefined)"};
    // pdfa is bound by the fixture to the pdfaid URI, and ua to the pdfuaid URI. So both count as
    // identification values, and each unusual prefix yields one prefix code.
    expected.pdfaid_prefix_codes = {4};
    expected.pdfuaid_prefix_codes = {3};
    expected.has_pdfaid_schema = true;
    expected.has_pdfuaid_schema = true;
    expected.has_dc_title = true;
    expected.is_utf8_encoded = true;
    expected.has_lang_alt_without_x_default = true;
    expect_record(packet(body), expected);
}

TEST(ParseXmp, CdataOnlyInsideIxChanges) {
    const std::string outside =
        "<rdf:Description rdf:about=\"\"><dc:format><![CDATA[text/plain]]></dc:format></rdf:Description>";
    // CDATA outside iX:changes makes the whole parse fail.
    EXPECT_EQ(error_of(packet(outside)), "CDATA nodes are not accepted by the XMP 2004 RDF parser");
    const std::string in_comment =
        "<rdf:Description rdf:about=\"\"><dc:format><!-- <![CDATA[ -->text/plain</dc:format></rdf:Description>";
    // The CDATA opener inside a comment is only comment text, so the packet parses and dc:format
    // gives no findings.
    EXPECT_EQ(parsed(packet(in_comment)).undefined_predefined_properties, TextSet{});
    const std::string inside =
        "<rdf:Description rdf:about=\"\"><iX:changes><![CDATA[<x>]]></iX:changes></rdf:Description>";
    XmpMetadata expected;
    expected.is_utf8_encoded = true;
    // Inside iX:changes the CDATA is accepted and leaves nothing in the record but the encoding
    // flag.
    expect_record(packet(inside), expected);
}

TEST(ParseXmp, RootSearchAndPacketHeader) {
    XmpMetadata empty;
    // With neither x:xmpmeta nor rdf:RDF the parse still succeeds, with an empty record.
    expect_record("<a><b/></a>", empty);
    // This rdf:RDF follows an empty x:xmpmeta as its sibling, so it is not read and the record
    // stays empty.
    expect_record("<a><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>" + rdf_open() + "</rdf:RDF></a>", empty);

    const auto with_header = [](std::string_view header) {
        return parsed(packet("<rdf:Description rdf:about=\"\"/>", header));
    };
    EXPECT_FALSE(with_header(kHeader).packet_has_bytes_attribute);
    EXPECT_FALSE(with_header(kHeader).packet_has_encoding_attribute);
    // bytes needs a quoted value, so the unquoted bytes=0 below does not set the flag.
    EXPECT_TRUE(with_header("<?xpacket begin='' bytes='0'?>").packet_has_bytes_attribute);
    EXPECT_FALSE(with_header("<?xpacket begin='' bytes=0?>").packet_has_bytes_attribute);
    // xbytes = "1" also sets the flag, with spaces allowed around '='.
    EXPECT_TRUE(with_header("<?xpacket begin='' xbytes = \"1\" encoding='UTF-8'?>").packet_has_bytes_attribute);
    EXPECT_TRUE(with_header("<?xpacket begin='' encoding='UTF-8'?>").packet_has_encoding_attribute);
    // The last instruction visited counts; one after x:xmpmeta is never visited.
    EXPECT_FALSE(with_header("<?xpacket bytes='1'?><?xpacket begin=''?>").packet_has_bytes_attribute);

    // An rdf:RDF outside any x:xmpmeta is found too.
    EXPECT_EQ(parsed(rdf_open() + "<rdf:Description pdfaid:part='1'/></rdf:RDF>").pdfaid_part_values,
              std::vector<std::string>{"1"});
}

TEST(FindXmpRoot, XmpmetaEndsTheSearchOnlyAmongItsSiblingsAtAnyDepth) {
    const std::string xmpmeta = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    // Returns the id attribute of the rdf:RDF that find_xmp_root picks, or nullopt when it picks
    // none.
    const auto root_of = [](const std::string& text) -> std::optional<std::string> {
        auto doc = xml::parse(text);
        EXPECT_TRUE(doc);
        std::optional<std::string_view> xpacket;
        const std::optional<xml::NodeId> found = find_xmp_root(*doc, xml::kRootNode, xpacket);
        if (!found) return std::nullopt;
        const xml::Attribute* id = xml::find_attribute(*doc, *found, std::nullopt, "id");
        return id ? std::optional<std::string>(id->value) : std::nullopt;
    };
    // The rdf:RDF opening tag without its final '>', so an id attribute and "/>" can be appended.
    const std::string rdf = rdf_open().substr(0, rdf_open().size() - 1);
    // The inner rdf:RDF follows an x:xmpmeta inside b, so it is skipped. The outer one, in a, is
    // still found because the xmpmeta ends the search only among its own siblings.
    EXPECT_EQ(root_of("<a><b>" + xmpmeta + rdf + " id='inner'/></b>" + rdf + " id='outer'/></a>"), "outer");
    EXPECT_EQ(root_of("<a>" + xmpmeta + rdf + " id='sibling'/></a>"), std::nullopt);

    // Far deeper than the packet depth check lets through, for direct callers.
    std::string deep;
    // The Errors test shows parse_xmp refusing nesting past 128, so this depth reaches
    // find_xmp_root only through xml::parse called directly.
    for (int i = 0; i < 20000; ++i) deep += "<a>";
    deep += rdf + " id='bottom'/>";
    for (int i = 0; i < 20000; ++i) deep += "</a>";
    EXPECT_EQ(root_of("<r>" + deep + "</r>"), "bottom");
}

TEST(ParseXmp, TitleAsAnAttributeIsPresentWithoutLanguageValues) {
    struct Case {
        std::string body;
        bool has_title;
    };
    // An empty dc:title attribute in a second description still counts as a title. A dc:title on a
    // description nested inside dc:source does not. In every row the title values stay empty.
    const Case cases[] = {
        {"<rdf:Description rdf:about=\"\" dc:title=\"Report\"/>", true},
        {"<rdf:Description rdf:about=\"\"/><rdf:Description rdf:about=\"\" dc:title=\"\"/>", true},
        {"<rdf:Description rdf:about=\"\"><dc:source><rdf:Description dc:title=\"Report\"/></dc:source>"
         "</rdf:Description>",
         false},
        {"<rdf:Description rdf:about=\"\" dc:subject=\"Report\"/>", false},
    };
    for (const Case& c : cases) {
        const XmpMetadata m = parsed(packet(c.body));
        EXPECT_EQ(m.has_dc_title, c.has_title) << c.body;
        EXPECT_TRUE(m.dc_title_values.empty()) << c.body;
    }
}

TEST(ParseXmp, ValueLists) {
    const std::string body =
        "<rdf:Description rdf:about=\"\" pdfaid:part=\"1\">"
        "<dc:title><rdf:Alt><rdf:li>no language</rdf:li></rdf:Alt></dc:title>"
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"de\">D</rdf:li><rdf:li xml:lang=\"X-Default\">X</rdf:li>"
        "</rdf:Alt></dc:description>"
        "<dc:creator><rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag></dc:creator>"
        "</rdf:Description>";
    const XmpMetadata m = parsed(packet(body));
    EXPECT_EQ(m.pdfaid_part_values, (std::vector<std::string>{"1"}));
    EXPECT_TRUE(m.has_dc_title);
    // A title item without xml:lang gives no title value, yet the title is present.
    EXPECT_TRUE(m.dc_title_values.empty());
    // X-Default does not match x-default after normalisation, yet its item is taken: without an
    // x-default, the first language beginning with x wins.
    EXPECT_EQ(m.dc_description_values, std::vector<std::string>{"X"});
    EXPECT_EQ(m.dc_creator_property_count, 1u);
    // A Bag of creators counts as a creator property but gives no creator values.
    EXPECT_TRUE(m.dc_creator_values.empty());
    // X-Default normalises to x-DEFAULT, which is not x-default.
    EXPECT_TRUE(m.has_lang_alt_without_x_default);

    // The walk refuses a property declared twice, but the list functions
    // read every occurrence across the descriptions, attributes and elements alike.
    auto p = testing::parse_rdf(
        "<rdf:Description pdfaid:part='1'><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"
        "</rdf:Description><rdf:Description><pdfaid:part>2</pdfaid:part>"
        "<dcold:creator><rdf:Alt><rdf:li>Cy</rdf:li><rdf:li>Di</rdf:li></rdf:Alt></dcold:creator>"
        "<dc:creator><rdf:Seq><rdf:li><rdf:Bag/></rdf:li></rdf:Seq></dc:creator></rdf:Description>");
    // The attribute in the first description and the element in the second both count.
    EXPECT_EQ(property_values(p->doc, p->rdf, p->text, ns::kPdfaId, "part"), (std::vector<std::string>{"1", "2"}));
    // The dcold:creator element counts under the current dc URI, which makes three creator nodes.
    EXPECT_EQ(property_nodes(p->doc, p->rdf, ns::kDc, "creator").size(), 3u);
}

TEST(ParseXmp, Errors) {
    EXPECT_NE(error_of(""), "(parsed)");
    EXPECT_NE(error_of("not xml at all"), "(parsed)");
    EXPECT_EQ(error_of("<!DOCTYPE x><x/>"), "DTD and XML declarations other than comments or CDATA are disabled");
    std::string deep;
    // 129 nested elements, one more than the depth the message names.
    for (int i = 0; i < 129; ++i) deep += "<a>";
    for (int i = 0; i < 129; ++i) deep += "</a>";
    EXPECT_EQ(error_of(deep), "XML nesting depth exceeds 128");
    EXPECT_EQ(error_of(packet("<ex:Thing/>")), "top-level typed RDF node is not allowed");
    // Duplicates are found by expanded name, so two elements under the same URI collide even
    // though each declares its prefix anew.
    EXPECT_EQ(error_of(packet("<rdf:Description><a:b xmlns:a='u'>1</a:b><a:b xmlns:a='u'>2</a:b></rdf:Description>")),
              "XMP property {u}b is declared more than once");
}

// Each way a packet fails says which kind of failure it is, whichever step
// (the byte scan, the XML parser, the tree walk, the RDF walk) found it.
TEST(ParseXmp, ErrorKinds) {
    std::string deep;
    for (int i = 0; i < 129; ++i) deep += "<a>";
    for (int i = 0; i < 129; ++i) deep += "</a>";
    // Unterminated comments and attribute values, DTDs, excess depth, malformed or mismatched
    // tags, and RDF shapes XMP does not allow each map to their own kind. rdf:parseType Literal is
    // refused as not XMP RDF.
    const std::pair<std::string, XmpErrorKind> cases[] = {
        {"<a><!-- open", XmpErrorKind::Unterminated},
        {"<a x='>", XmpErrorKind::Unterminated},
        {"<!DOCTYPE x><x/>", XmpErrorKind::DeclarationRefused},
        {deep, XmpErrorKind::TooDeep},
        {"not xml at all", XmpErrorKind::MalformedXml},
        {"<a></b>", XmpErrorKind::MalformedXml},
        {packet("<ex:Thing/>"), XmpErrorKind::NotXmpRdf},
        {packet("<rdf:Description><ex:p rdf:parseType='Literal'/></rdf:Description>"), XmpErrorKind::NotXmpRdf},
    };
    for (const auto& [bytes, kind] : cases) {
        auto r = parse_xmp(bytes);
        // ASSERT stops at the first case that parses, since r.error() cannot be read then.
        ASSERT_FALSE(r) << bytes;
        EXPECT_EQ(r.error().kind, kind) << bytes << ": " << r.error().text;
    }
}

TEST(ParseXmp, Helpers) {
    // '_' becomes '-' and spaces are dropped. The first subtag is lower-cased, the second
    // upper-cased and later ones lower-cased again. Only the exact x-default is left as written,
    // so X-Default becomes x-DEFAULT.
    EXPECT_EQ(normalize_xmp_language("EN_us"), "en-US");
    EXPECT_EQ(normalize_xmp_language("zh-hant-TW"), "zh-HANT-tw");
    EXPECT_EQ(normalize_xmp_language("X-Default"), "x-DEFAULT");
    EXPECT_EQ(normalize_xmp_language("x-default"), "x-default");
    EXPECT_EQ(normalize_xmp_language(" de - at"), "de-AT");
    EXPECT_EQ(normalize_xmp_language("a-\xC3\x9F"), "a-\xC3\x9F");  // ß upper-cases to two letters: kept

    // A match needs the name, optional spaces or tabs, '=' and an opening quote with a closing one
    // after it. An unclosed or missing quote fails, and a good assignment later in the text still
    // counts after a bad one.
    EXPECT_TRUE(has_quoted_assignment("bytes='1'", "bytes"));
    EXPECT_TRUE(has_quoted_assignment("bytes \t= \"1\"", "bytes"));
    EXPECT_FALSE(has_quoted_assignment("bytes='", "bytes"));
    EXPECT_FALSE(has_quoted_assignment("bytes=", "bytes"));
    EXPECT_FALSE(has_quoted_assignment("bytes", "bytes"));
    EXPECT_TRUE(has_quoted_assignment("bytes=x bytes='1'", "bytes"));
}

TEST(ParseXmp, LanguageAlternatives) {
    struct Case {
        std::string items;
        bool without_x_default;
        std::optional<std::string> localized;  // when the container is an Alt
        std::string container = "Alt";
    };
    // From the rows: a single language item is not flagged. A Seq still reports its missing
    // x-default but gives no localized value. An item without a language stops both checks, and an
    // empty Alt reports nothing.
    const Case cases[] = {
        {"<rdf:li xml:lang='en'>E</rdf:li><rdf:li xml:lang='de'>D</rdf:li>", true, "E"},
        {"<rdf:li xml:lang='en'>E</rdf:li>", false, "E"},
        {"<rdf:li xml:lang='en'>E</rdf:li><rdf:li xml:lang='de'>D</rdf:li>", true, std::nullopt, "Seq"},
        {"<rdf:li xml:lang='en'>E</rdf:li><rdf:li xml:lang='x-default'>X</rdf:li>", false, "X"},
        // One item without a language: neither test applies.
        {"<rdf:li xml:lang='en'>E</rdf:li><rdf:li>N</rdf:li>", false, std::nullopt},
        // Without x-default, the first language beginning with x wins over the first item.
        {"<rdf:li xml:lang='en'>E</rdf:li><rdf:li xml:lang='X-Klingon'>K</rdf:li>", true, "K"},
        // An item that is not simple leaves no localized value.
        {"<rdf:li xml:lang='x-default'><rdf:Bag/></rdf:li><rdf:li xml:lang='en'>E</rdf:li>", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        auto p = testing::parse_description("<dc:rights><rdf:" + c.container + ">" + c.items + "</rdf:" +
                                            c.container + "></dc:rights>");
        const XmpProperties rights = property_nodes(p->doc, p->rdf, ns::kDc, "rights");
        ASSERT_EQ(rights.size(), 1u);
        EXPECT_EQ(lang_alt_without_x_default(rights[0]), c.without_x_default) << c.container << c.items;
        EXPECT_EQ(localized_text_value(rights[0]), c.localized) << c.container << c.items;
    }
}

TEST(ParseXmp, Utf8FlagReadsTheRawBytes) {
    const std::string utf8 = packet("<rdf:Description rdf:about=\"\" pdf:Producer=\"p\"/>", "");
    // Widens each ASCII byte into two, with the zero byte first for big-endian and second for
    // little-endian, after an optional mark.
    const auto utf16 = [&](bool big_endian, std::string_view mark) {
        std::string out(mark);
        for (char c : utf8) {  // the packet is ASCII
            out.push_back(big_endian ? '\0' : c);
            out.push_back(big_endian ? c : '\0');
        }
        return out;
    };
    // UTF-16 without any mark is still not counted as UTF-8, and the producer value reads the same
    // in every encoding.
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {utf8, true},
        {"\xEF\xBB\xBF" + utf8, true},
        {utf16(true, "\xFE\xFF"), false},
        {utf16(true, ""), false},
        {utf16(false, ""), false},
    };
    for (const auto& c : cases) {
        const XmpMetadata m = parsed(c.bytes);
        // Prints the first two bytes as numbers so the failing case can be told apart.
        EXPECT_EQ(m.is_utf8_encoded, c.utf8) << +static_cast<unsigned char>(c.bytes[0]) << " " << +static_cast<unsigned char>(c.bytes[1]);
        EXPECT_EQ(m.pdf_producer_values, std::vector<std::string>{"p"});
    }
}

TEST(ParseXmp, HostilePacketsStayBounded) {
    // A long namespace URI shared by many undeclared properties: the finding
    // sets stay within the packet's size instead of repeating the URI each time.
    const std::string uri = "http://example.com/" + std::string(200000, 'u');
    std::string body = "<rdf:Description rdf:about=\"\" xmlns:h=\"" + uri + "\">";
    for (int i = 0; i < 2000; ++i) body += "<h:p" + std::to_string(i) + ">1</h:p" + std::to_string(i) + ">";
    body += "</rdf:Description>";
    const std::string bytes = packet(body);
    const XmpMetadata m = parsed(bytes);
    size_t total = 0;
    // Sums the lengths of all entries, which is what the bound below limits.
    for (const auto& entry : m.undefined_extension_properties) total += entry.size();
    EXPECT_FALSE(m.undefined_extension_properties.empty());
    EXPECT_LE(total, bytes.size() + 65536);
    EXPECT_FALSE(m.extension_value_type_mismatches.empty());

    // Thousands of qualifiers and items.
    std::string many = "<rdf:Description rdf:about=\"\"><dc:subject><rdf:Bag>";
    // 20000 simple Bag items. dc:subject passes its type check however many items it holds.
    for (int i = 0; i < 20000; ++i) many += "<rdf:li>s</rdf:li>";
    many += "</rdf:Bag></dc:subject></rdf:Description>";
    EXPECT_TRUE(parsed(packet(many)).predefined_value_type_mismatches.empty());
}

}  // namespace
}  // namespace tessora::metadata
