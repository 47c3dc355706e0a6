// Loading a document's XMP packet: decode, bound and parse it, refuse what
// the XMP 2004 RDF grammar rejects, and distil everything the rules read
// into one record. No rule reads the XML tree itself.
#pragma once

#include "base/result.h"
#include "metadata/identification.h"
#include "metadata/xmp_error.h"
#include "metadata/predefined_properties.h"
#include "metadata/xmp_property.h"
#include "xml/tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::metadata {

// The distilled packet. Lists keep document order; sets are ordered and
// without duplicates.
struct XmpMetadata {
    std::vector<std::string> pdfaid_part_values;
    std::vector<std::string> pdfaid_conformance_values;
    std::vector<std::string> pdfuaid_part_values;
    std::vector<std::string> dc_title_values;
    std::vector<std::string> dc_creator_values;
    std::vector<std::string> dc_description_values;
    std::vector<std::string> pdf_keywords_values;
    std::vector<std::string> xmp_creator_tool_values;
    std::vector<std::string> pdf_producer_values;
    std::vector<std::string> xmp_create_date_values;
    std::vector<std::string> xmp_modify_date_values;
    size_t dc_creator_property_count = 0;
    CodeSet extension_schema_codes;
    TextSet undefined_predefined_properties;
    TextSet predefined_value_type_mismatches;
    TextSet undefined_extension_properties;
    TextSet extension_value_type_mismatches;
    CodeSet pdfaid_prefix_codes;
    CodeSet pdfuaid_prefix_codes;
    bool has_pdfaid_schema = false;
    bool has_pdfuaid_schema = false;
    bool has_dc_title = false;
    bool packet_has_bytes_attribute = false;
    bool packet_has_encoding_attribute = false;
    bool is_utf8_encoded = false;
    bool has_lang_alt_without_x_default = false;

    friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

// The record, or the message of the first step that failed. Pure: reads only its argument.
Result<XmpMetadata, XmpError> parse_xmp(std::string_view bytes);

// The rdf:RDF element under a node: an x:xmpmeta (or x:xapmeta) element ends
// the search below its parent whether or not it holds one. The data of the
// last xpacket instruction visited is recorded in xpacket_data.
std::optional<xml::NodeId> find_xmp_root(const xml::Document& doc, xml::NodeId node,
                                         std::optional<std::string_view>& xpacket_data);

// Whether name, then optional blanks, '=', optional blanks and a quote occur,
// with the same quote somewhere later ("xbytes='1'" counts as bytes).
bool has_quoted_assignment(std::string_view text, std::string_view name);

// The values of the top-level properties with that name, attributes and elements alike.
std::vector<std::string> property_values(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                         std::string_view namespace_uri, std::string_view local_name);

// The value of an Alt of language-tagged simple items: the x-default item,
// else the first whose language begins with x, else the first.
std::optional<std::string> localized_text_value(const XmpProperty& property);
// localized_text_value of each dc:description property element that has one.
std::vector<std::string> localized_text_values(const xml::Document& doc, xml::NodeId rdf);

// "EN_us" -> "en-US": separators become '-', the second subtag is upper-cased,
// every other one lower-cased, spaces dropped; "x-default" stays as it is.
std::string normalize_xmp_language(std::string_view language);

// An array of two or more items, all language-tagged, none x-default.
bool lang_alt_without_x_default(const XmpProperty& property);

bool contains_namespace_property(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                 std::string_view namespace_uri);

}  // namespace tessora::metadata
