/*
 * Parses an XMP packet into XmpMetadata. parse_xmp decodes the bytes to text and runs the byte
 * preflight. It parses, and if that fails it repairs control characters and preflights and parses
 * once more. Then it checks depth on the tree, locates rdf:RDF, refuses stray CDATA and validates
 * the property list. Finally it fills each field of the result from queries over the same document
 * and text. Helpers pick values from language alternatives, normalise xml:lang tags and test the
 * attributes of the xpacket instruction.
 */
#include "metadata/xmp.h"

#include "metadata/extension_definitions.h"
#include "metadata/extension_schemas.h"
#include "metadata/packet_text.h"
#include "metadata/rdf_walk.h"
#include "metadata/xml_safety.h"
#include "metadata/xmp_namespaces.h"
#include "text/unicode.h"
#include "text/utf.h"

#include <algorithm>

namespace tessora::metadata {
namespace {

using xml::Document;
using xml::NodeId;
using xml::NodeKind;

bool has_xml_lang(const Document& doc, NodeId item) {
    return xml::find_attribute(doc, item, ns::kXml, "lang") != nullptr;
}

// An absent xml:lang reads as the empty string.
std::string_view xml_lang(const Document& doc, NodeId item) {
    const xml::Attribute* lang = xml::find_attribute(doc, item, ns::kXml, "lang");
    return lang ? lang->value : std::string_view();
}

// CDATA sections are allowed only inside ignored top-level iX:changes elements.
bool cdata_is_allowed(const Document& doc, NodeId rdf, std::string_view text) {
    // Only CDATA starts inside the rdf:RDF element's byte range are considered, because node
    // ranges are byte offsets into text.
    const xml::ByteRange rdf_range = doc.node(rdf).range;
    const std::vector<size_t> positions = cdata_positions(text, rdf_range.start, rdf_range.end);
    if (positions.empty()) return true;
    std::vector<xml::ByteRange> allowed;
    for (NodeId description : top_level_descriptions(doc, rdf))
        for (NodeId c : xml::children(doc, description))
            if (xml::is_element(doc, c) && is_ignored_ix_changes_property(doc, c, text))
                allowed.push_back(doc.node(c).range);
    // Sibling ranges come in document order and do not overlap.
    size_t next = 0;
    // Both positions and allowed ranges ascend, so next only ever moves forward. A position passes
    // only if it lies in [start, end) of the first range that ends after it. For ranges [10,50)
    // and [80,90), position 60 skips the first range, falls before 80, and fails.
    for (size_t p : positions) {
        while (next < allowed.size() && allowed[next].end <= p) ++next;
        if (next == allowed.size() || p < allowed[next].start) return false;
    }
    return true;
}

// The item values of each dc:creator Seq or Alt whose items are all simple with a value.
std::vector<std::string> ordered_array_values(const XmpProperties& creators) {
    // A Seq or Alt creator with any item that is not simple or has no value adds nothing, not even
    // a prefix of its items. Bag and non-array creators are skipped. The values of several arrays
    // are joined in property order.
    std::vector<std::string> out;
    for (const XmpProperty& creator : creators) {
        const auto kind = creator.array_kind();
        if (kind != XmpArrayKind::Seq && kind != XmpArrayKind::Alt) continue;
        std::vector<std::string> values;
        bool complete = true;
        for (NodeId item : creator.array_items()) {
            const XmpProperty p = XmpProperty::of_element(*creator.document, item);
            const auto value = p.is_simple() ? p.value() : std::nullopt;
            if (!value) {
                complete = false;
                break;
            }
            values.emplace_back(*value);
        }
        if (complete) std::move(values.begin(), values.end(), std::back_inserter(out));
    }
    return out;
}

// Only the first two bytes are read. A zero first byte, or an ASCII first byte followed by zero,
// gives false. A first byte of 0x80 or more counts only if it is 0xEF, the first byte of a UTF-8
// byte order mark. Input under two bytes counts as UTF-8.
bool is_utf8_encoded(std::string_view bytes) {
    if (bytes.size() < 2) return true;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0) return false;
    if (b0 < 0x80) return b1 != 0;
    return b0 == 0xEF;
}

}  // namespace

