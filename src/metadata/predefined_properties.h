// The predefined XMP properties: the XMP 2004 table (always read) and the
// table of later additions (read first, only when the packet declares
// pdfaid:part 2 or 3), with the two inspections of a packet's top-level
// properties against them.
#pragma once

#include "metadata/value_types.h"
#include "xml/tree.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::metadata {

// Ordered byte-wise, without duplicates.
using TextSet = std::set<std::string>;

// The lines in lookup order ("{uri}local=type", without line feeds): the
// later additions first when later_parts is on, then the XMP 2004 table.
// Only the tests read them whole.
const std::vector<std::string_view>& predefined_xmp2004_lines(bool later_parts);

// Whether some line in play is of that namespace.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool later_parts);

// The value-type name of the first line in play for the property.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri, std::string_view local_name,
                                                        bool later_parts);

// "{uri}local" of every top-level property of a predefined namespace that no
// line defines and no extension schema of the packet declares: a schema may
// add properties to a predefined namespace, and those are judged by their
// declaration instead.
TextSet inspect_predefined_xmp_properties(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                          bool later_parts, const DeclaredProperties& declared);

// "{uri}local (type)" of every top-level property whose value does not fit its
// predefined type, and "{uri}local (undefined)" of the properties of a
// predefined namespace that no line defines and no extension schema declares.
TextSet inspect_predefined_xmp_value_types(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                           bool later_parts, const DeclaredProperties& declared);

}  // namespace tessora::metadata
