// Document-level features and the structure tree: the first inspector of the
// pipeline, whose marked-content references content execution needs.
#pragma once

#include "core/inspection_context.h"
#include "core/marked_content.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "pdf/document.h"

#include <optional>
#include <span>
#include <vector>

namespace tessora::features::document_features {

// Every finding list of the document features once: the summary's list
// members and `kDocumentFeatureLists`, which names each for code that walks
// them all, follow from it.
#define TESSORA_DOCUMENT_FEATURE_LISTS(X)                                                                            \
    X(embedded_file_spec_ef_entries) X(struct_element_parent) X(form_children) X(toci_parent) X(tr_parent)           \
    X(li_parent) X(lbody_parent) X(thead_parent) X(tbody_parent) X(tfoot_parent) X(th_parent) X(td_parent)           \
    X(tr_kids) X(toc_kids) X(toc_caption) X(l_caption) X(l_kids) X(li_kids) X(table_kids) X(thead_kids)              \
    X(tbody_kids) X(tfoot_kids) X(table_caption_count) X(table_caption_position) X(table_thead_count)                \
    X(table_tfoot_count) X(table_tfoot_tbody) X(table_thead_tbody) X(table_column_rowspan) X(table_row_columnspan)   \
    X(table_cell_intersection) X(table_headers_scope) X(table_headers_undefined) X(figure_alternative_text)          \
    X(formula_alternative_text) X(note_id) X(note_id_unique) X(heading_nesting) X(heading_child_count)               \
    X(heading_structure) X(actual_text_language) X(alt_text_language) X(e_text_language) X(lang_pdfa1) X(lang_pdfa2) \
    X(lang_pdfua) X(structure_type_names_not_utf8) X(page_boundary) X(pres_steps) X(catalog_requirements)            \
    X(alternate_presentations) X(catalog_needs_rendering) X(perms_entries) X(signature_reference) X(acro_form_xfa)   \
    X(embedded_file_mime) X(embedded_file_pdfa) X(file_spec_f_and_uf) X(file_spec_f_and_uf_non_empty)                \
    X(file_spec_af_relationship) X(file_spec_association) X(optional_content_name)                                   \
    X(optional_content_duplicate_name) X(optional_content_order) X(optional_content_as)

// The result of the document inspector. It holds the ids of the catalog and its sub-dictionaries,
// one finding list per name in TESSORA_DOCUMENT_FEATURE_LISTS, the marked-content references, and
// flags and tri-state values that later inspectors read.
struct DocumentFeatureSummary {
    // Each id is std::nullopt where no object id was recorded for that dictionary.
    std::optional<PdfObjectId> catalog_id;
    std::optional<PdfObjectId> mark_info_id;
    std::optional<PdfObjectId> viewer_preferences_id;
    std::optional<PdfObjectId> struct_tree_root_id;

    // Expands to one finding-list member per name of the macro list. Adding or removing a name
    // there changes the members and kDocumentFeatureLists together.
    TESSORA_FINDING_LIST_MEMBERS(TESSORA_DOCUMENT_FEATURE_LISTS)

    // Lent to content execution.
    MarkedContentReferences marked_content_references;
    // Plain flags default to false, so a summary built without inspection reports none of these
    // features as present.
    bool has_catalog_lang = false;         // non-null catalog /Lang
    bool has_acro_form = false;            // non-null catalog /AcroForm
    bool has_interactive_entries = false;  // non-null /AA, /OpenAction, /Outlines or /AcroForm
    bool has_mark_info = false;
    bool has_viewer_preferences = false;
    bool has_embedded_files = false;
    bool has_optional_content = false;
    bool has_struct_tree_root = false;
    // Kept apart from has_struct_tree_root: both start false and are set independently, so a root
    // can be present while this stays false.
    bool struct_tree_root_complete = false;
    bool role_map_cycle = false;
    bool role_map_unresolved = false;
    bool role_map_standard_remapped = false;
    // std::optional<bool> keeps an unset state apart from an explicit false, unlike the plain
    // flags above.
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<bool> display_doc_title;

    // The defaulted comparison covers every member, the finding lists and marked-content
    // references included. Two summaries are equal only if every list matches element by element.
    friend bool operator==(const DocumentFeatureSummary&, const DocumentFeatureSummary&) = default;
};

// Built from the same macro list as the members above, so the table of list names cannot drift
// from the struct.
TESSORA_FINDING_LIST_TABLE(DocumentFeatureSummary, kDocumentFeatureLists, TESSORA_DOCUMENT_FEATURE_LISTS)

Result<DocumentFeatureSummary, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::features::document_features
