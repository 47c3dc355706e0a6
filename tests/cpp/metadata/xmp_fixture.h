// Small inline XMP packets for the metadata suites: a body wrapped in an
// rdf:RDF element that declares the usual prefixes, parsed into a tree.
#pragma once

#include "metadata/xmp_namespaces.h"
#include "xml/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace tessora::metadata::testing {

inline constexpr std::string_view kExampleNs = "http://example.com/ns/";

inline std::string rdf_open() {
    std::string s = "<rdf:RDF";
    const std::pair<const char*, std::string_view> prefixes[] = {
        {"rdf", ns::kRdf},
        {"dc", ns::kDc},
        {"dcold", ns::kDcOld},
        {"xmp", ns::kXmp},
        {"pdf", ns::kPdf},
        {"pdfaid", ns::kPdfaId},
        {"pdfa", ns::kPdfaId},
        {"pdfuaid", ns::kPdfuaId},
        {"pdfaExtension", ns::kPdfaExtension},
        {"pdfaSchema", ns::kPdfaSchema},
        {"pdfaProperty", ns::kPdfaProperty},
        {"pdfaType", ns::kPdfaType},
        {"pdfaField", ns::kPdfaField},
        {"xmpDM", ns::kXmpDM},
        {"xmpMM", ns::kXmpMM},
        {"exif", ns::kExif},
        {"stJob", ns::kStJob},
        {"stEvt", ns::kStEvt},
        {"iX", ns::kIx},
        {"ix2", ns::kIx},
        {"ex", kExampleNs},
    };
    for (const auto& [prefix, uri] : prefixes) s += std::string(" xmlns:") + prefix + "=\"" + std::string(uri) + "\"";
    return s + ">";
}

struct Packet {
    std::string text;
    xml::Document doc;
    xml::NodeId rdf = xml::kNoNode;
};

// Parses a whole text and finds its first rdf:RDF element.
inline std::unique_ptr<Packet> parse_text(std::string text) {
    auto p = std::make_unique<Packet>();
    p->text = std::move(text);
    auto parsed = xml::parse(p->text);
    if (!parsed) {
        ADD_FAILURE() << "fixture does not parse: " << parsed.error().message << "\n" << p->text;
        return p;
    }
    p->doc = std::move(parsed).value();
    for (xml::NodeId id = 0; id < p->doc.nodes.size(); ++id) {
        if (xml::is_element(p->doc, id) && xml::has_name(p->doc.node(id).name, ns::kRdf, "RDF")) {
            p->rdf = id;
            break;
        }
    }
    return p;
}

// The body goes inside rdf:RDF.
inline std::unique_ptr<Packet> parse_rdf(std::string_view body) {
    return parse_text(rdf_open() + std::string(body) + "</rdf:RDF>");
}

// The body goes inside one top-level rdf:Description.
inline std::unique_ptr<Packet> parse_description(std::string_view body) {
    return parse_rdf("<rdf:Description rdf:about=\"\">" + std::string(body) + "</rdf:Description>");
}

}  // namespace tessora::metadata::testing
