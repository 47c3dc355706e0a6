// What a packet's extension schemas declare (properties with their value
// types, and value types), and the packet's own top-level properties judged
// against it: those of namespaces that are not predefined, and those that a
// schema adds to a predefined namespace.
#pragma once

#include "metadata/predefined_properties.h"
#include "metadata/value_types.h"
#include "xml/tree.h"

#include <map>
#include <string_view>

namespace tessora::metadata {

// Declarations keyed by the schemas' pdfaSchema:namespaceURI values. The
// texts are views into the parsed packet, which outlives the record.
struct ExtensionSchemaDefinitions {
    DeclaredProperties properties;
    // namespace URI -> the declared types of the schema with that namespace.
    std::map<std::string_view, DeclaredTypes> value_types;

    friend bool operator==(const ExtensionSchemaDefinitions&, const ExtensionSchemaDefinitions&) = default;
};

// A later schema with the same namespace URI replaces everything an earlier one declared.
ExtensionSchemaDefinitions extension_schema_property_definitions(const xml::Document& doc, xml::NodeId rdf);

// "{uri}local" of every top-level property of a namespace that is not predefined and not declared.
TextSet inspect_undefined_extension_xmp_properties(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                                   const ExtensionSchemaDefinitions& definitions, bool later_parts);

// "{uri}local (undefined)" for the same properties, and "{uri}local (type)" for
// declared ones whose value does not fit the declared type. Declared ones
// include the properties that a schema adds to a predefined namespace; one
// that the tables define keeps its predefined type, whatever a schema says.
TextSet inspect_extension_xmp_value_types(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                          const ExtensionSchemaDefinitions& definitions, bool later_parts);

}  // namespace tessora::metadata
