// Small structure trees for the element, kid and table rule tests: elements
// get numbered objects in the order they are made, and /P pointing at the
// root unless a test says otherwise.
#pragma once

#include "features/document_features.h"
#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::features::structure::test_tree {

using document_features::DocumentFeatureSummary;

using pdf::Object;
using Entries = std::vector<pdf::DictionaryEntry>;
using test_support::add_object;
using test_support::integer;
using test_support::ref;

struct Tree {
    pdf::Document doc;
    uint32_t next = 10;
    Entries root_entries;     // added to the structure tree root
    Entries catalog_entries;  // added to the catalog

    Object name(std::string_view n) { return doc.name(n); }
    Object string(std::string_view s) { return doc.string(s); }

    // An element dictionary (not yet stored) with /S, /P and /K.
    Entries entries(std::string_view type, std::vector<Object> kids = {}, Entries extra = {}) {
        Entries all = {{"S", doc.name(type)}, {"P", ref(2)}};
        if (!kids.empty()) all.push_back({"K", doc.array(kids)});
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // A stored element; the reference to it.
    Object element(std::string_view type, std::vector<Object> kids = {}, Entries extra = {}) {
        return add_object(doc, next++, doc.dictionary(entries(type, std::move(kids), std::move(extra))));
    }
    Object direct(std::string_view type, std::vector<Object> kids = {}, Entries extra = {}) {
        return doc.dictionary(entries(type, std::move(kids), std::move(extra)));
    }
    Object stored(Object object) { return add_object(doc, next++, object); }
    // /A holding one Table attribute dictionary.
    Entries table_attributes(Entries attributes) {
        attributes.insert(attributes.begin(), {"O", doc.name("Table")});
        return {{"A", doc.dictionary(attributes)}};
    }

    // The document with catalog 1 and structure tree root 2.
    Result<DocumentFeatureSummary, PdfError> inspect(Object root_kids, SafetyLimits limits = {}) {
        Entries root = root_entries;
        root.push_back({"K", root_kids});
        add_object(doc, 2, doc.dictionary(root));
        Entries catalog = {{"Type", doc.name("Catalog")}, {"StructTreeRoot", ref(2)}};
        catalog.insert(catalog.end(), catalog_entries.begin(), catalog_entries.end());
        test_support::finish_document(doc, add_object(doc, 1, doc.dictionary(catalog)));
        return test_support::inspect_in_fresh_context(doc, features::document_features::inspect, limits);
    }
};

inline std::optional<PdfObjectId> id_of(const Object& object) {
    if (object.is_reference()) return object.reference;
    return std::nullopt;
}

// The lists that hold findings, each with the objects blamed in order.
using Fired = std::map<std::string, std::vector<std::optional<PdfObjectId>>>;
inline Fired fired(const DocumentFeatureSummary& summary) {
    Fired out;
    for (const auto& [name, list] : document_features::kDocumentFeatureLists)
        for (const RuleFailure& failure : summary.*list) out[std::string(name)].push_back(failure.object_id);
    return out;
}

inline std::string describe(const Fired& lists) {
    std::string out;
    for (const auto& [name, ids] : lists) {
        out += name + ":";
        for (const auto& id : ids) out += id ? " " + std::to_string(id->object_number) : std::string(" direct");
        out += "; ";
    }
    return out;
}

}  // namespace tessora::features::structure::test_tree
