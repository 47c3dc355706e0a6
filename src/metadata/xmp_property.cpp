/*
 * Implements the XMP property view over a parsed packet tree. Each accessor of an XmpProperty goes
 * from its stored document pointer and node id down through any rdf:value nesting to the element
 * that holds the value, then reads that element as a simple value, an array container or a
 * structure. The free functions gather properties from the rdf:Description children of rdf:RDF in
 * document order, or from the fields of one node. The document must outlive every XmpProperty made
 * from it. prefix reads byte ranges stored in the tree, so the text passed in must be the text the
 * tree was parsed from.
 */
#include "metadata/xmp_property.h"

#include "metadata/rdf_walk.h"
#include "metadata/xmp_namespaces.h"

namespace tessora::metadata {
namespace {

using xml::Document;
using xml::NodeId;
using xml::NodeKind;

bool is_rdf(const xml::ExpandedName& name, std::string_view local) { return xml::has_name(name, ns::kRdf, local); }

bool in_namespace(const std::optional<std::string_view>& uri, std::string_view wanted) {
    return uri && *uri == wanted;
}

NodeId first_element_child_named_rdf(const Document& doc, NodeId element, std::string_view local) {
    for (NodeId c : xml::children(doc, element))
        if (xml::is_element(doc, c) && is_rdf(doc.node(c).name, local)) return c;
    return xml::kNoNode;
}

// A direct rdf:value child wins. Otherwise the value may sit one level lower, under the element's
// sole element child. For example,
// <dc:x><rdf:Description><rdf:value>v</rdf:value></rdf:Description></dc:x> yields the inner
// rdf:value. Zero or several element children give none.
std::optional<NodeId> qualified_value_of(const Document& doc, NodeId element) {
    const NodeId direct = first_element_child_named_rdf(doc, element, "value");
    if (direct != xml::kNoNode) return direct;
    NodeId only = xml::kNoNode;
    size_t elements = 0;
    for (NodeId c : xml::children(doc, element)) {
        if (!xml::is_element(doc, c)) continue;
        // A second element child rules out the one-wrapper form, so the scan stops here.
        if (++elements > 1) return std::nullopt;
        only = c;
    }
    if (elements != 1) return std::nullopt;
    const NodeId nested = first_element_child_named_rdf(doc, only, "value");
    if (nested != xml::kNoNode) return nested;
    return std::nullopt;
}

// Follows rdf:value elements down to the element that holds the value itself.
// Each step goes one or two levels deeper, so the loop ends with the tree.
NodeId value_holder(const Document& doc, NodeId element) {
    while (auto next = qualified_value_of(doc, element)) element = *next;
    return element;
}

std::optional<XmpArrayKind> container_kind(const xml::ExpandedName& name) {
    if (is_rdf(name, "Bag")) return XmpArrayKind::Bag;
    if (is_rdf(name, "Seq")) return XmpArrayKind::Seq;
    if (is_rdf(name, "Alt")) return XmpArrayKind::Alt;
    return std::nullopt;
}

NodeId container_of(const Document& doc, NodeId element) {
    for (NodeId c : xml::children(doc, element))
        if (xml::is_element(doc, c) && container_kind(doc.node(c).name)) return c;
    return xml::kNoNode;
}

bool has_element_child(const Document& doc, NodeId element) {
    for (NodeId c : xml::children(doc, element))
        if (xml::is_element(doc, c)) return true;
    return false;
}

bool is_structure_resource(const Document& doc, NodeId element) {
    const xml::Attribute* parse_type = xml::find_attribute(doc, element, ns::kRdf, "parseType");
    return parse_type && parse_type->value == "Resource";
}

// The rdf:Description element that is the element's only element child, as
// a property whose value is a node element holds it; kNoNode otherwise.
NodeId sole_description(const Document& doc, NodeId element) {
    NodeId description = xml::kNoNode;
    for (NodeId c : xml::children(doc, element)) {
        if (!xml::is_element(doc, c)) continue;
        // Any element child other than a description, or a second description, means the value is
        // not one node element.
        if (description != xml::kNoNode || !is_rdf(doc.node(c).name, "Description")) return xml::kNoNode;
        description = c;
    }
    return description;
}

bool names_no_resource(const Document& doc, NodeId description) {
    const xml::Node& n = doc.node(description);
    for (uint32_t i = n.attributes_begin; i < n.attributes_end; ++i) {
        // rdf:ID and rdf:nodeID always name a resource. rdf:about names one only when its value is
        // non-empty, so rdf:about="" still reads as a plain structure.
        switch (rdf_attribute_term(doc, description, doc.attributes[i])) {
            case RdfTerm::ID:
            case RdfTerm::NodeID: return false;
            case RdfTerm::About:
                if (!doc.attributes[i].value.empty()) return false;
                break;
            default: break;
        }
    }
    return true;
}

bool on_character_boundary(std::string_view text, size_t position) {
    // UTF-8 continuation bytes have the top bits 10. The end of the text counts as a boundary, so
    // a range that ends exactly at the text's end is accepted.
    return position == text.size() || (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

bool matches(const XmpProperty& p, std::string_view namespace_uri, std::string_view local_name) {
    const auto uri = p.namespace_uri();
    // namespace_uri is already canonical, so a property under the older Dublin Core URI matches a
    // query for kDc. A non-element node has an empty local name and so never matches.
    return uri && *uri == namespace_uri && p.local_name() == local_name;
}

}  // namespace

XmpProperty XmpProperty::of_element(const Document& doc, NodeId element) {
    return {&doc, Kind::Element, element, 0};
}

XmpProperty XmpProperty::of_attribute(const Document& doc, NodeId element, uint32_t attribute_index) {
    return {&doc, Kind::Attribute, element, attribute_index};
}

const xml::ExpandedName& XmpProperty::name() const {
    if (kind == Kind::Attribute) return document->attributes[attribute].name;
    return document->node(element).name;
}

std::optional<std::string_view> XmpProperty::namespace_uri() const {
    const auto& uri = name().namespace_uri;
    if (!uri) return std::nullopt;
    return ns::canonical(*uri);
}

std::string_view XmpProperty::local_name() const {
    // The id may name a non-element node, such as a text node; the empty name keeps that node from
    // matching any query.
    if (kind == Kind::Element && !xml::is_element(*document, element)) return {};
    return name().local_name;
}

std::optional<std::string_view> XmpProperty::prefix(std::string_view text) const {
    std::string_view qualified;
    if (kind == Kind::Attribute) {
        // start == end passes this check and gives an empty name, which has no colon and so no
        // prefix.
        const xml::ByteRange r = document->attributes[attribute].qualified_name;
        if (r.start > r.end || r.end > text.size()) return std::nullopt;
        qualified = text.substr(r.start, r.end - r.start);
    } else {
        const xml::ByteRange r = document->node(element).range;
        if (r.start >= r.end || r.end > text.size()) return std::nullopt;
        if (!on_character_boundary(text, r.start) || !on_character_boundary(text, r.end)) return std::nullopt;
        if (text[r.start] != '<') return std::nullopt;
        // The element's range starts at its '<'. The name runs until whitespace, '/' or '>', so
        // "<dc:title xml:lang='x'>" gives "dc:title" and then the prefix "dc".
        size_t end = r.start + 1;
        while (end < r.end) {
            const char c = text[end];
            if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>') break;
            ++end;
        }
        qualified = text.substr(r.start + 1, end - r.start - 1);
    }
    const size_t colon = qualified.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return qualified.substr(0, colon);
}

std::optional<NodeId> XmpProperty::qualified_value() const {
    if (kind == Kind::Attribute) return std::nullopt;
    return qualified_value_of(*document, element);
}

std::optional<std::string_view> XmpProperty::value() const {
    if (kind == Kind::Attribute) return document->attributes[attribute].value;
    const Document& doc = *document;
    // Lookup order on the value holder: an rdf:value attribute, then rdf:resource, then a text
    // first child. For example, <x rdf:resource="u"/> gives "u". With no text and no element
    // children the value is the empty string; with element children it is none.
    const NodeId holder = value_holder(doc, element);
    if (const xml::Attribute* v = xml::find_attribute(doc, holder, ns::kRdf, "value")) return v->value;
    if (const xml::Attribute* r = xml::find_attribute(doc, holder, ns::kRdf, "resource")) return r->value;
    const NodeId first = doc.node(holder).first_child;
    if (first != xml::kNoNode && doc.node(first).kind == NodeKind::Text) return doc.node(first).text;
    if (has_element_child(doc, holder)) return std::nullopt;
    return std::string_view();
}

bool XmpProperty::is_simple() const {
    if (kind == Kind::Attribute) return true;
    const NodeId holder = value_holder(*document, element);
    // An element with parseType="Resource" is a structure even when it has no element children, so
    // an empty one is not simple.
    if (is_structure_resource(*document, holder)) return false;
    return !has_element_child(*document, holder);
}

std::optional<XmpArrayKind> XmpProperty::array_kind() const {
    if (kind == Kind::Attribute) return std::nullopt;
    // The container is the holder's first Bag, Seq or Alt child. Any other element children are
    // passed over.
    const NodeId container = container_of(*document, value_holder(*document, element));
    if (container == xml::kNoNode) return std::nullopt;
    return container_kind(document->node(container).name);
}

std::vector<NodeId> XmpProperty::array_items() const {
    std::vector<NodeId> items;
    if (kind == Kind::Attribute) return items;
    const NodeId container = container_of(*document, value_holder(*document, element));
    if (container == xml::kNoNode) return items;
    for (NodeId c : xml::children(*document, container))
        if (xml::is_element(*document, c) && is_rdf(document->node(c).name, "li")) items.push_back(c);
    return items;
}

std::vector<NodeId> top_level_descriptions(const Document& doc, NodeId rdf) {
    std::vector<NodeId> out;
    for (NodeId c : xml::children(doc, rdf))
        if (xml::is_element(doc, c) && is_rdf(doc.node(c).name, "Description")) out.push_back(c);
    return out;
}

XmpProperties top_level_properties(const Document& doc, NodeId rdf, std::string_view text) {
    XmpProperties out;
    for (NodeId description : top_level_descriptions(doc, rdf)) {
        const xml::Node& d = doc.node(description);
        // Within each description its attributes come before its element children, so an attribute
        // property precedes an element property of the same description.
        for (uint32_t i = d.attributes_begin; i < d.attributes_end; ++i) {
            const RdfTerm term = rdf_attribute_term(doc, description, doc.attributes[i]);
            if (term == RdfTerm::ID || term == RdfTerm::About || term == RdfTerm::NodeID) continue;
            out.push_back(XmpProperty::of_attribute(doc, description, i));
        }
        for (NodeId c : xml::children(doc, description)) {
            // Element children that is_ignored_ix_changes_property accepts are left out here.
            // property_nodes does not leave them out.
            if (!xml::is_element(doc, c) || is_ignored_ix_changes_property(doc, c, text)) continue;
            out.push_back(XmpProperty::of_element(doc, c));
        }
    }
    return out;
}

XmpProperties xmp_properties(const Document& doc, NodeId rdf, std::string_view text) {
    XmpProperties out = top_level_properties(doc, rdf, text);
    // The comparison uses the canonical namespace URI, so only that exact name from kPdfaExtension
    // is removed.
    std::erase_if(out, [](const XmpProperty& p) { return matches(p, ns::kPdfaExtension, "schemas"); });
    return out;
}

XmpProperties property_nodes(const Document& doc, NodeId rdf, std::string_view namespace_uri,
                             std::string_view local_name) {
    XmpProperties out;
    // Only property elements are considered: a property written as an attribute of a description
    // is not found here.
    for (NodeId description : top_level_descriptions(doc, rdf)) {
        for (NodeId c : xml::children(doc, description)) {
            if (!xml::is_element(doc, c)) continue;
            const XmpProperty p = XmpProperty::of_element(doc, c);
            if (matches(p, namespace_uri, local_name)) out.push_back(p);
        }
    }
    return out;
}

XmpProperties child_properties(const Document& doc, NodeId node) {
    XmpProperties out;
    if (!xml::is_element(doc, node)) return out;
    const xml::Node& n = doc.node(node);
    for (uint32_t i = n.attributes_begin; i < n.attributes_end; ++i) {
        const auto& uri = doc.attributes[i].name.namespace_uri;
        // Attributes with no namespace are kept, since in_namespace is false for an absent URI.
        // Every element child is kept, including rdf ones.
        if (in_namespace(uri, ns::kXml) || in_namespace(uri, ns::kRdf)) continue;
        out.push_back(XmpProperty::of_attribute(doc, node, i));
    }
    for (NodeId c : xml::children(doc, node))
        if (xml::is_element(doc, c)) out.push_back(XmpProperty::of_element(doc, c));
    return out;
}

std::optional<XmpProperties> structured_xmp_fields(const XmpProperty& property) {
    if (property.is_attribute()) return std::nullopt;
    const Document& doc = *property.document;
    const NodeId holder = value_holder(doc, property.element);
    // A parseType="Resource" holder carries its fields itself. Otherwise they sit in a sole
    // rdf:Description, which, unlike in array_item_structures, may name a resource.
    if (is_structure_resource(doc, holder)) return child_properties(doc, holder);
    const NodeId description = sole_description(doc, holder);
    if (description == xml::kNoNode) return std::nullopt;
    return child_properties(doc, description);
}

std::vector<NodeId> array_item_structures(const XmpProperty& property) {
    std::vector<NodeId> items = property.array_items();
    const Document& doc = *property.document;
    for (NodeId& item : items) {
        if (is_structure_resource(doc, item)) continue;
        const NodeId description = sole_description(doc, item);
        // The item is replaced in place, so the result keeps one node per rdf:li and document
        // order. A description that names a resource leaves the rdf:li in the list.
        if (description != xml::kNoNode && names_no_resource(doc, description)) item = description;
    }
    return items;
}

XmpProperties fields(const Document& doc, NodeId node, std::string_view namespace_uri, std::string_view local_name) {
    XmpProperties out = child_properties(doc, node);
    std::erase_if(out, [&](const XmpProperty& p) { return !matches(p, namespace_uri, local_name); });
    return out;
}

std::optional<XmpProperty> first_document_property(const Document& doc, NodeId rdf, std::string_view text,
                                                   std::string_view namespace_uri, std::string_view local_name) {
    // The search goes through top_level_properties, so pdfaExtension:schemas can be found too.
    // Within one description an attribute form is returned before an element of the same name.
    for (const XmpProperty& p : top_level_properties(doc, rdf, text))
        if (matches(p, namespace_uri, local_name)) return p;
    return std::nullopt;
}

}  // namespace tessora::metadata
