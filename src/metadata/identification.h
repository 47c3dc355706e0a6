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

// The identification properties found under another prefix, each kept in the
// packet record as its code (the enumerator's value). The codes are separate
// per namespace: pdfaid 4 is part, pdfuaid 4 is amd.
enum class PdfaidPrefix : uint8_t { Part = 4, Conformance = 5, Amd = 6, Corr = 7 };
enum class PdfuaidPrefix : uint8_t { Part = 3, Amd = 4, Corr = 5 };

constexpr uint8_t finding_code(PdfaidPrefix p) { return static_cast<uint8_t>(p); }
constexpr uint8_t finding_code(PdfuaidPrefix p) { return static_cast<uint8_t>(p); }

struct IdentificationPrefixRow {
    std::string_view local_name;
    uint8_t code;
};

inline constexpr IdentificationPrefixRow kPdfaidPrefixRows[] = {{"part", finding_code(PdfaidPrefix::Part)},
                                                                {"conformance", finding_code(PdfaidPrefix::Conformance)},
                                                                {"amd", finding_code(PdfaidPrefix::Amd)},
                                                                {"corr", finding_code(PdfaidPrefix::Corr)}};
inline constexpr IdentificationPrefixRow kPdfuaidPrefixRows[] = {{"part", finding_code(PdfuaidPrefix::Part)},
                                                                 {"amd", finding_code(PdfuaidPrefix::Amd)},
                                                                 {"corr", finding_code(PdfuaidPrefix::Corr)}};

// Only the first occurrence of a property in the document counts; a name
// written without a prefix (under a default namespace) is never wrong.
bool identification_property_has_wrong_prefix(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                               std::string_view namespace_uri, std::string_view local_name,
                                               std::string_view expected_prefix);

CodeSet inspect_identification_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text);
CodeSet inspect_pdfua_identification_prefixes(const xml::Document& doc, xml::NodeId rdf, std::string_view text);

}  // namespace tessora::metadata
