/*
 * Answers whether a top-level XMP property belongs to a predefined namespace and what value type
 * it has, using tables built once from embedded text files. Each inspection walks the packet's
 * top-level properties, looks each up in the table chosen by later_parts, and reports those that
 * are undefined and undeclared or, for value types, whose value does not fit.
 */
#include "metadata/predefined_properties.h"

#include "base/kept_until_exit.h"

#include "core/embedded_data.h"
#include "metadata/xmp_property.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tessora::metadata {
namespace {

// The lines in lookup order, indexed so that a property costs one lookup
// instead of a scan. The first line of a property wins, as in a scan.
struct PredefinedTable {
    std::vector<std::string_view> lines;
    std::unordered_map<std::string_view, std::string_view> types;  // "{uri}local" -> type
    std::unordered_set<std::string_view> namespaces;                // uri
    size_t longest_namespace = 0;

    // Splits the data on line feeds and skips empty lines; a line without '=' is still kept in
    // lines but gets no type.
    void add(std::string_view data) {
        size_t start = 0;
        while (start < data.size()) {
            size_t end = data.find('\n', start);
            if (end == std::string_view::npos) end = data.size();
            const std::string_view line = data.substr(start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            lines.push_back(line);
            const size_t equals = line.find('=');
            if (equals == std::string_view::npos) continue;
            // emplace keeps an existing key, so a property already added by an earlier line keeps
            // that line's type; this is why the later additions are added first.
            types.emplace(line.substr(0, equals), line.substr(equals + 1));
            const size_t close = line.find('}');
            // Only a line starting with '{' and holding '}' names a namespace; close - 1 is the
            // URI's length, e.g. "{u}x=text" records "u" with length 1.
            if (line.front() == '{' && close != std::string_view::npos) {
                namespaces.insert(line.substr(1, close - 1));
                longest_namespace = std::max(longest_namespace, close - 1);
            }
        }
    }
};

PredefinedTable build_table(bool later_parts) {
    PredefinedTable table;
    // A missing embedded file counts as an empty table rather than an error.
    if (later_parts) table.add(embedded_data("xmp/predefined-later-additions.txt").value_or(""));
    table.add(embedded_data("xmp/predefined-xmp2004.txt").value_or(""));
    return table;
}

const PredefinedTable& table_for(bool later_parts) {
    // Both statics are initialized on the first call, whichever table it asks for, and each table
    // is built once.
    static const PredefinedTable& without_later = kept_until_exit(build_table(false));
    static const PredefinedTable& with_later = kept_until_exit(build_table(true));
    return later_parts ? with_later : without_later;
}

// Gives the same "{uri}local" form the table keys use, so one lookup finds the property.
std::string braced(std::string_view namespace_uri, std::string_view local_name) {
    std::string out;
    out.reserve(namespace_uri.size() + local_name.size() + 2);
    out.append("{").append(namespace_uri).append("}").append(local_name);
    return out;
}

bool is_declared(const DeclaredProperties& declared, std::string_view namespace_uri, std::string_view local_name) {
    const auto properties = declared.find(namespace_uri);
    return properties != declared.end() && properties->second.contains(local_name);
}

}  // namespace

const std::vector<std::string_view>& predefined_xmp2004_lines(bool later_parts) {
    return table_for(later_parts).lines;
}

bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool later_parts) {
    const PredefinedTable& table = table_for(later_parts);
    // A hostile packet's long URIs are refused without hashing them.
    return namespace_uri.size() <= table.longest_namespace && table.namespaces.contains(namespace_uri);
}

std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri, std::string_view local_name,
                                                        bool later_parts) {
    // Checking the namespace first also spares building the key for URIs no line uses.
    if (!predefined_xmp2004_namespace(namespace_uri, later_parts)) return std::nullopt;
    const PredefinedTable& table = table_for(later_parts);
    const auto it = table.types.find(braced(namespace_uri, local_name));
    if (it == table.types.end()) return std::nullopt;
    return it->second;
}

TextSet inspect_predefined_xmp_properties(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                          bool later_parts, const DeclaredProperties& declared) {
    TextSet out;
    for (const XmpProperty& p : xmp_properties(doc, rdf, text)) {
        const auto uri = p.namespace_uri();
        // Properties with no namespace URI or outside every predefined namespace are not judged
        // here.
        if (!uri || !predefined_xmp2004_namespace(*uri, later_parts)) continue;
        if (!predefined_xmp2004_type(*uri, p.local_name(), later_parts) && !is_declared(declared, *uri, p.local_name()))
            out.insert(braced(*uri, p.local_name()));
    }
    return out;
}

TextSet inspect_predefined_xmp_value_types(const xml::Document& doc, xml::NodeId rdf, std::string_view text,
                                           bool later_parts, const DeclaredProperties& declared) {
    TextSet out;
    // One cache serves every property of this call.
    ValueTypeCache cache;
    for (const XmpProperty& p : xmp_properties(doc, rdf, text)) {
        const auto uri = p.namespace_uri();
        if (!uri) continue;
        if (const auto type = predefined_xmp2004_type(*uri, p.local_name(), later_parts)) {
            if (!value_type_matches(p, *type, nullptr, cache))
                out.insert(braced(*uri, p.local_name()) + " (" + std::string(*type) + ")");
        } else if (predefined_xmp2004_namespace(*uri, later_parts) && !is_declared(declared, *uri, p.local_name())) {
            out.insert(braced(*uri, p.local_name()) + " (undefined)");
        }
    }
    return out;
}

}  // namespace tessora::metadata
