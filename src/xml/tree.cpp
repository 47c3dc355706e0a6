#include "xml/tree.h"

#include "base/siphash.h"
#include "text/utf.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>
#include <unordered_map>

namespace tessora::xml {

namespace {

constexpr uint32_t kNoNamespace = UINT32_MAX;
// Namespace indices are kept below 2^16 so that a hostile text cannot make
// the intern table large.
constexpr size_t kMaxNamespaces = 65536;

// A piece of Document::storage, by offset: storage grows while parsing, so
// views are made only once it stops.
struct Piece {
    size_t offset = 0;
    size_t length = 0;
};

struct RawNode {
    Piece text;
    Piece target;
    uint32_t namespace_index = kNoNamespace;
    Piece local_name;
};

struct RawAttribute {
    uint32_t namespace_index = kNoNamespace;
    Piece local_name;
    Piece value;
};

struct OpenElement {
    NodeId node;
    size_t bindings_pushed;
};

struct Binding {
    std::string prefix;
};

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Builder {
public:
    Builder(std::string_view text, const ParseOptions& options) : text_(text), options_(options) {}
    ~Builder() {
        if (parser_) XML_ParserFree(parser_);
    }

    Result<Document, ParseError> run();

private:
    static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** atts);
    static void XMLCALL on_end(void* self, const XML_Char* name);
    static void XMLCALL on_text(void* self, const XML_Char* s, int len);
    static void XMLCALL on_comment(void* self, const XML_Char* data);
    static void XMLCALL on_pi(void* self, const XML_Char* target, const XML_Char* data);
    static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int);

    template <typename F>
    static void guarded(void* self, F&& body) {
        auto* b = static_cast<Builder*>(self);
        if (b->failed_) return;
        try {
            body(*b);
        } catch (...) {
            b->exception_ = std::current_exception();
            b->failed_ = true;
            XML_StopParser(b->parser_, XML_FALSE);
        }
    }

    void start(const char* name, const char** atts);
    void end();
    void characters(std::string_view s);
    void comment(std::string_view data);
    void processing_instruction(std::string_view target, std::string_view data);

    void fail(std::string message) {
        if (failed_) return;
        failed_ = true;
        error_ = std::move(message);
        XML_StopParser(parser_, XML_FALSE);
    }
    std::string at(size_t offset) const { return text_position(text_, offset); }
    size_t current_offset() const { return static_cast<size_t>(XML_GetCurrentByteIndex(parser_)); }

    Piece store(std::string_view s) {
        Piece p{doc_.storage.size(), s.size()};
        doc_.storage.insert(doc_.storage.end(), s.begin(), s.end());
        return p;
    }
    bool reserve_node() {
        if (doc_.nodes.size() >= options_.max_nodes) {
            fail("nodes limit reached");
            return false;
        }
        return true;
    }
    NodeId append_node(NodeKind kind);
    std::optional<uint32_t> intern_namespace(std::string_view uri, size_t offset);
    std::optional<uint32_t> lookup_prefix(std::string_view prefix) const;
    void scan_attribute_names(size_t tag_start, size_t tag_length, std::vector<ByteRange>& out) const;
    std::string expat_error_message() const;
    std::string name_at(size_t offset) const;

    std::string_view text_;
    ParseOptions options_;
    XML_Parser parser_ = nullptr;
    Document doc_;
    std::vector<RawNode> raw_nodes_;
    std::vector<RawAttribute> raw_attributes_;
    std::vector<Piece> namespaces_;
    std::unordered_map<std::string, uint32_t, InputHash> namespace_index_;
    std::unordered_map<std::string, std::vector<uint32_t>, InputHash> bindings_;
    std::vector<std::string> binding_stack_;
    std::vector<OpenElement> open_;
    std::vector<ByteRange> scratch_ranges_;
    std::vector<std::pair<uint32_t, std::string_view>> scratch_names_;
    NodeId current_text_ = kNoNode;
    bool root_opened_ = false;
    bool failed_ = false;
    std::string error_;
    std::exception_ptr exception_;
};