// The first rdf:RDF in document order is returned. Every xpacket instruction met before it
// overwrites xpacket_data, and one without data resets it to nullopt.
std::optional<NodeId> find_xmp_root(const Document& doc, NodeId node, std::optional<std::string_view>& xpacket_data) {
    // Depth first in document order, keeping the next child of every open
    // level on a stack of its own rather than the native one: direct callers
    // may hand in trees of any depth.
    std::vector<NodeId> next_child{doc.node(node).first_child};
    while (!next_child.empty()) {
        const NodeId child = next_child.back();
        if (child == xml::kNoNode) {
            next_child.pop_back();
            continue;
        }
        const xml::Node& n = doc.node(child);
        // Advancing the top slot before any descent leaves the right sibling waiting once the
        // child level is used up.
        next_child.back() = n.next_sibling;
        switch (n.kind) {
            case NodeKind::Element:
                if (xml::has_name(n.name, ns::kRdf, "RDF")) return child;
                // An x:xmpmeta element ends the search among its siblings, found or not.
                if (xml::has_name(n.name, ns::kX, "xmpmeta") || xml::has_name(n.name, ns::kX, "xapmeta"))
                    next_child.back() = xml::kNoNode;
                // Every element is descended into, x:xmpmeta included, so its own children are
                // still searched.
                next_child.push_back(n.first_child);
                break;
            case NodeKind::ProcessingInstruction:
                if (n.pi_target == "xpacket")
                    xpacket_data = n.has_pi_data ? std::optional<std::string_view>(n.text) : std::nullopt;
                break;
            default:  // text; comments have no children to search
                break;
        }
    }
    return std::nullopt;
}

// Looks for each occurrence of name followed, across ASCII blanks, by '=' and an opening quote.
// The occurrence is accepted if a quote of the same kind appears anywhere after it in the text.
// For example, in `a="" bytes = "12"` the '"' after the blanks is followed by a later '"', so the
// result is true.
bool has_quoted_assignment(std::string_view text, std::string_view name) {
    const auto blank = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x20; };
    const size_t last_double = text.rfind('"');
    const size_t last_single = text.rfind('\'');
    for (size_t i = text.find(name); i != std::string_view::npos; i = text.find(name, i + 1)) {
        size_t p = i + name.size();
        if (p >= text.size()) break;
        while (p < text.size() && blank(text[p])) ++p;
        // When '=' is the last byte, no quote can follow it, so the occurrence is skipped.
        if (p >= text.size() || text[p] != '=' || p + 1 >= text.size()) continue;
        ++p;
        while (p < text.size() && blank(text[p])) ++p;
        if (p >= text.size()) continue;
        if (text[p] == '"' && last_double != std::string_view::npos && last_double > p) return true;
        if (text[p] == '\'' && last_single != std::string_view::npos && last_single > p) return true;
    }
    return false;
}

// Collects, in xmp_properties order, the value of each property with this namespace and local
// name. Matches without a value are skipped, so the result may be shorter than the number of
// matches.
std::vector<std::string> property_values(const Document& doc, NodeId rdf, std::string_view text,
                                         std::string_view namespace_uri, std::string_view local_name) {
    std::vector<std::string> out;
    for (const XmpProperty& p : xmp_properties(doc, rdf, text)) {
        const auto uri = p.namespace_uri();
        if (!uri || *uri != namespace_uri || p.local_name() != local_name) continue;
        if (const auto value = p.value()) out.emplace_back(*value);
    }
    return out;
}

// Spaces are dropped, and '-' and '_' both become '-' and start a new subtag. The second subtag is
// upper-cased and every other subtag is lower-cased to the first code point of its full mapping.
// For example, "en_us" becomes "en-US" and "EN-gb-Oxford" becomes "en-GB-oxford".
std::string normalize_xmp_language(std::string_view language) {
    if (language == "x-default") return std::string(language);
    std::string out;
    out.reserve(language.size());
    size_t subtag = 1;
    for (size_t i = 0; i < language.size();) {
        const text::Utf8Step step = text::decode_utf8_step(language, i);
        i += step.length;
        const char32_t c = step.code_point;
        if (c == U' ') continue;
        if (c == U'-' || c == U'_') {
            out.push_back('-');
            ++subtag;
            continue;
        }
        if (subtag == 2) {
            const text::CaseMapping upper = text::to_upper_full(c);
            // An upper-case mapping that expands to several code points, as for ß, keeps the
            // original character.
            text::append_utf8(out, upper.length == 1 ? upper.chars[0] : c);
        } else {
            text::append_utf8(out, text::to_lower_full(c).chars[0]);
        }
    }
    return out;
}

