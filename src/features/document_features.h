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

struct DocumentFeatureSummary {
    std::optional<PdfObjectId> catalog_id;
    std::optional<PdfObjectId> mark_info_id;
    std::optional<PdfObjectId> viewer_preferences_id;
    std::optional<PdfObjectId> struct_tree_root_id;

    std::vector<RuleFailure> embedded_file_spec_ef_entries;
    std::vector<RuleFailure> struct_element_parent;
    std::vector<RuleFailure> form_children;
    std::vector<RuleFailure> toci_parent;
    std::vector<RuleFailure> tr_parent;
    std::vector<RuleFailure> li_parent;
    std::vector<RuleFailure> lbody_parent;
    std::vector<RuleFailure> thead_parent;
    std::vector<RuleFailure> tbody_parent;
    std::vector<RuleFailure> tfoot_parent;
    std::vector<RuleFailure> th_parent;
    std::vector<RuleFailure> td_parent;
    std::vector<RuleFailure> tr_kids;
    std::vector<RuleFailure> toc_kids;
    std::vector<RuleFailure> toc_caption;
    std::vector<RuleFailure> l_caption;
    std::vector<RuleFailure> l_kids;
    std::vector<RuleFailure> li_kids;
    std::vector<RuleFailure> table_kids;
    std::vector<RuleFailure> thead_kids;
    std::vector<RuleFailure> tbody_kids;
    std::vector<RuleFailure> tfoot_kids;
    std::vector<RuleFailure> table_caption_count;
    std::vector<RuleFailure> table_caption_position;
    std::vector<RuleFailure> table_thead_count;
    std::vector<RuleFailure> table_tfoot_count;
    std::vector<RuleFailure> table_tfoot_tbody;
    std::vector<RuleFailure> table_thead_tbody;
    std::vector<RuleFailure> table_column_rowspan;
    std::vector<RuleFailure> table_row_columnspan;
    std::vector<RuleFailure> table_cell_intersection;
    std::vector<RuleFailure> table_headers_scope;
    std::vector<RuleFailure> table_headers_undefined;
    std::vector<RuleFailure> figure_alternative_text;
    std::vector<RuleFailure> formula_alternative_text;
    std::vector<RuleFailure> note_id;
    std::vector<RuleFailure> note_id_unique;
    std::vector<RuleFailure> heading_nesting;
    std::vector<RuleFailure> heading_child_count;
    std::vector<RuleFailure> heading_structure;
    std::vector<RuleFailure> actual_text_language;
    std::vector<RuleFailure> alt_text_language;
    std::vector<RuleFailure> e_text_language;
    std::vector<RuleFailure> lang_pdfa1;
    std::vector<RuleFailure> lang_pdfa2;
    std::vector<RuleFailure> lang_pdfua;
    std::vector<RuleFailure> structure_type_names_not_utf8;
    std::vector<RuleFailure> page_boundary;
    std::vector<RuleFailure> pres_steps;
    std::vector<RuleFailure> catalog_requirements;
    std::vector<RuleFailure> alternate_presentations;
    std::vector<RuleFailure> catalog_needs_rendering;
    std::vector<RuleFailure> perms_entries;
    std::vector<RuleFailure> signature_reference;
    std::vector<RuleFailure> acro_form_xfa;
    std::vector<RuleFailure> embedded_file_mime;
    std::vector<RuleFailure> embedded_file_pdfa;
    std::vector<RuleFailure> file_spec_f_and_uf;
    std::vector<RuleFailure> file_spec_f_and_uf_non_empty;
    std::vector<RuleFailure> file_spec_af_relationship;
    std::vector<RuleFailure> file_spec_association;
    std::vector<RuleFailure> optional_content_name;
    std::vector<RuleFailure> optional_content_duplicate_name;
    std::vector<RuleFailure> optional_content_order;
    std::vector<RuleFailure> optional_content_as;

    // Lent to content execution.
    MarkedContentReferences marked_content_references;
    bool has_catalog_lang = false;         // non-null catalog /Lang
    bool has_acro_form = false;            // non-null catalog /AcroForm
    bool has_interactive_entries = false;  // non-null /AA, /OpenAction, /Outlines or /AcroForm
    bool has_mark_info = false;
    bool has_viewer_preferences = false;
    bool has_embedded_files = false;
    bool has_optional_content = false;
    bool has_struct_tree_root = false;
    bool struct_tree_root_complete = false;
    bool role_map_cycle = false;
    bool role_map_unresolved = false;
    bool role_map_standard_remapped = false;
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<bool> display_doc_title;

    friend bool operator==(const DocumentFeatureSummary&, const DocumentFeatureSummary&) = default;
};

Result<DocumentFeatureSummary, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::features::document_features