NodeId Builder::append_node(NodeKind kind) {
    const NodeId id = static_cast<NodeId>(doc_.nodes.size());
    const NodeId parent = open_.empty() ? kRootNode : open_.back().node;
    Node n;
    n.kind = kind;
    n.parent = parent;
    doc_.nodes.push_back(n);
    raw_nodes_.emplace_back();
    Node& p = doc_.nodes[parent];
    if (p.last_child == kNoNode) {
        p.first_child = id;
    } else {
        doc_.nodes[p.last_child].next_sibling = id;
    }
    p.last_child = id;
    current_text_ = kNoNode;
    return id;
}

std::optional<uint32_t> Builder::intern_namespace(std::string_view uri, size_t offset) {
    auto it = namespace_index_.find(std::string(uri));
    if (it != namespace_index_.end()) return it->second;
    if (namespaces_.size() >= kMaxNamespaces) {
        fail("more than 2^16 unique namespaces were parsed");
        return std::nullopt;
    }
    const auto index = static_cast<uint32_t>(namespaces_.size());
    namespaces_.push_back(store(uri));
    namespace_index_.emplace(std::string(uri), index);
    return index;
}

// The binding in force for a prefix; kNoNamespace for an undeclared default
// namespace or a prefix undeclared with an empty value; none when unbound.
std::optional<uint32_t> Builder::lookup_prefix(std::string_view prefix) const {
    auto it = bindings_.find(std::string(prefix));
    if (it == bindings_.end() || it->second.empty()) {
        if (prefix.empty()) return kNoNamespace;
        return std::nullopt;
    }
    return it->second.back();
}

// expat reports attribute names and values but not where they are written;
// the qualified-name ranges come from one pass over the start tag, which
// expat has already found well formed.
void Builder::scan_attribute_names(size_t tag_start, size_t tag_length, std::vector<ByteRange>& out) const {
    out.clear();
    const size_t end = std::min(text_.size(), tag_start + tag_length);
    size_t i = tag_start + 1;
    while (i < end && !is_xml_space(text_[i]) && text_[i] != '/' && text_[i] != '>') ++i;
    while (i < end) {
        while (i < end && is_xml_space(text_[i])) ++i;
        if (i >= end || text_[i] == '/' || text_[i] == '>') break;
        const size_t name_start = i;
        while (i < end && !is_xml_space(text_[i]) && text_[i] != '=') ++i;
        out.push_back({name_start, i});
        while (i < end && text_[i] != '"' && text_[i] != '\'') ++i;
        if (i >= end) break;
        const char quote = text_[i++];
        while (i < end && text_[i] != quote) ++i;
        ++i;
    }
}

