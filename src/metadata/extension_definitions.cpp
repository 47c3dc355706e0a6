#include "metadata/extension_definitions.h"

#include "metadata/extension_schemas.h"
#include "metadata/xmp_namespaces.h"
#include "metadata/xmp_property.h"

#include <unordered_map>

namespace tessora::metadata {
namespace {

using xml::Document;
using xml::NodeId;

// The value of the first field of that name, when there is one with a value.
std::optional<std::string_view> first_value(const Document& doc, NodeId node, std::string_view namespace_uri,
                                            std::string_view local_name) {
    const XmpProperties found = fields(doc, node, namespace_uri, local_name);
    if (found.empty()) return std::nullopt;
    return found.front().value();
}

// The first field of that name whose value is an array (of any kind).
std::optional<XmpProperty> first_array(const Document& doc, NodeId node, std::string_view namespace_uri,
                                       std::string_view local_name) {
    for (const XmpProperty& p : fields(doc, node, namespace_uri, local_name))
        if (p.array_kind()) return p;
    return std::nullopt;
}

std::optional<ExtensionTypeDefinition> declared_type(const Document& doc, NodeId item) {
    std::map<std::string, std::string, std::less<>> field_types;
    if (const auto field_list = first_array(doc, item, ns::kPdfaType, "field")) {
        for (NodeId f : array_item_structures(*field_list)) {
            const auto name = first_value(doc, f, ns::kPdfaField, "name");
            const auto type = first_value(doc, f, ns::kPdfaField, "valueType");
            if (name && type) field_types.insert_or_assign(std::string(*name), std::string(*type));
        }
    }
    if (field_types.empty()) return ExtensionTypeDefinition{ExtensionTypeDefinition::Simple{}};
    const auto namespace_uri = first_value(doc, item, ns::kPdfaType, "namespaceURI");
    if (!namespace_uri) return std::nullopt;
    return ExtensionTypeDefinition{
        ExtensionTypeDefinition::Structure{std::string(*namespace_uri), std::move(field_types)}};
}

// Looks the declarations of a property's namespace up once per distinct
// namespace: the tree interns its URIs, so one pointer stands for one URI.
template <typename Map>
class NamespaceLookup {
public:
    explicit NamespaceLookup(const Map& map) : map_(map) {}
    const typename Map::mapped_type* find(std::string_view namespace_uri) {
        const auto [it, inserted] = memo_.try_emplace(namespace_uri.data(), Entry{namespace_uri.size(), nullptr});
        if (inserted || it->second.size != namespace_uri.size()) {
            const auto found = map_.find(namespace_uri);
            it->second = {namespace_uri.size(), found == map_.end() ? nullptr : &found->second};
        }
        return it->second.mapped;
    }

private:
    struct Entry {
        size_t size;
        const typename Map::mapped_type* mapped;
    };
    const Map& map_;
    std::unordered_map<const char*, Entry> memo_;
};

// Each entry repeats its namespace URI, which the packet writes only once:
// a long URI shared by many undeclared properties would make the sets far
// larger than the packet. Past a budget of the packet's size (plus room for
// any ordinary packet) further entries are left out; the set stays non-empty,
// so every rule that reads it still fires.
class BoundedTextSet {
public:
    explicit BoundedTextSet(std::string_view text) : budget_(text.size() + 65536) {}

