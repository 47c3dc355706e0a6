/*
 * Checks that an XMP packet's RDF/XML keeps to the forms XMP accepts, reporting the first refusal
 * as an XmpError. The Walker recurses from a property-element list to node elements and to the
 * four property forms that choose_form picks, raising a shared depth at each list. Every node gets
 * an RdfNodeState that records its child properties and qualifiers so duplicates fail, shares one
 * namespace table with its children and, when it stands for rdf:value, is handed to its parent so
 * fixup_qualified_value can merge its qualifiers upward.
 */
#include "metadata/rdf_walk.h"

#include "base/depth_guard.h"
#include "metadata/xml_safety.h"
#include "metadata/xmp_namespaces.h"
#include "text/utf.h"

#include <array>

namespace tessora::metadata {
namespace {

using xml::Document;
using xml::NodeId;
using xml::NodeKind;

// Every RDF refusal but the walk's own depth cap.
RdfWalkResult fail(std::string message) { return unexpected(XmpError{XmpErrorKind::NotXmpRdf, std::move(message)}); }
// The same error as fail, unwrapped, for results whose value type is not void.
XmpError not_xmp_rdf(std::string message) { return XmpError{XmpErrorKind::NotXmpRdf, std::move(message)}; }

bool is_xml_lang(const xml::Attribute& a) { return xml::has_name(a.name, ns::kXml, "lang"); }

bool is_rdf(const xml::ExpandedName& name, std::string_view local) { return xml::has_name(name, ns::kRdf, local); }

bool is_container(const xml::ExpandedName& name) {
    return is_rdf(name, "Bag") || is_rdf(name, "Seq") || is_rdf(name, "Alt");
}

// True at the end or on a byte that is not a UTF-8 continuation (10xxxxxx); 0xA9 & 0xC0 is 0x80,
// so a range starting there would split a character.
bool on_character_boundary(std::string_view text, size_t position) {
    return position == text.size() || (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

// about refers to the caller's optional, so the first non-empty top-level rdf:about outlives the
// walk and binds later node elements; depth counts the nested property-element lists.
struct Walker {
    const Document& doc;
    std::optional<std::string_view>& about;
    std::string_view text;
    size_t depth = 0;

    RdfWalkResult property_element_list(NodeId element, bool node_list, bool top_level, RdfNodeState& state);
    RdfWalkResult node_element(NodeId element, bool top_level, RdfNodeState& state);
    RdfWalkResult resource_property(NodeId property, RdfNodeState& parent);
    RdfWalkResult parse_type_resource(NodeId property, RdfNodeState& parent);
};

enum class PropertyForm : uint8_t { Empty, Literal, Resource, ParseTypeResource };

// The first attribute other than xml:lang decides: rdf:datatype gives Literal, rdf:parseType its
// named form or an error, anything else Empty. Only without such an attribute do the children
// decide.
Result<PropertyForm, XmpError> choose_form(const Document& doc, NodeId child) {
    const auto attrs = xml::attributes(doc, child);
    // More than three attributes give the Empty form without inspection.
    if (attrs.size() > 3) return PropertyForm::Empty;
    for (const xml::Attribute& a : attrs) {
        if (is_xml_lang(a)) continue;
        switch (rdf_attribute_term(doc, child, a)) {
            case RdfTerm::Datatype:
                return PropertyForm::Literal;
            case RdfTerm::ParseType:
                if (a.value == "Literal") return unexpected(not_xmp_rdf("rdf:parseType Literal is not allowed in XMP"));
                if (a.value == "Collection")
                    return unexpected(not_xmp_rdf("rdf:parseType Collection is not allowed in XMP"));
                if (a.value == "Resource") return PropertyForm::ParseTypeResource;
                return unexpected(not_xmp_rdf("unsupported rdf:parseType value"));
            default:
                return PropertyForm::Empty;
        }
    }
    bool any_child = false;
    for (NodeId c : xml::children(doc, child)) {
        const NodeKind kind = doc.node(c).kind;
        // An element or processing instruction makes a resource; any other child, comments
        // included, makes a literal, as the text of <dc:format>application/pdf</dc:format> does.
        if (kind == NodeKind::Element || kind == NodeKind::ProcessingInstruction) return PropertyForm::Resource;
        any_child = true;
    }
    return any_child ? PropertyForm::Literal : PropertyForm::Empty;
}

RdfWalkResult Walker::property_element_list(NodeId element, bool node_list, bool top_level, RdfNodeState& state) {
    // Walks nest once per element level. The XML depth check bounds that
    // before any walk of a packet; direct callers on deeper trees meet the
    // fixed cap, which fails like that check.
    const DepthGuard level(depth);
    if (level.exceeded())
        return unexpected(XmpError{XmpErrorKind::TooDeep, "XML nesting depth exceeds " + std::to_string(kNativeRecursionCap)});

    // Comments and blank text are skipped between elements; any other non-element child ends the
    // walk.
    for (NodeId child : xml::children(doc, element)) {
        const xml::Node& node = doc.node(child);
        if (node.kind == NodeKind::Comment) continue;
        if (node.kind == NodeKind::Text && is_xmp_blank_text(node.text)) continue;
        if (node.kind != NodeKind::Element) return fail("expected RDF element");
        if (node_list) {
            // Every node element of a node list is walked as top-level into the same state, so a
            // property repeated across two rdf:Description elements is refused as a duplicate.
            TESSORA_TRY_VOID(node_element(child, true, state));
            continue;
        }
        // iX:changes is dropped only among top-level properties.
        if (top_level && is_ignored_ix_changes_property(doc, child, text)) continue;
        const RdfTerm term = rdf_term(node.name.namespace_uri, node.name.local_name);
        // rdf:value is not in the RDF term table, so it passes here and is checked by add_child.
        if (term != RdfTerm::Other && term != RdfTerm::Li) return fail("invalid RDF property-element name");
        TESSORA_TRY(form, choose_form(doc, child));
        switch (form) {
            case PropertyForm::Empty:
                TESSORA_TRY_VOID(validate_empty_property(doc, child, state));
                break;
            case PropertyForm::Literal:
                TESSORA_TRY_VOID(validate_literal_property(doc, child, state));
                break;
            case PropertyForm::Resource:
                TESSORA_TRY_VOID(resource_property(child, state));
                break;
            case PropertyForm::ParseTypeResource:
                TESSORA_TRY_VOID(parse_type_resource(child, state));
                break;
        }
    }
    return {};
}

RdfWalkResult Walker::node_element(NodeId element, bool top_level, RdfNodeState& state) {
    const xml::Node& node = doc.node(element);
    const RdfTerm term = rdf_term(node.name.namespace_uri, node.name.local_name);
    // Only rdf:Description or a non-RDF typed element may be a node element, and at top level only
    // rdf:Description.
    if (term != RdfTerm::Other && term != RdfTerm::Description)
        return fail("node element must be rdf:Description or a typed node");
    if (top_level && term == RdfTerm::Other) return fail("top-level typed RDF node is not allowed");
    bool identified = false;
    for (const xml::Attribute& a : xml::attributes(doc, element)) {
        switch (rdf_attribute_term(doc, element, a)) {
            case RdfTerm::ID:
            case RdfTerm::About:
            case RdfTerm::NodeID: {
                if (identified) return fail("mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes");
                identified = true;
                // The term is asked again to tell rdf:about from rdf:ID and rdf:nodeID, which
                // share the case.
                const bool is_about = rdf_attribute_term(doc, element, a) == RdfTerm::About;
                // An empty rdf:about never binds: about="uuid:a" and a later about="uuid:b" on
                // top-level nodes fail, while about="" next to either passes.
                if (top_level && is_about && !a.value.empty()) {
                    if (about && *about != a.value) return fail("mismatched top-level rdf:about values");
                    about = a.value;
                }
                break;
            }
            case RdfTerm::Other: {
                // A non-RDF attribute is a property attribute and counts as a child, so it
                // collides with a property element of the same name.
                auto added = state.add_child(a.name.namespace_uri, a.name.local_name);
                if (!added) return unexpected(std::move(added).error());
                break;
            }
            default:
                // rdf:resource, rdf:parseType, rdf:datatype and the other RDF terms cannot stand
                // on a node element.
                return fail("invalid RDF node-element attribute");
        }
    }
    return property_element_list(element, false, top_level, state);
}

RdfWalkResult Walker::resource_property(NodeId property, RdfNodeState& parent) {
    const xml::Node& p = doc.node(property);
    // The property is registered with the parent before its content is checked; is_value is true
    // only for rdf:value.
    auto added = parent.add_child(p.name.namespace_uri, p.name.local_name);
    if (!added) return unexpected(std::move(added).error());
    const bool is_value = *added;

    bool has_lang = false;
    for (const xml::Attribute& a : xml::attributes(doc, property)) {
        if (is_xml_lang(a)) {
            has_lang = true;
            continue;
        }
        // Only xml:lang and rdf:ID may stand on a resource property.
        if (rdf_attribute_term(doc, property, a) != RdfTerm::ID) return fail("invalid resource-property attribute");
    }

    NodeId only = xml::kNoNode;
    size_t significant = 0;
    for (NodeId c : xml::children(doc, property)) {
        const xml::Node& n = doc.node(c);
        if (n.kind == NodeKind::Comment) continue;
        if (n.kind == NodeKind::Text && is_xmp_blank_text(n.text)) continue;
        ++significant;
        only = c;
    }
    // Comments and blank text aside, exactly one child must remain; two node elements or a text
    // child fail.
    if (significant != 1 || !xml::is_element(doc, only))
        return fail("resource property must contain exactly one RDF node element");

    const xml::ExpandedName& child_name = doc.node(only).name;
    const bool container = is_container(child_name);
    // A container's node accepts rdf:li items; any other node may hold an rdf:value child.
    auto state = parent.make_child(container ? RdfAccepts::Li : RdfAccepts::Value);
    if (has_lang) TESSORA_TRY_VOID(state->add_qualifier(ns::kXml, "lang"));
    const bool rdf_namespace = child_name.namespace_uri && *child_name.namespace_uri == ns::kRdf;
    // Only a node element outside the RDF namespace and not named Description, a typed node, gets
    // the rdf:type qualifier.
    if (!container && !rdf_namespace && child_name.local_name != "Description")
        TESSORA_TRY_VOID(state->add_qualifier(ns::kRdf, "type"));
    TESSORA_TRY_VOID(node_element(only, false, *state));
    // Runs after the node's own walk, when a value_node from an rdf:value child can exist.
    TESSORA_TRY_VOID(state->fixup_qualified_value());
    // Kept on the parent only for rdf:value, so the parent's own fixup can merge it; otherwise the
    // state ends here.
    if (is_value) parent.value_node = std::move(state);
    return {};
}

RdfWalkResult Walker::parse_type_resource(NodeId property, RdfNodeState& parent) {
    const xml::Node& p = doc.node(property);
    auto added = parent.add_child(p.name.namespace_uri, p.name.local_name);
    if (!added) return unexpected(std::move(added).error());
    const bool is_value = *added;

    // The property itself stands for an unnamed node that may hold rdf:value; its child elements
    // are that node's fields, walked as a plain property list.
    auto state = parent.make_child(RdfAccepts::Value);
    for (const xml::Attribute& a : xml::attributes(doc, property)) {
        const RdfTerm term = rdf_attribute_term(doc, property, a);
        // rdf:ID and rdf:parseType itself are skipped; xml:lang becomes a qualifier and anything
        // else fails.
        if (term == RdfTerm::ID || term == RdfTerm::ParseType) continue;
        if (!is_xml_lang(a)) return fail("invalid rdf:parseType Resource attribute");
        TESSORA_TRY_VOID(state->add_qualifier(ns::kXml, "lang"));
    }
    TESSORA_TRY_VOID(property_element_list(property, false, false, *state));
    TESSORA_TRY_VOID(state->fixup_qualified_value());
    if (is_value) parent.value_node = std::move(state);
    return {};
}

// The white-space characters that may stand between RDF elements: the Unicode
// spaces, line and paragraph separators, the ASCII controls 09-0D and 1C-1F,
// but not the no-break spaces U+00A0, U+2007 and U+202F.
bool is_xmp_blank(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
           (c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

}  // namespace

// Names outside the RDF namespace, and RDF names missing from the table such as rdf:value or
// rdf:Bag, give Other.
RdfTerm rdf_term(std::optional<std::string_view> namespace_uri, std::string_view local_name) {
    if (!namespace_uri || *namespace_uri != ns::kRdf) return RdfTerm::Other;
    static constexpr std::array<std::pair<std::string_view, RdfTerm>, 12> kTerms = {{
        {"RDF", RdfTerm::RDF},
        {"ID", RdfTerm::ID},
        {"about", RdfTerm::About},
        {"parseType", RdfTerm::ParseType},
        {"resource", RdfTerm::Resource},
        {"nodeID", RdfTerm::NodeID},
        {"datatype", RdfTerm::Datatype},
        {"Description", RdfTerm::Description},
        {"li", RdfTerm::Li},
        {"aboutEach", RdfTerm::OldTerm},
        {"aboutEachPrefix", RdfTerm::OldTerm},
        {"bagID", RdfTerm::OldTerm},
    }};
    for (const auto& [name, term] : kTerms)
        if (name == local_name) return term;
    return RdfTerm::Other;
}

RdfTerm rdf_attribute_term(const Document& doc, NodeId element, const xml::Attribute& attribute) {
    // A namespaced attribute is judged by its own name.
    if (attribute.name.namespace_uri) return rdf_term(attribute.name.namespace_uri, attribute.name.local_name);
    const std::string_view local = attribute.name.local_name;
    // Unqualified ID and about count as RDF only on an element of the RDF namespace: about on
    // rdf:Description is About, on dc:title it is Other.
    if (local == "ID" || local == "about") {
        const auto& element_ns = doc.node(element).name.namespace_uri;
        if (element_ns && *element_ns == ns::kRdf) return local == "ID" ? RdfTerm::ID : RdfTerm::About;
    }
    return RdfTerm::Other;
}

// Decodes one code point at a time; the empty text is blank, and invalid UTF-8 never is.
bool is_xmp_blank_text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const text::Utf8Step step = text::decode_utf8_step(text, i);
        if (!step.valid || !is_xmp_blank(step.code_point)) return false;
        i += step.length;
    }
    return true;
}

bool is_ignored_ix_changes_property(const Document& doc, NodeId element, std::string_view text) {
    const xml::Node& node = doc.node(element);
    if (node.kind != NodeKind::Element) return false;
    const xml::ByteRange range = node.range;
    // A range that is empty, runs past the text or splits a UTF-8 character is not matched.
    if (range.start >= range.end || range.end > text.size()) return false;
    if (!on_character_boundary(text, range.start) || !on_character_boundary(text, range.end)) return false;
    if (text[range.start] != '<') return false;
    // Only a name of exactly ten bytes can match, so the scan stops after eleven.
    size_t name_end = range.start + 1;
    while (name_end < range.end && name_end <= range.start + 11) {
        const char c = text[name_end];
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>') break;
        ++name_end;
    }
    // The name is matched as written in the text, prefix included, not by namespace.
    if (text.substr(range.start + 1, name_end - range.start - 1) != "iX:changes") return false;
    // Any attribute but xml:lang keeps the element as an ordinary property.
    for (const xml::Attribute& a : xml::attributes(doc, element))
        if (!is_xml_lang(a)) return false;
    for (NodeId c : xml::children(doc, element)) {
        const NodeKind kind = doc.node(c).kind;
        if (kind == NodeKind::Element || kind == NodeKind::ProcessingInstruction) return true;
    }
    // With no element or processing-instruction child, only CDATA inside the element's range still
    // makes it ignorable.
    return !cdata_positions(text, range.start, range.end).empty();
}

// Interns URIs: a view at a known address and size is answered from by_pointer without comparing
// bytes; otherwise by_content gives the view first stored for the same content, and the address is
// remembered. Sizes are listed per address because one buffer can start views of different
// lengths.
std::string_view RdfNamespaceTable::canonical(std::string_view uri) {
    auto& seen = by_pointer[uri.data()];
    for (const auto& [size, view] : seen)
        if (size == uri.size()) return view;
    const std::string_view view = by_content.try_emplace(uri, uri).first->second;
    seen.emplace_back(uri.size(), view);
    return view;
}

// The table is created on first use and shared by every descendant, so all names of one walk are
// interned together.
std::unique_ptr<RdfNodeState> RdfNodeState::make_child(RdfAccepts child_accepts) {
    if (!namespaces) namespaces = std::make_shared<RdfNamespaceTable>();
    auto child = std::make_unique<RdfNodeState>();
    child->accepts = child_accepts;
    child->namespaces = namespaces;
    return child;
}

RdfName RdfNodeState::name(std::string_view namespace_uri, std::string_view local_name) {
    if (!namespaces) namespaces = std::make_shared<RdfNamespaceTable>();
    return {namespaces->canonical(namespace_uri), local_name};
}

// Returns whether the child is rdf:value. rdf:li is never recorded, so a container may hold any
// number of items; it and rdf:value fail where the node does not accept them.
Result<bool, XmpError> RdfNodeState::add_child(std::optional<std::string_view> namespace_uri,
                                                  std::string_view local_name) {
    if (!namespace_uri) return unexpected(not_xmp_rdf("property " + std::string(local_name) + " has no XML namespace"));
    const std::string_view uri = ns::canonical(*namespace_uri);
    bool is_value = false;
    if (uri == ns::kRdf && local_name == "li") {
        if (accepts == RdfAccepts::Li) return false;
        return unexpected(not_xmp_rdf("misplaced rdf:li element"));
    }
    if (uri == ns::kRdf && local_name == "value") {
        if (accepts != RdfAccepts::Value) return unexpected(not_xmp_rdf("misplaced rdf:value element"));
        is_value = true;
    }
    // A second child with the same canonical namespace and local name fails, e.g. two dc:title
    // elements under one node.
    if (!children.insert(name(uri, local_name)).second) {
        std::string message = "XMP property {";
        message.append(uri).append("}").append(local_name).append(" is declared more than once");
        return unexpected(not_xmp_rdf(std::move(message)));
    }
    return is_value;
}

RdfWalkResult RdfNodeState::add_qualifier(std::string_view namespace_uri, std::string_view local_name) {
    if (!qualifiers.insert(name(namespace_uri, local_name)).second) {
        std::string message = "duplicate qualifier {";
        message.append(namespace_uri).append("}").append(local_name);
        return fail(std::move(message));
    }
    return {};
}

// Once the walk of a node with an rdf:value child is done, that value's qualifiers and every other
// child of this node become this node's qualifiers; any name met twice fails. Example: xml:lang on
// both the node and its rdf:value, or a field dc:x beside a qualifier dc:x on the value.
RdfWalkResult RdfNodeState::fixup_qualified_value() {
    if (!value_node) return {};
    for (const RdfName& q : value_node->qualifiers)
        if (!qualifiers.insert(name(q.first, q.second)).second)
            return fail("duplicate qualifier on rdf:value property");
    for (const RdfName& c : children) {
        if (c.first == ns::kRdf && c.second == "value") continue;
        if (!qualifiers.insert(name(c.first, c.second)).second)
            return fail("duplicate field and qualifier on rdf:value property");
    }
    return {};
}

// Each entry point starts a fresh Walker at depth zero over the caller's state and about binding.
RdfWalkResult validate_property_element_list(const Document& doc, NodeId element, bool node_list, bool top_level,
                                             RdfNodeState& state, std::optional<std::string_view>& top_level_about,
                                             std::string_view text) {
    Walker walker{doc, top_level_about, text};
    return walker.property_element_list(element, node_list, top_level, state);
}

RdfWalkResult validate_resource_property(const Document& doc, NodeId property, RdfNodeState& parent,
                                         std::optional<std::string_view>& top_level_about, std::string_view text) {
    Walker walker{doc, top_level_about, text};
    return walker.resource_property(property, parent);
}

RdfWalkResult validate_literal_property(const Document& doc, NodeId property, RdfNodeState& parent) {
    const xml::Node& p = doc.node(property);
    auto added = parent.add_child(p.name.namespace_uri, p.name.local_name);
    if (!added) return unexpected(std::move(added).error());
    const bool is_value = *added;

    // A literal's node accepts neither rdf:li nor rdf:value.
    auto state = parent.make_child(RdfAccepts::Neither);
    for (const xml::Attribute& a : xml::attributes(doc, property)) {
        const RdfTerm term = rdf_attribute_term(doc, property, a);
        if (term == RdfTerm::ID || term == RdfTerm::Datatype) continue;
        if (!is_xml_lang(a)) return fail("invalid literal-property attribute");
        TESSORA_TRY_VOID(state->add_qualifier(ns::kXml, "lang"));
    }
    // Text, comments and other non-element children form the literal; an element or processing
    // instruction fails.
    for (NodeId c : xml::children(doc, property)) {
        const NodeKind kind = doc.node(c).kind;
        if (kind == NodeKind::Element || kind == NodeKind::ProcessingInstruction)
            return fail("invalid child of literal RDF property");
    }
    if (is_value) parent.value_node = std::move(state);
    return {};
}

RdfWalkResult validate_empty_property(const Document& doc, NodeId property, RdfNodeState& parent) {
    for (NodeId c : xml::children(doc, property))
        if (doc.node(c).kind != NodeKind::Comment) return fail("nested content is not allowed on an empty RDF property");

    // A first pass only checks how rdf:resource, rdf:nodeID and rdf:value combine; the property is
    // registered only after it passes.
    const auto attrs = xml::attributes(doc, property);
    const xml::Attribute* special = nullptr;
    bool met_resource = false, met_node_id = false, met_value = false, has_property_attributes = false;
    for (const xml::Attribute& a : attrs) {
        switch (rdf_attribute_term(doc, property, a)) {
            case RdfTerm::ID:
                break;
            case RdfTerm::Resource:
                if (met_node_id || met_value) return fail("conflicting rdf:resource, rdf:nodeID, or rdf:value");
                // The rdf:resource or rdf:value attribute is remembered so the second pass skips
                // it.
                special = &a;
                met_resource = true;
                break;
            case RdfTerm::NodeID:
                if (met_resource) return fail("conflicting rdf:resource and rdf:nodeID");
                met_node_id = true;
                break;
            case RdfTerm::Other:
                if (is_xml_lang(a)) break;
                if (is_rdf(a.name, "value")) {
                    if (met_resource) return fail("conflicting rdf:value and rdf:resource");
                    special = &a;
                    met_value = true;
                    break;
                }
                has_property_attributes = true;
                break;
            default:
                return fail("unrecognized empty-property attribute");
        }
    }

    const xml::Node& p = doc.node(property);
    auto added = parent.add_child(p.name.namespace_uri, p.name.local_name);
    if (!added) return unexpected(std::move(added).error());
    const bool is_value = *added;

    // With property attributes and neither rdf:resource nor rdf:value, the attributes are fields
    // of a struct node; otherwise each remaining attribute is a qualifier. Example: <x:p
    // dc:a="1"/> gives the field dc:a, <x:p rdf:resource="u" dc:a="1"/> the qualifier dc:a.
    auto state =
        parent.make_child(has_property_attributes && special == nullptr ? RdfAccepts::Value : RdfAccepts::Neither);
    for (const xml::Attribute& a : attrs) {
        if (&a == special) continue;
        const RdfTerm term = rdf_attribute_term(doc, property, a);
        if (term == RdfTerm::ID || term == RdfTerm::NodeID) continue;
        if (state->accepts == RdfAccepts::Value) {
            if (is_xml_lang(a)) {
                TESSORA_TRY_VOID(state->add_qualifier(ns::kXml, "lang"));
            } else {
                auto child = state->add_child(a.name.namespace_uri, a.name.local_name);
                if (!child) return unexpected(std::move(child).error());
            }
        } else if (a.name.namespace_uri) {
            TESSORA_TRY_VOID(state->add_qualifier(*a.name.namespace_uri, a.name.local_name));
        } else {
            return fail("qualifier has no XML namespace");
        }
    }
    if (is_value) parent.value_node = std::move(state);
    return {};
}

}  // namespace tessora::metadata