void Builder::start(const char* name, const char** atts) {
    if (!reserve_node()) return;
    const size_t tag_start = current_offset();
    const auto tag_length = static_cast<size_t>(XML_GetCurrentByteCount(parser_));
    root_opened_ = true;

    size_t attribute_count = 0;
    while (atts[2 * attribute_count]) ++attribute_count;
    scan_attribute_names(tag_start, tag_length, scratch_ranges_);
    const bool ranges_usable = scratch_ranges_.size() == attribute_count;
    auto range_of = [&](size_t k) -> ByteRange {
        return ranges_usable ? scratch_ranges_[k] : ByteRange{tag_start, tag_start};
    };

    // Namespace declarations first: they apply to the element's own name and
    // to all of its attributes, wherever they are written in the tag.
    size_t pushed = 0;
    for (size_t k = 0; k < attribute_count; ++k) {
        const std::string_view qname = atts[2 * k];
        const std::string_view value = atts[2 * k + 1];
        std::string_view prefix;
        if (qname == "xmlns") {
            prefix = "";
        } else if (qname.starts_with("xmlns:")) {
            prefix = qname.substr(6);
        } else {
            continue;
        }
        const size_t where = range_of(k).start;
        if (prefix == "xmlns") return fail("the 'xmlns' prefix is used at " + at(where) + ", but it must not be");
        if (prefix == "xml") {
            if (value != kXmlNamespace) return fail("'xml' namespace prefix mapped to wrong URI at " + at(where));
            continue;  // already bound
        }
        if (value == kXmlNamespace)
            return fail("the 'xml' namespace URI is used for not 'xml' prefix at " + at(where));
        if (value == kXmlnsNamespace)
            return fail("the 'xmlns' URI is used at " + at(where) + ", but it must not be declared");
        uint32_t index = kNoNamespace;
        if (!value.empty()) {
            auto interned = intern_namespace(value, where);
            if (!interned) return;
            index = *interned;
        }
        bindings_[std::string(prefix)].push_back(index);
        binding_stack_.emplace_back(prefix);
        ++pushed;
    }

    const NodeId id = append_node(NodeKind::Element);
    open_.push_back({id, pushed});

    auto split = [&](std::string_view qname, size_t where, std::string_view& prefix,
                     std::string_view& local) -> bool {
        const size_t colon = qname.find(':');
        if (colon == std::string_view::npos) {
            prefix = {};
            local = qname;
            return true;
        }
        prefix = qname.substr(0, colon);
        local = qname.substr(colon + 1);
        if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos) {
            fail("invalid name token at " + at(where));
            return false;
        }
        return true;
    };
    auto resolve = [&](std::string_view prefix, size_t where, bool is_element) -> std::optional<uint32_t> {
        if (prefix == "xmlns") {
            fail("the 'xmlns' prefix is used at " + at(where) + ", but it must not be");
            return std::nullopt;
        }
        if (prefix.empty() && !is_element) return kNoNamespace;
        auto found = lookup_prefix(prefix);
        if (!found || (!prefix.empty() && *found == kNoNamespace)) {
            fail("an unknown namespace prefix '" + std::string(prefix) + "' at " + at(where));
            return std::nullopt;
        }
        return found;
    };

    const std::string_view element_qname = name;
    std::string_view prefix, local;
    if (!split(element_qname, tag_start + 1, prefix, local)) return;
    auto element_ns = resolve(prefix, tag_start + 1, true);
    if (!element_ns) return;
    RawNode& raw = raw_nodes_[id];
    raw.namespace_index = *element_ns;
    raw.local_name = store(local);
    Node& node = doc_.nodes[id];
    node.range = {tag_start, tag_start};
    node.qualified_name = {tag_start + 1, tag_start + 1 + element_qname.size()};

    if (doc_.attributes.size() + attribute_count >= UINT32_MAX)
        return fail("more than 2^32 attributes were parsed");
    node.attributes_begin = static_cast<uint32_t>(doc_.attributes.size());
    scratch_names_.clear();
    for (size_t k = 0; k < attribute_count; ++k) {
        const std::string_view qname = atts[2 * k];
        if (qname == "xmlns" || qname.starts_with("xmlns:")) continue;
        const ByteRange range = range_of(k);
        std::string_view attr_prefix, attr_local;
        if (!split(qname, range.start, attr_prefix, attr_local)) return;
        auto ns = resolve(attr_prefix, range.start, false);
        if (!ns) return;
        Attribute a;
        a.qualified_name = range;
        doc_.attributes.push_back(a);
        raw_attributes_.push_back({*ns, store(attr_local), store(atts[2 * k + 1])});
        scratch_names_.emplace_back(*ns, attr_local);
    }
    doc_.nodes[id].attributes_end = static_cast<uint32_t>(doc_.attributes.size());

    // expat refuses a repeated qualified name; two prefixes bound to one URI
    // can still repeat an expanded name.
    if (scratch_names_.size() > 1) {
        std::vector<size_t> order(scratch_names_.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return scratch_names_[a] < scratch_names_[b] || (scratch_names_[a] == scratch_names_[b] && a < b); });
        for (size_t k = 1; k < order.size(); ++k) {
            if (scratch_names_[order[k]] == scratch_names_[order[k - 1]]) {
                const Attribute& dup = doc_.attributes[doc_.nodes[id].attributes_begin + order[k]];
                const std::string_view dup_name =
                    text_.substr(dup.qualified_name.start, dup.qualified_name.end - dup.qualified_name.start);
                return fail("attribute '" + std::string(dup_name) + "' at " + at(dup.qualified_name.start) +
                            " is already defined");
            }
        }
    }
}