// Gives nothing unless the property is a non-empty Alt whose every item is simple and carries
// xml:lang. The first item normalising to "x-default" is chosen. Failing that, the first whose
// normalised tag begins with 'x' is chosen, and failing that, the first item. The chosen item's
// value is returned, or nothing if it has none.
std::optional<std::string> localized_text_value(const XmpProperty& property) {
    if (property.array_kind() != XmpArrayKind::Alt) return std::nullopt;
    const std::vector<NodeId> items = property.array_items();
    if (items.empty()) return std::nullopt;
    const Document& doc = *property.document;
    for (NodeId item : items)
        if (!XmpProperty::of_element(doc, item).is_simple() || !has_xml_lang(doc, item)) return std::nullopt;
    NodeId chosen = xml::kNoNode;
    for (NodeId item : items) {
        if (normalize_xmp_language(xml_lang(doc, item)) == "x-default") {
            chosen = item;
            break;
        }
    }
    if (chosen == xml::kNoNode) {
        for (NodeId item : items) {
            const std::string lang = normalize_xmp_language(xml_lang(doc, item));
            if (!lang.empty() && lang.front() == 'x') {
                chosen = item;
                break;
            }
        }
    }
    if (chosen == xml::kNoNode) chosen = items.front();
    const auto value = XmpProperty::of_element(doc, chosen).value();
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Each dc:description yields at most one value, the one chosen by localized_text_value.
std::vector<std::string> localized_text_values(const Document& doc, NodeId rdf) {
    std::vector<std::string> out;
    for (const XmpProperty& p : property_nodes(doc, rdf, ns::kDc, "description"))
        if (auto value = localized_text_value(p)) out.push_back(std::move(*value));
    return out;
}

// True for two or more items that all carry xml:lang, with none normalising to "x-default". One
// item, a missing xml:lang or a property without items gives false. The array kind is not
// consulted.
bool lang_alt_without_x_default(const XmpProperty& property) {
    const std::vector<NodeId> items = property.array_items();
    if (items.size() < 2) return false;
    const Document& doc = *property.document;
    for (NodeId item : items)
        if (!has_xml_lang(doc, item)) return false;
    return std::none_of(items.begin(), items.end(), [&](NodeId item) {
        return normalize_xmp_language(xml_lang(doc, item)) == "x-default";
    });
}

bool contains_namespace_property(const Document& doc, NodeId rdf, std::string_view text,
                                 std::string_view namespace_uri) {
    // A property with no namespace compares as nullopt and never matches.
    for (const XmpProperty& p : xmp_properties(doc, rdf, text))
        if (p.namespace_uri() == std::optional<std::string_view>(namespace_uri)) return true;
    return false;
}

// Each stage returns its error as soon as it fails. A document without rdf:RDF is no error and
// yields a default XmpMetadata.
Result<XmpMetadata, XmpError> parse_xmp(std::string_view bytes) {
    std::string text = decode_xmp_packet(bytes);
    // The byte scan runs first, so declarations and deep nesting are refused before any tree is
    // built.
    if (auto r = metadata::xml_safety::preflight_xml_depth(text, metadata::xml_safety::kXmlDepthLimit); !r) return unexpected(std::move(r).error());
    auto parsed = xml::parse(text);
    if (!parsed) {
        // Control characters that XML forbids become spaces, in place; the
        // repaired text is then what every later step reads.
        repair_xml_controls(text);
        // The repaired text is what the second parse reads, so the preflight is repeated on it.
        if (auto r = metadata::xml_safety::preflight_xml_depth(text, metadata::xml_safety::kXmlDepthLimit); !r)
            return unexpected(std::move(r).error());
        parsed = xml::parse(text);
        // Only the second parse's message is reported.
        if (!parsed) return unexpected(XmpError{XmpErrorKind::MalformedXml, std::move(parsed.error().message)});
    }
    const Document& doc = *parsed;
    if (auto r = metadata::xml_safety::validate_xml_depth(doc, metadata::xml_safety::kXmlDepthLimit); !r) return unexpected(std::move(r).error());

    std::optional<std::string_view> xpacket_data;
    const std::optional<NodeId> found = find_xmp_root(doc, xml::kRootNode, xpacket_data);
    if (!found) return XmpMetadata{};
    const NodeId rdf = *found;

    if (!cdata_is_allowed(doc, rdf, text))
        return unexpected(XmpError{XmpErrorKind::NotXmpRdf, "CDATA nodes are not accepted by the XMP 2004 RDF parser"});
    {
        RdfNodeState state;
        std::optional<std::string_view> about;
        // The call serves only to reject an invalid property list; its state and about are
        // discarded.
        if (auto r = validate_property_element_list(doc, rdf, true, false, state, about, text); !r)
            return unexpected(std::move(r).error());
    }

    XmpMetadata m;
    m.pdfaid_part_values = property_values(doc, rdf, text, ns::kPdfaId, "part");
    // A pdfaid:part of "2" or "3" sets later_parts, which the four property and value-type
    // inspections below receive; any other value leaves it false.
    const bool later_parts = std::any_of(m.pdfaid_part_values.begin(), m.pdfaid_part_values.end(),
                                         [](const std::string& v) { return v == "2" || v == "3"; });
    m.extension_schema_codes = inspect_extension_schemas(doc, rdf, text);
    // The definitions are built once and shared by the inspections that follow.
    const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(doc, rdf);
    m.undefined_predefined_properties =
        inspect_predefined_xmp_properties(doc, rdf, text, later_parts, definitions.properties);
    m.predefined_value_type_mismatches =
        inspect_predefined_xmp_value_types(doc, rdf, text, later_parts, definitions.properties);
    m.undefined_extension_properties =
        inspect_undefined_extension_xmp_properties(doc, rdf, text, definitions, later_parts);
    m.extension_value_type_mismatches = inspect_extension_xmp_value_types(doc, rdf, text, definitions, later_parts);
    m.pdfaid_prefix_codes = inspect_identification_prefixes(doc, rdf, text);
    m.pdfuaid_prefix_codes = inspect_pdfua_identification_prefixes(doc, rdf, text);

    const XmpProperties properties = xmp_properties(doc, rdf, text);
    m.has_lang_alt_without_x_default =
        std::any_of(properties.begin(), properties.end(), [](const XmpProperty& p) {
            return lang_alt_without_x_default(p);
        });

    m.has_pdfaid_schema = contains_namespace_property(doc, rdf, text, ns::kPdfaId);
    m.pdfaid_conformance_values = property_values(doc, rdf, text, ns::kPdfaId, "conformance");
    m.has_pdfuaid_schema = contains_namespace_property(doc, rdf, text, ns::kPdfuaId);
    m.pdfuaid_part_values = property_values(doc, rdf, text, ns::kPdfuaId, "part");
    const XmpProperties titles = property_nodes(doc, rdf, ns::kDc, "title");
    // A simple property may stand as an attribute of a top-level description.
    // A title written so is there, though its value is no language alternative
    // and so adds nothing to the values below.
    m.has_dc_title = !titles.empty() || std::any_of(properties.begin(), properties.end(), [](const XmpProperty& p) {
                         return p.is_attribute() && p.namespace_uri() == std::optional<std::string_view>(ns::kDc) &&
                                p.local_name() == "title";
                     });
    for (const XmpProperty& title : titles)
        if (auto value = localized_text_value(title)) m.dc_title_values.push_back(std::move(*value));
    const XmpProperties creators = property_nodes(doc, rdf, ns::kDc, "creator");
    // Every dc:creator element is counted, including those whose values ordered_array_values
    // leaves out.
    m.dc_creator_property_count = creators.size();
    m.dc_creator_values = ordered_array_values(creators);
    m.dc_description_values = localized_text_values(doc, rdf);

    m.pdf_keywords_values = property_values(doc, rdf, text, ns::kPdf, "Keywords");
    m.xmp_creator_tool_values = property_values(doc, rdf, text, ns::kXmp, "CreatorTool");
    m.pdf_producer_values = property_values(doc, rdf, text, ns::kPdf, "Producer");
    m.xmp_create_date_values = property_values(doc, rdf, text, ns::kXmp, "CreateDate");
    m.xmp_modify_date_values = property_values(doc, rdf, text, ns::kXmp, "ModifyDate");

    // Without an xpacket instruction carrying data, neither packet flag is assigned.
    if (xpacket_data) {
        m.packet_has_bytes_attribute = has_quoted_assignment(*xpacket_data, "bytes");
        m.packet_has_encoding_attribute = has_quoted_assignment(*xpacket_data, "encoding");
    }
    // The encoding is judged from the raw input bytes, not from the decoded text.
    m.is_utf8_encoded = is_utf8_encoded(bytes);
    return m;
}

}  // namespace tessora::metadata
