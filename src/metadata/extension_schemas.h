// How a packet's PDF/A extension schemas are written: the pdfaExtension:schemas
// container, each schema and each of its property, value-type and field
// descriptions. Every defect becomes one finding code from 1 to 19.
#pragma once

#include "metadata/identification.h"
#include "xml/tree.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessora::metadata {

// The type keys that a schema may use without declaring them.
inline constexpr std::array<std::string_view, 28> kBuiltInTypeNames = {
    "agentname", "any",        "boolean",      "cfapattern",     "colorant",      "date",     "devicesettings",
    "dimensions", "flash",     "gpscoordinate", "integer",       "job",           "lang alt", "locale",
    "mimetype",  "oecf/sfr",   "propername",   "rational",       "real",          "renditionclass",
    "resourceevent", "resourceref", "text",    "thumbnail",      "uri",           "url",      "version",
    "xpath"};

// The finding codes with the rule identifier and message under which the
// PDF/A rule driver reports each; row n - 1 holds code n.
struct ExtensionSchemaFinding {
    uint8_t code;
    std::string_view rule_id;
    std::string_view message;
};
inline constexpr std::array<ExtensionSchemaFinding, 19> kExtensionSchemaFindings = {{
    {1, "PDFA1B-XMP-EXTENSION-FIELDS-001", "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {2, "PDFA1B-XMP-EXTENSION-CONTAINER-001", "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {3, "PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", "an extension schema definition has an invalid pdfaSchema:schema field"},
    {4, "PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {5, "PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {6, "PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", "an extension schema definition has an invalid property sequence"},
    {7, "PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
     "an extension schema definition has an invalid value-type sequence"},
    {8, "PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", "an extension-schema property has an invalid pdfaProperty:name field"},
    {9, "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
     "an extension-schema property has an invalid or undefined value type"},
    {10, "PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", "an extension-schema property has an invalid category"},
    {11, "PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", "an extension-schema property has an invalid description"},
    {12, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", "an extension-schema value type has an invalid pdfaType:type field"},
    {13, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", "an extension-schema value type has an invalid namespace URI"},
    {14, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", "an extension-schema value type has an invalid prefix field"},
    {15, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", "an extension-schema value type has an invalid description"},
    {16, "PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", "an extension-schema value type has an invalid field sequence"},
    {17, "PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {18, "PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", "an extension-schema field has an invalid or undefined value type"},
    {19, "PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", "an extension-schema field has an invalid description"},
}};

CodeSet inspect_extension_schemas(const xml::Document& doc, xml::NodeId rdf, std::string_view text);

// Adds the codes of one schema (an item of pdfaExtension:schemas).
void inspect_schema_definition(const xml::Document& doc, xml::NodeId schema, std::string_view text, CodeSet& codes);

// Whether some child property of the node lies outside the namespace or the allowed local names.
bool has_undefined_fields(const xml::Document& doc, xml::NodeId node, std::string_view namespace_uri,
                          std::span<const std::string_view> allowed);

// No undefined field, and every required field present with a simple first
// occurrence; neither prefixes nor values are tested.
bool property_item_is_valid(const xml::Document& doc, xml::NodeId item);
bool value_type_item_is_valid(const xml::Document& doc, xml::NodeId item);
bool field_item_is_valid(const xml::Document& doc, xml::NodeId item);

}  // namespace tessora::metadata