void Builder::end() {
    if (open_.empty()) return;
    const OpenElement e = open_.back();
    open_.pop_back();
    doc_.nodes[e.node].range.end = current_offset() + static_cast<size_t>(XML_GetCurrentByteCount(parser_));
    for (size_t k = 0; k < e.bindings_pushed; ++k) {
        bindings_[binding_stack_.back()].pop_back();
        binding_stack_.pop_back();
    }
    current_text_ = kNoNode;
}

void Builder::characters(std::string_view s) {
    if (current_text_ != kNoNode) {
        // Nothing else has been stored since this text node began, so its
        // bytes stay contiguous at the end of the storage.
        RawNode& raw = raw_nodes_[current_text_];
        store(s);
        raw.text.length += s.size();
        return;
    }
    if (!reserve_node()) return;
    const NodeId id = append_node(NodeKind::Text);
    raw_nodes_[id].text = store(s);
    current_text_ = id;
}

void Builder::comment(std::string_view data) {
    if (!reserve_node()) return;
    const NodeId id = append_node(NodeKind::Comment);
    raw_nodes_[id].text = store(data);
}

void Builder::processing_instruction(std::string_view target, std::string_view data) {
    if (!reserve_node()) return;
    const NodeId id = append_node(NodeKind::ProcessingInstruction);
    raw_nodes_[id].target = store(target);
    raw_nodes_[id].text = store(data);
    doc_.nodes[id].has_pi_data = !data.empty();
}

void XMLCALL Builder::on_start(void* self, const XML_Char* name, const XML_Char** atts) {
    guarded(self, [&](Builder& b) { b.start(name, atts); });
}
void XMLCALL Builder::on_end(void* self, const XML_Char*) {
    guarded(self, [&](Builder& b) { b.end(); });
}
void XMLCALL Builder::on_text(void* self, const XML_Char* s, int len) {
    guarded(self, [&](Builder& b) { b.characters({s, static_cast<size_t>(len)}); });
}
void XMLCALL Builder::on_comment(void* self, const XML_Char* data) {
    guarded(self, [&](Builder& b) { b.comment(data); });
}
void XMLCALL Builder::on_pi(void* self, const XML_Char* target, const XML_Char* data) {
    guarded(self, [&](Builder& b) { b.processing_instruction(target, data); });
}
void XMLCALL Builder::on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    guarded(self, [&](Builder& b) { b.fail("XML with DTD detected"); });
}

bool is_name_byte(char c) {
    return !is_xml_space(c) && c != '>' && c != '/' && c != '=' && c != ';' && c != '<' && c != '&' &&
           c != '"' && c != '\'';
}

std::string Builder::name_at(size_t offset) const {
    size_t e = offset;
    while (e < text_.size() && is_name_byte(text_[e])) ++e;
    return std::string(text_.substr(offset, e - offset));
}

bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A character in single quotes; one that cannot be printed (every
// character XML forbids) is written as \u{hex}, NUL as \0.
std::string quoted_character(char32_t c) {
    std::string out = "'";
    if (c == 0) {
        out += "\\0";
    } else if (c == text::kReplacementCharacter) {
        text::append_utf8(out, c);
    } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
        out += buf;
    }
    out += "'";
    return out;
}

