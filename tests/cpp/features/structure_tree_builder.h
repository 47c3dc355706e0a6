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

using FindingList = std::vector<RuleFailure> DocumentFeatureSummary::*;
inline const std::pair<const char*, FindingList> kStructureLists[] = {
    {"struct_element_parent", &DocumentFeatureSummary::struct_element_parent},
    {"form_children", &DocumentFeatureSummary::form_children},
    {"toci_parent", &DocumentFeatureSummary::toci_parent},
    {"tr_parent", &DocumentFeatureSummary::tr_parent},
    {"li_parent", &DocumentFeatureSummary::li_parent},
    {"lbody_parent", &DocumentFeatureSummary::lbody_parent},
    {"thead_parent", &DocumentFeatureSummary::thead_parent},
    {"tbody_parent", &DocumentFeatureSummary::tbody_parent},
    {"tfoot_parent", &DocumentFeatureSummary::tfoot_parent},
    {"th_parent", &DocumentFeatureSummary::th_parent},
    {"td_parent", &DocumentFeatureSummary::td_parent},
    {"tr_kids", &DocumentFeatureSummary::tr_kids},
    {"toc_kids", &DocumentFeatureSummary::toc_kids},
    {"toc_caption", &DocumentFeatureSummary::toc_caption},
    {"l_caption", &DocumentFeatureSummary::l_caption},
    {"l_kids", &DocumentFeatureSummary::l_kids},
    {"li_kids", &DocumentFeatureSummary::li_kids},
    {"table_kids", &DocumentFeatureSummary::table_kids},
    {"thead_kids", &DocumentFeatureSummary::thead_kids},
    {"tbody_kids", &DocumentFeatureSummary::tbody_kids},
    {"tfoot_kids", &DocumentFeatureSummary::tfoot_kids},
    {"table_caption_count", &DocumentFeatureSummary::table_caption_count},
    {"table_caption_position", &DocumentFeatureSummary::table_caption_position},
    {"table_thead_count", &DocumentFeatureSummary::table_thead_count},
    {"table_tfoot_count", &DocumentFeatureSummary::table_tfoot_count},
    {"table_tfoot_tbody", &DocumentFeatureSummary::table_tfoot_tbody},
    {"table_thead_tbody", &DocumentFeatureSummary::table_thead_tbody},
    {"table_column_rowspan", &DocumentFeatureSummary::table_column_rowspan},
    {"table_row_columnspan", &DocumentFeatureSummary::table_row_columnspan},
    {"table_cell_intersection", &DocumentFeatureSummary::table_cell_intersection},
    {"table_headers_scope", &DocumentFeatureSummary::table_headers_scope},
    {"table_headers_undefined", &DocumentFeatureSummary::table_headers_undefined},
    {"figure_alternative_text", &DocumentFeatureSummary::figure_alternative_text},
    {"formula_alternative_text", &DocumentFeatureSummary::formula_alternative_text},
    {"note_id", &DocumentFeatureSummary::note_id},
    {"note_id_unique", &DocumentFeatureSummary::note_id_unique},
    {"heading_nesting", &DocumentFeatureSummary::heading_nesting},
    {"heading_child_count", &DocumentFeatureSummary::heading_child_count},
    {"heading_structure", &DocumentFeatureSummary::heading_structure},
    {"actual_text_language", &DocumentFeatureSummary::actual_text_language},
    {"alt_text_language", &DocumentFeatureSummary::alt_text_language},
    {"e_text_language", &DocumentFeatureSummary::e_text_language},
    {"lang_pdfa1", &DocumentFeatureSummary::lang_pdfa1},
    {"lang_pdfa2", &DocumentFeatureSummary::lang_pdfa2},
    {"lang_pdfua", &DocumentFeatureSummary::lang_pdfua},
    {"structure_type_names_not_utf8", &DocumentFeatureSummary::structure_type_names_not_utf8},
};

// The structure lists that hold findings, each with the objects blamed in order.
using Fired = std::map<std::string, std::vector<std::optional<PdfObjectId>>>;
inline Fired fired(const DocumentFeatureSummary& summary) {
    Fired out;
    for (const auto& [name, list] : kStructureLists)
        for (const RuleFailure& failure : summary.*list) out[name].push_back(failure.object_id);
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
