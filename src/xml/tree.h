// A read-only, namespace-resolved XML tree built over expat.
//
// expat runs without its own namespace processing; the builder resolves
// prefixes itself so that it can keep the qualified names as written, their
// byte ranges, and report the system's own error texts. Document type
// declarations are always refused and the node count is capped, so a
// hostile text can neither expand entities nor grow the tree without bound.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::xml {

enum class NodeKind : uint8_t { Root, Element, Text, Comment, ProcessingInstruction };

// Index into Document::nodes; the root is always node 0.
using NodeId = uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;
inline constexpr NodeId kRootNode = 0;

// Half-open byte range [start, end) in the parsed text.
struct ByteRange {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The well-known namespaces the builder binds or guards itself.
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

struct ExpandedName {
    std::optional<std::string_view> namespace_uri;  // none: the name is in no namespace
    std::string_view local_name;
};

struct Attribute {
    ExpandedName name;
    std::string_view value;    // references resolved, normalised as XML requires
    ByteRange qualified_name;  // the name as written, e.g. "xml:lang"
};

struct Node {
    NodeKind kind = NodeKind::Root;
    NodeId parent = kNoNode;
    NodeId first_child = kNoNode;
    NodeId last_child = kNoNode;
    NodeId next_sibling = kNoNode;

    // Element only.
    ExpandedName name;
    uint32_t attributes_begin = 0;  // [begin, end) in Document::attributes
    uint32_t attributes_end = 0;
    ByteRange range;           // from '<' to the end of the end tag (or of "/>")
    ByteRange qualified_name;  // the element name as written in the start tag

    // Text: the character data (CDATA merged in, references resolved).
    // Comment: the comment body. Processing instruction: its data.
    std::string_view text;
    // Processing instruction only.
    std::string_view pi_target;
    bool has_pi_data = false;  // false when nothing but blanks follows the target
};

// A parsed document. Every string_view in its nodes and attributes points
// into storage the Document owns; moving a Document keeps them valid.
struct Document {
    std::vector<Node> nodes;  // nodes[0] is the root
    std::vector<Attribute> attributes;
    std::vector<char> storage;

    Document() = default;
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const Node& node(NodeId id) const { return nodes[id]; }
};

struct ParseOptions {
    size_t max_nodes = 100000;  // the root counts as one node
};

// The display text of the failure, e.g. "unexpected close tag at 3:7".
struct ParseError {
    std::string message;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// Parses UTF-8 text (an encoding named in the XML declaration is ignored:
// the caller has already decoded the bytes). Never throws except
// std::bad_alloc.
Result<Document, ParseError> parse(std::string_view text, const ParseOptions& options = {});

// Iteration over the children of a node, in document order.
class ChildRange {
public:
    class iterator {
    public:
        using value_type = NodeId;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        iterator() = default;
        iterator(const Document* doc, NodeId id) : doc_(doc), id_(id) {}
        NodeId operator*() const { return id_; }
        iterator& operator++() {
            id_ = doc_->nodes[id_].next_sibling;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.id_ == b.id_; }

    private:
        const Document* doc_ = nullptr;
        NodeId id_ = kNoNode;
    };

    ChildRange(const Document& doc, NodeId parent) : doc_(&doc), first_(doc.nodes[parent].first_child) {}
    iterator begin() const { return {doc_, first_}; }
    iterator end() const { return {doc_, kNoNode}; }

private:
    const Document* doc_;
    NodeId first_;
};

inline ChildRange children(const Document& doc, NodeId parent) { return {doc, parent}; }

inline std::span<const Attribute> attributes(const Document& doc, NodeId element) {
    const Node& n = doc.nodes[element];
    return {doc.attributes.data() + n.attributes_begin, n.attributes_end - n.attributes_begin};
}

inline bool is_element(const Document& doc, NodeId id) { return doc.nodes[id].kind == NodeKind::Element; }

// True when the name is in that namespace (none: no namespace) with that local name.
bool has_name(const ExpandedName& name, std::optional<std::string_view> namespace_uri, std::string_view local_name);

// The attribute with that expanded name, or null.
const Attribute* find_attribute(const Document& doc, NodeId element, std::optional<std::string_view> namespace_uri,
                                std::string_view local_name);

// The element children of a node, in document order; only the tests and the
// fuzz target list them.
std::vector<NodeId> element_children(const Document& doc, NodeId parent);

// The document element (the one element child of the root), or kNoNode; only
// the tests and the fuzz target ask it.
NodeId document_element(const Document& doc);

// "row:column", both counted from 1, of a byte position in the text: rows
// split at LF, columns count characters (a UTF-8 sequence is one).
std::string text_position(std::string_view text, size_t byte_position);

}  // namespace tessora::xml