std::string Builder::expat_error_message() const {
    const XML_Error code = XML_GetErrorCode(parser_);
    const size_t offset = std::min(current_offset(), text_.size());
    const std::string_view rest = text_.substr(offset);
    switch (code) {
        case XML_ERROR_TAG_MISMATCH: {
            std::string expected;
            if (!open_.empty()) {
                const ByteRange q = doc_.nodes[open_.back().node].qualified_name;
                expected = std::string(text_.substr(q.start, q.end - q.start));
            }
            // expat points at the name; the position given is the tag's '<'.
            const size_t tag_start = offset >= 2 && text_.substr(offset - 2, 2) == "</" ? offset - 2 : offset;
            return "expected '" + expected + "' tag, not '" + name_at(offset) + "' at " + at(tag_start);
        }
        case XML_ERROR_DUPLICATE_ATTRIBUTE: {
            const std::string name = name_at(offset);
            if (name.starts_with("xmlns:")) return "namespace '" + name.substr(6) + "' at " + at(offset) + " is already defined";
            return "attribute '" + name + "' at " + at(offset) + " is already defined";
        }
        case XML_ERROR_UNDEFINED_ENTITY: {
            const size_t name_start = rest.starts_with("&") ? offset + 1 : offset;
            return "unknown entity reference '" + name_at(name_start) + "' at " + at(offset);
        }
        case XML_ERROR_BAD_CHAR_REF: {
            // A reference to a character XML forbids reads as that character.
            uint32_t value = 0;
            bool digits = false;
            size_t i = offset + 2;
            const bool hex = i < text_.size() && text_[i] == 'x';
            if (hex) ++i;
            for (; i < text_.size() && i < offset + 16; ++i) {
                const char c = text_[i];
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
                digits = true;
            }
            if (digits && i < text_.size() && text_[i] == ';' && value <= 0x10FFFF && !is_xml_char(value))
                return "a non-XML character " + quoted_character(value) + " found at " + at(offset);
            return "malformed entity reference at " + at(offset);
        }
        case XML_ERROR_RECURSIVE_ENTITY_REF:
        case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
            return "a possible entity reference loop is detected at " + at(offset);
        case XML_ERROR_MISPLACED_XML_PI:
            return "unexpected XML declaration at " + at(offset);
        case XML_ERROR_NO_ELEMENTS:
            if (root_opened_) return "the root node was opened but never closed";
            {
                // Only blanks, comments and instructions: there is no root.
                return "the document does not have a root node";
            }
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_PARTIAL_CHAR:
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return "unexpected end of stream";
        case XML_ERROR_INVALID_TOKEN: {
            // expat names no cause; the bytes around the position tell it.
            if (offset >= 2 && text_.substr(offset - 2, 3) == "]]>")
                return "']]>' at " + at(offset - 2) + " is not allowed inside a character data";
            const size_t comment = text_.substr(0, offset).rfind("<!--");
            if (comment != std::string_view::npos &&
                text_.substr(comment + 4, offset - std::min(offset, comment + 4)).find("-->") == std::string_view::npos)
                return "comment at " + at(comment) + " contains '--'";
            if (rest.starts_with("/") && offset > 0 && text_[offset - 1] == '<')
                return "unexpected close tag at " + at(offset - 1);
            for (size_t i = offset; i > 0 && offset - i < 64; --i) {
                const char c = text_[i - 1];
                if (c == '&') return "malformed entity reference at " + at(i - 1);
                if (is_xml_space(c) || c == ';' || c == '>' || c == '<') break;
            }
            if (!rest.empty()) {
                const text::Utf8Step step = text::decode_utf8_step(rest, 0);
                if (!step.valid || !is_xml_char(step.code_point))
                    return "a non-XML character " + quoted_character(step.code_point) + " found at " + at(offset);
                if (rest.starts_with("<") && offset > 0) return "unescaped '<' found at " + at(offset);
            }
            return "invalid name token at " + at(offset);
        }
        default:
            return "unknown token at " + at(offset);
    }
}

