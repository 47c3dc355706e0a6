// The XMP property model: a thin view over the parsed packet tree through
// which every XMP check reads the packet. Nothing is copied or cached; each
// accessor walks the tree again.
#pragma once

#include "xml/tree.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessora::metadata {

// The kind of an rdf:Bag, rdf:Seq or rdf:Alt container.
enum class XmpArrayKind : uint8_t { Bag, Seq, Alt };

// One XMP property: an attribute (with the element that carries it) or a
// property element.
struct XmpProperty {
    enum class Kind : uint8_t { Attribute, Element };

    const xml::Document* document = nullptr;
    Kind kind = Kind::Element;
    xml::NodeId element = xml::kNoNode;  // the property element, or the attribute's element
    uint32_t attribute = 0;              // index into Document::attributes, for an attribute

    static XmpProperty of_element(const xml::Document& doc, xml::NodeId element);
    static XmpProperty of_attribute(const xml::Document& doc, xml::NodeId element, uint32_t attribute_index);

    bool is_attribute() const { return kind == Kind::Attribute; }
    const xml::ExpandedName& name() const;

    // The namespace URI; the older Dublin Core URI is read as the current one.
    std::optional<std::string_view> namespace_uri() const;
    std::string_view local_name() const;
    // The prefix as written in the packet text; none for a name without ':'.
    std::optional<std::string_view> prefix(std::string_view text) const;
    // The simple value; none for a property that holds elements instead of text.
    std::optional<std::string_view> value() const;
    // The rdf:value element that carries the value of a qualified property;
    // only the tests ask it.
    std::optional<xml::NodeId> qualified_value() const;
    bool is_simple() const;
    std::optional<XmpArrayKind> array_kind() const;
    // The rdf:li elements of the array container, in document order.
    std::vector<xml::NodeId> array_items() const;

    friend bool operator==(const XmpProperty& a, const XmpProperty& b) {
        return a.document == b.document && a.kind == b.kind && a.element == b.element &&
               (a.kind == Kind::Element || a.attribute == b.attribute);
    }
};

using XmpProperties = std::vector<XmpProperty>;

// The rdf:Description element children of the rdf:RDF element.
std::vector<xml::NodeId> top_level_descriptions(const xml::Document& doc, xml::NodeId rdf);

// The properties of all top-level descriptions: attributes (rdf:ID, rdf:about
// and rdf:nodeID excepted), then element children (ignored iX:changes excepted).
XmpProperties top_level_properties(const xml::Document& doc, xml::NodeId rdf, std::string_view text);

// top_level_properties without pdfaExtension:schemas.
XmpProperties xmp_properties(const xml::Document& doc, xml::NodeId rdf, std::string_view text);

// The property elements of the top-level descriptions with that name.
XmpProperties property_nodes(const xml::Document& doc, xml::NodeId rdf, std::string_view namespace_uri,
                             std::string_view local_name);

// The properties held by a node: its attributes outside the xml and rdf
// namespaces, then all its element children.
XmpProperties child_properties(const xml::Document& doc, xml::NodeId node);

// The fields of a structure value, or none when the value is not a structure.
std::optional<XmpProperties> structured_xmp_fields(const XmpProperty& property);

// The property's array items, each as the node whose child properties are the
// item's fields: the rdf:Description that an item holds alone when that
// description names no resource (no rdf:ID, no rdf:nodeID, no rdf:about but an
// empty one), as RDF reads a structure written that way; otherwise the rdf:li
// itself (a parseType="Resource" item, or one whose fields are its attributes).
std::vector<xml::NodeId> array_item_structures(const XmpProperty& property);

// The child properties of a node with that namespace URI and local name.
XmpProperties fields(const xml::Document& doc, xml::NodeId node, std::string_view namespace_uri,
                     std::string_view local_name);

std::optional<XmpProperty> first_document_property(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                                   std::string_view namespace_uri, std::string_view local_name);

}  // namespace tessora::metadata
