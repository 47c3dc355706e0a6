// Parses the input as XML under the default and a small node limit, walks the
// tree the way the XMP reader does, and asks the XPath recogniser about the
// whole input and about every attribute value and text.
#include "xml/tree.h"
#include "xml/xpath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace xml = tessora::xml;

namespace {

void walk(const xml::Document& doc) {
    if (doc.nodes.empty() || doc.nodes[0].kind != xml::NodeKind::Root) std::abort();
    (void)xml::document_element(doc);
    for (xml::NodeId id = 0; id < doc.nodes.size(); ++id) {
        const xml::Node& node = doc.node(id);
        if (node.kind == xml::NodeKind::Element) {
            (void)xml::element_children(doc, id);
            for (const xml::Attribute& attribute : xml::attributes(doc, id)) (void)xml::is_xpath_expression(attribute.value);
            (void)xml::find_attribute(doc, id, xml::kXmlNamespace, "lang");
        } else if (node.kind == xml::NodeKind::Text) {
            (void)xml::is_xpath_expression(node.text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)xml::is_xpath_expression(text);
    auto doc = xml::parse(text);
    if (doc) {
        walk(*doc);
        for (xml::NodeId id = 0; id < doc->nodes.size(); ++id) {
            const xml::Node& node = doc->node(id);
            if (node.kind == xml::NodeKind::Element && (node.range.start > node.range.end || node.range.end > size)) std::abort();
        }
        (void)xml::text_position(text, size);
    }
    auto small = xml::parse(text, {.max_nodes = 8});
    if (small) walk(*small);
    if (small && doc && small->nodes.size() != doc->nodes.size()) std::abort();
    return 0;
}