Result<Document, ParseError> Builder::run() {
    parser_ = XML_ParserCreate("UTF-8");  // overrides any encoding the declaration names
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Builder::on_start, &Builder::on_end);
    XML_SetCharacterDataHandler(parser_, &Builder::on_text);
    XML_SetCommentHandler(parser_, &Builder::on_comment);
    XML_SetProcessingInstructionHandler(parser_, &Builder::on_pi);
    XML_SetStartDoctypeDeclHandler(parser_, &Builder::on_doctype);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

    doc_.storage.reserve(text_.size() + 64);
    doc_.nodes.push_back(Node{});
    raw_nodes_.emplace_back();
    intern_namespace(kXmlNamespace, 0);
    bindings_["xml"].push_back(0);

    // expat takes int lengths; feed huge texts in pieces.
    constexpr size_t kChunk = size_t{1} << 30;
    size_t fed = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const size_t n = std::min(kChunk, text_.size() - fed);
        const bool last = fed + n == text_.size();
        status = XML_Parse(parser_, text_.data() + fed, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        fed += n;
    } while (status == XML_STATUS_OK && fed < text_.size());

    if (exception_) std::rethrow_exception(exception_);
    if (failed_) return unexpected(ParseError{error_});
    if (status != XML_STATUS_OK) return unexpected(ParseError{expat_error_message()});

    auto view = [&](Piece p) { return std::string_view(doc_.storage.data() + p.offset, p.length); };
    auto ns_view = [&](uint32_t index) -> std::optional<std::string_view> {
        if (index == kNoNamespace) return std::nullopt;
        return view(namespaces_[index]);
    };
    for (size_t i = 0; i < doc_.nodes.size(); ++i) {
        Node& n = doc_.nodes[i];
        const RawNode& raw = raw_nodes_[i];
        n.text = view(raw.text);
        n.pi_target = view(raw.target);
        if (n.kind == NodeKind::Element) n.name = {ns_view(raw.namespace_index), view(raw.local_name)};
    }
    for (size_t i = 0; i < doc_.attributes.size(); ++i) {
        Attribute& a = doc_.attributes[i];
        const RawAttribute& raw = raw_attributes_[i];
        a.name = {ns_view(raw.namespace_index), view(raw.local_name)};
        a.value = view(raw.value);
    }
    return std::move(doc_);
}

}  // namespace

Result<Document, ParseError> parse(std::string_view text, const ParseOptions& options) {
    Builder builder(text, options);
    return builder.run();
}

bool has_name(const ExpandedName& name, std::optional<std::string_view> namespace_uri, std::string_view local_name) {
    return name.local_name == local_name && name.namespace_uri == namespace_uri;
}

const Attribute* find_attribute(const Document& doc, NodeId element, std::optional<std::string_view> namespace_uri,
                                std::string_view local_name) {
    for (const Attribute& a : attributes(doc, element)) {
        if (has_name(a.name, namespace_uri, local_name)) return &a;
    }
    return nullptr;
}

std::vector<NodeId> element_children(const Document& doc, NodeId parent) {
    std::vector<NodeId> out;
    for (NodeId c : children(doc, parent)) {
        if (doc.nodes[c].kind == NodeKind::Element) out.push_back(c);
    }
    return out;
}

NodeId document_element(const Document& doc) {
    for (NodeId c : children(doc, kRootNode)) {
        if (doc.nodes[c].kind == NodeKind::Element) return c;
    }
    return kNoNode;
}

std::string text_position(std::string_view text, size_t byte_position) {
    byte_position = std::min(byte_position, text.size());
    size_t row = 1;
    size_t column = 1;
    for (size_t i = 0; i < byte_position; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++row;
            column = 1;
        } else if ((b & 0xC0) != 0x80) {
            ++column;
        }
    }
    return std::to_string(row) + ":" + std::to_string(column);
}

}  // namespace tessora::xml