    // "{uri}local", or "{uri}local (type)" when a type is given.
    void add(std::string_view namespace_uri, std::string_view local_name,
             std::optional<std::string_view> type_name = std::nullopt) {
        const std::string_view type = type_name.value_or("");
        const std::string_view open = type_name ? " (" : "", close = type_name ? ")" : "";
        const size_t size = namespace_uri.size() + local_name.size() + open.size() + type.size() + close.size() + 2;
        if (size > budget_) {
            budget_ = 0;
            return;
        }
        budget_ -= size;
        std::string entry;
        entry.reserve(size);
        entry.append("{").append(namespace_uri).append("}").append(local_name).append(open).append(type).append(close);
        set_.insert(std::move(entry));
    }
    TextSet take() { return std::move(set_); }

private:
    size_t budget_;
    TextSet set_;
};

}  // namespace

ExtensionSchemaDefinitions extension_schema_property_definitions(const Document& doc, NodeId rdf) {
    ExtensionSchemaDefinitions out;
    for (const XmpProperty& container : property_nodes(doc, rdf, ns::kPdfaExtension, "schemas")) {
        for (NodeId schema : array_item_structures(container)) {
            const auto namespace_uri = first_value(doc, schema, ns::kPdfaSchema, "namespaceURI");
            if (!namespace_uri) continue;
            const auto property_list = first_array(doc, schema, ns::kPdfaSchema, "property");
            if (!property_list) continue;

            DeclaredTypes declared;
            if (const auto type_list = first_array(doc, schema, ns::kPdfaSchema, "valueType")) {
                for (NodeId item : array_item_structures(*type_list)) {
                    const auto type_name = first_value(doc, item, ns::kPdfaType, "type");
                    if (!type_name) continue;
                    auto definition = declared_type(doc, item);
                    if (!definition) continue;
                    declared.insert_or_assign(xmp_type_key(*type_name), std::move(*definition));
                }
            }

            KnownTypes known;
            for (std::string_view name : kBuiltInTypeNames) known.insert(name);
            for (const auto& entry : declared) known.insert(entry.first);

            std::map<std::string_view, std::string_view> properties;
            for (NodeId item : array_item_structures(*property_list)) {
                const auto name = first_value(doc, item, ns::kPdfaProperty, "name");
                const auto type = first_value(doc, item, ns::kPdfaProperty, "valueType");
                if (name && type && xmp_type_is_known(*type, known)) properties.try_emplace(*name, *type);
            }
            out.properties.insert_or_assign(*namespace_uri, std::move(properties));
            out.value_types.insert_or_assign(*namespace_uri, std::move(declared));
        }
    }
    return out;
}

TextSet inspect_undefined_extension_xmp_properties(const Document& doc, NodeId rdf, std::string_view text,
                                                   const ExtensionSchemaDefinitions& definitions, bool later_parts) {
    BoundedTextSet out(text);
    NamespaceLookup declared_properties(definitions.properties);
    for (const XmpProperty& p : xmp_properties(doc, rdf, text)) {
        const auto uri = p.namespace_uri();
        if (!uri || predefined_xmp2004_namespace(*uri, later_parts)) continue;
        const auto* properties = declared_properties.find(*uri);
        if (!properties || !properties->contains(p.local_name())) out.add(*uri, p.local_name());
    }
    return out.take();
}

TextSet inspect_extension_xmp_value_types(const Document& doc, NodeId rdf, std::string_view text,
                                          const ExtensionSchemaDefinitions& definitions, bool later_parts) {
    BoundedTextSet out(text);
    NamespaceLookup declared_properties(definitions.properties);
    NamespaceLookup declared_types(definitions.value_types);
    ValueTypeCache cache;
    for (const XmpProperty& p : xmp_properties(doc, rdf, text)) {
        const auto uri = p.namespace_uri();
        if (!uri) continue;
        // A schema may add properties to a predefined namespace, but not
        // retype one that the tables define; an undeclared addition is left
        // to the predefined checks.
        const bool predefined = predefined_xmp2004_namespace(*uri, later_parts);
        if (predefined && predefined_xmp2004_type(*uri, p.local_name(), later_parts)) continue;
        const auto* properties = declared_properties.find(*uri);
        const auto type = properties ? properties->find(p.local_name()) : decltype(properties->end()){};
        if (!properties || type == properties->end()) {
            if (!predefined) out.add(*uri, p.local_name(), "undefined");
            continue;
        }
        if (!value_type_matches(p, type->second, declared_types.find(*uri), cache))
            out.add(*uri, p.local_name(), type->second);
    }
    return out.take();
}

}  // namespace tessora::metadata
