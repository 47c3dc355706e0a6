// How a packet's PDF/A extension schemas are written: the pdfaExtension:schemas
// container, each schema and each of its property, value-type and field
// descriptions. Every defect becomes one `ExtensionSchemaDefect` code.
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

// The defects of extension schemas, each kept in the packet record as its
// code (the enumerator's value).
enum class ExtensionSchemaDefect : uint8_t {
    UndefinedField = 1,  // any description object: a field PDF/A-1 does not define
    Container,           // pdfaExtension:schemas not an rdf:Bag under the pdfaExtension prefix
    SchemaName,
    SchemaNamespace,
    SchemaPrefix,
    SchemaProperties,
    SchemaValueTypes,
    PropertyName,
    PropertyValueType,
    PropertyCategory,
    PropertyDescription,
    ValueTypeName,
    ValueTypeNamespace,
    ValueTypePrefix,
    ValueTypeDescription,
    ValueTypeFields,
    FieldName,
    FieldValueType,
    FieldDescription,
};

constexpr uint8_t finding_code(ExtensionSchemaDefect defect) { return static_cast<uint8_t>(defect); }

CodeSet inspect_extension_schemas(const xml::Document& doc, xml::NodeId rdf, std::string_view text);

// Adds the codes of one schema. Here and below an item is the node that holds
// the fields of an array item, as array_item_structures gives it.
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
