// Identification properties written with the wrong lexical prefix. A packet
// may bind the pdfaid or pdfuaid namespace to another prefix, which XML
// accepts silently; PDF/A and PDF/UA require the standard prefixes.
#pragma once

#include "xml/tree.h"

#include <cstdint>
#include <set>
#include <string_view>

namespace tessora::metadata {

using CodeSet = std::set<uint8_t>;

struct IdentificationPrefixRow {
    std::string_view local_name;
    uint8_t code;
};

// The codes are separate per namespace: pdfaid 4 is part, pdfuaid 4 is amd.
inline constexpr IdentificationPrefixRow kPdfaidPrefixRows[] = {
    {"part", 4}, {"conformance", 5}, {"amd", 6}, {"corr", 7}};
inline constexpr IdentificationPrefixRow kPdfuaidPrefixRows[] = {{"part", 3}, {"amd", 4}, {"corr", 5}};

// Only the first occurrence of a property in the document counts; a name
// written without a prefix (under a default namespace) is never wrong.
bool identification_property_has_wrong_prefix(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                               std::string_view namespace_uri, std::string_view local_name,
                                               std::string_view expected_prefix);

CodeSet inspect_identification_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text);
CodeSet inspect_pdfua_identification_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text);

}  // namespace tessora::metadata
