/*
 * Flags pdfaid and pdfuaid identification properties written under a prefix other than the
 * standard one. Both public inspections hand a fixed row table, a namespace and the expected
 * prefix to one shared loop, which asks the single-property test about each row and collects that
 * row's code.
 */
#include "metadata/identification.h"

#include "metadata/xmp_namespaces.h"
#include "metadata/xmp_property.h"

#include <span>

namespace tessora::metadata {
namespace {

CodeSet inspect_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                         std::span<const IdentificationPrefixRow> rows, std::string_view namespace_uri,
                         std::string_view expected_prefix) {
    CodeSet codes;
    // The set keeps each code once; a row whose property is absent or unprefixed adds nothing.
    for (const IdentificationPrefixRow& row : rows)
        if (identification_property_has_wrong_prefix(doc, rdf, text, namespace_uri, row.local_name, expected_prefix))
            codes.insert(row.code);
    return codes;
}

}  // namespace

bool identification_property_has_wrong_prefix(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                               std::string_view namespace_uri, std::string_view local_name,
                                               std::string_view expected_prefix) {
    const std::optional<XmpProperty> property = first_document_property(doc, rdf, text, namespace_uri, local_name);
    if (!property) return false;
    // An unprefixed name yields no prefix and so is never wrong; a pdfa:part bound to the pdfaid
    // namespace gives true.
    const std::optional<std::string_view> prefix = property->prefix(text);
    return prefix && *prefix != expected_prefix;
}

CodeSet inspect_identification_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text) {
    return inspect_prefixes(doc, rdf, text, kPdfaidPrefixRows, ns::kPdfaId, "pdfaid");
}

CodeSet inspect_pdfua_identification_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text) {
    return inspect_prefixes(doc, rdf, text, kPdfuaidPrefixRows, ns::kPdfuaId, "pdfuaid");
}

}  // namespace tessora::metadata
