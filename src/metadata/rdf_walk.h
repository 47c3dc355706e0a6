// The strict RDF/XML grammar walk: an XMP packet must follow the narrower
// RDF grammar of XMP 2004 (no parseType Literal or Collection, no top-level
// typed nodes, one declaration per property, no colliding qualifiers). The
// walk returns the first violation as its message; it builds nothing.
#pragma once

#include "base/result.h"
#include "base/siphash.h"
#include "metadata/xmp_error.h"
#include "xml/tree.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessora::metadata {

enum class RdfTerm : uint8_t {
    Other,
    RDF,
    ID,
    About,
    ParseType,
    Resource,
    NodeID,
    Datatype,
    Description,
    Li,
    OldTerm,  // rdf:aboutEach, rdf:aboutEachPrefix, rdf:bagID
};

RdfTerm rdf_term(std::optional<std::string_view> namespace_uri, std::string_view local_name);
// Unqualified ID and about count as rdf:ID and rdf:about on elements of the rdf namespace.
RdfTerm rdf_attribute_term(const xml::Document& doc, xml::NodeId element, const xml::Attribute& attribute);

// Every character is white space between RDF elements (the Unicode spaces and
// separators and the ASCII controls 09-0D and 1C-1F, but no no-break space);
// the empty text is blank.
bool is_xmp_blank_text(std::string_view text);

// A top-level iX:changes element (written with exactly that prefix) that early
// Adobe applications left in packets; it is passed over unchecked.
bool is_ignored_ix_changes_property(const xml::Document& doc, xml::NodeId element, std::string_view text);

using RdfWalkResult = Result<void, XmpError>;
using RdfName = std::pair<std::string_view, std::string_view>;  // namespace URI, local name

// Within one walk every namespace URI is represented by one view, so that
// names compare in constant time however long a hostile URI is: the view is
// found once per distinct string (the tree interns its URIs), not once per use.
struct RdfNamespaceTable {
    std::string_view canonical(std::string_view uri);

    // Each start pointer seen, with the sizes seen there and their canonical views.
    std::unordered_map<const char*, std::vector<std::pair<size_t, std::string_view>>> by_pointer;
    std::unordered_map<std::string_view, std::string_view, InputHash> by_content;
};

// Orders canonical names: namespace by identity, then local name by bytes.
struct RdfNameOrder {
    bool operator()(const RdfName& a, const RdfName& b) const {
        if (a.first.data() != b.first.data()) return std::less<const char*>()(a.first.data(), b.first.data());
        if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
        return a.second < b.second;
    }
};

// Which special child an RDF node admits.
enum class RdfAccepts : uint8_t { Neither, Value, Li };

// What has been declared on one RDF node, so that duplicates are refused.
struct RdfNodeState {
    std::set<RdfName, RdfNameOrder> children;    // properties (fields) of the node
    std::set<RdfName, RdfNameOrder> qualifiers;  // qualifiers of the node's value
    std::unique_ptr<RdfNodeState> value_node;
    RdfAccepts accepts = RdfAccepts::Neither;
    // Shared by the states of one walk; created on first use.
    std::shared_ptr<RdfNamespaceTable> namespaces;

    // A state for a node below this one, sharing its namespace table.
    std::unique_ptr<RdfNodeState> make_child(RdfAccepts child_accepts);
    // The name as the sets hold it.
    RdfName name(std::string_view namespace_uri, std::string_view local_name);

    // True when the child was rdf:value.
    Result<bool, XmpError> add_child(std::optional<std::string_view> namespace_uri, std::string_view local_name);
    RdfWalkResult add_qualifier(std::string_view namespace_uri, std::string_view local_name);
    // Moves the rdf:value node's qualifiers and this node's fields into this node's qualifiers.
    RdfWalkResult fixup_qualified_value();
};

// The loader's call: the rdf:RDF element, node_list = true, top_level = false,
// a fresh state and an unset top_level_about.
RdfWalkResult validate_property_element_list(const xml::Document& doc, xml::NodeId element, bool node_list,
                                             bool top_level, RdfNodeState& state,
                                             std::optional<std::string_view>& top_level_about, std::string_view text);
// One resource property as the walk of its parent reads it; only the tests
// call it alone.
RdfWalkResult validate_resource_property(const xml::Document& doc, xml::NodeId property, RdfNodeState& parent,
                                         std::optional<std::string_view>& top_level_about, std::string_view text);
RdfWalkResult validate_literal_property(const xml::Document& doc, xml::NodeId property, RdfNodeState& parent);
RdfWalkResult validate_empty_property(const xml::Document& doc, xml::NodeId property, RdfNodeState& parent);

}  // namespace tessora::metadata
