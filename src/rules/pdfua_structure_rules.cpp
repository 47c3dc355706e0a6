/*
 * Holds the PDF/UA-1 rule rows that turn already gathered inspection results into validation
 * failures; the code here reads only the InspectionSummary, never the file. Each row pairs a rule
 * identifier and the profile set kAll with a reporter. The reporter is built from a path into the
 * summary (one of the member pointers below, then a field of that member), from a hand-written
 * function, or from two reporters chained with then. validate_structure_content_fonts runs the
 * three role-map rows before the list rows, so both tables report into the same output, role-map
 * rows first. The language rows add kConformance and the without_catalog_lang condition, and two
 * rows use hand-written reporters for shared Form XObjects and merged glyph-presence findings.
 */
#include "rules/pdfua_structure_rules.h"

#include "rules/profiles.h"
#include "rules/rule_row.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tessora::rules::pdfua_structure_rules {

using inspection::InspectionSummary;

namespace {

using namespace rules::rule_row;
using features::actions::ActionSummary;
using features::annotations::AnnotationSummary;
using features::forms::FormSummary;
using rules::profiles::kAll;
using content::xobject::XObjectSummary;
using Content = content::ContentExecutionSummary;
using Features = features::document_features::DocumentFeatureSummary;
using Fonts = fonts::FontSummary;

// Pointers to the summary members that rows read. Each reporter template takes one of these plus a
// pointer to a field of that member's type, so a row names a two-step path such as kFeatures then
// &Features::tr_kids.
constexpr auto kFeatures = &InspectionSummary::document_features;
// Content execution supplies the tagging, artifact-nesting, span-language and text-language lists,
// and the Form XObject use counts read by report_shared_form_structure.
constexpr auto kContent = &InspectionSummary::content;
// Fonts supply every font row, including the two glyph-presence lists that
// report_sorted_glyph_presence merges.
constexpr auto kFonts = &InspectionSummary::fonts;
// Actions supply the outline-language, media-clip and action file-specification lists.
constexpr auto kActions = &InspectionSummary::actions;
// Annotations supply the contents, tag, Tabs, TrapNet and PrinterMark lists, and the annotation
// Contents language list.
constexpr auto kAnnotations = &InspectionSummary::annotations;
// Forms supply the TU, widget-tag, TU-language and dynamic XFA lists.
constexpr auto kForms = &InspectionSummary::forms;
// Only the Form reference row reads the XObject summary.
constexpr auto kXObjects = &InspectionSummary::xobjects;
// Given explicitly on the language rows, since in positional row initialisation the category must
// be written before the condition that follows it.
constexpr auto kConformance = FailureCategory::Conformance;

// Object blamed by every role-map failure: the StructTreeRoot id when the inspector recorded one,
// otherwise the catalog id. When neither is set, the result is empty and the failure carries no
// object.
std::optional<PdfObjectId> root_or_catalog(const InspectionSummary& in) {
    const Features& f = in.document_features;
    return f.struct_tree_root_id ? f.struct_tree_root_id : f.catalog_id;
}

// Condition on the language rows. It is true only when the catalog lacks /Lang, so text without
// its own language is reported only when the document also gives no catalog language.
bool without_catalog_lang(const InspectionSummary& in) { return !in.document_features.has_catalog_lang; }

// One failure per Form XObject whose marked content with MCIDs is executed
// from two or more places, in object order.
void report_shared_form_structure(const InspectionSummary& in, std::string_view, const RowOutput& output) {
    // Each entry pairs a Form XObject id with a use record: how many times content execution
    // invoked that form, and whether it held marked content with MCIDs.
    for (const auto& [id, use] : in.content.form_xobject_uses) {
        // A form used once has a single parent, and a form without MCIDs has no structure to
        // share, so both pass. For example, 3 uses with has_mcid set fail, while 1 use or no MCIDs
        // do not.
        if (!use.has_mcid || use.uses < 2) continue;
        // The message spells the id as "(number, generation)", for example "Form XObject (12, 0)
        // ... referenced 3 times". The id is also attached as the object to blame.
        output.add("Form XObject (" + std::to_string(id.object_number) + ", " + std::to_string(id.generation) +
                       ") contains marked content with MCIDs and is referenced " + std::to_string(use.uses) +
                       " times; its semantic parent is not unique",
                   id);
    }
}

// TrueType then Type 1 findings, sorted stably by object id (none first) and message.
void report_sorted_glyph_presence(const InspectionSummary& in, std::string_view, const RowOutput& output) {
    const Fonts& fonts = in.fonts;
    // Returns early when neither font family has a finding, so report_findings is reached only
    // with at least one entry.
    if (fonts.truetype_glyph_presence.empty() && fonts.type1_glyph_presence.empty()) return;
    // The list starts as a copy of the TrueType findings with the Type 1 findings appended after
    // them. Because the sort is stable, findings that compare equal keep TrueType before Type 1.
    std::vector<RuleFailure> joined(fonts.truetype_glyph_presence);
    joined.insert(joined.end(), fonts.type1_glyph_presence.begin(), fonts.type1_glyph_presence.end());
    std::stable_sort(joined.begin(), joined.end(), rule_failure_less);
    report_findings(joined, {}, output);
}

// Each role-map row gives `when` a feature flag, the failure message and root_or_catalog, which
// chooses the object the failure names.
constexpr RuleRow<InspectionSummary> kRoleMapRows[] = {
    {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", kAll,
     when<kFeatures, &Features::role_map_cycle>("the StructTreeRoot RoleMap must not contain a circular mapping",
                                                root_or_catalog)},
    {"PDFUA1-STRUCT-TREE-ROLE-MAP-001", kAll,
     when<kFeatures, &Features::role_map_unresolved>(
         "every non-standard structure type must resolve through RoleMap to a standard structure type",
         root_or_catalog)},
    {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", kAll,
     when<kFeatures, &Features::role_map_standard_remapped>("a standard structure type must not be remapped",
                                                            root_or_catalog)},
};

// At most one failure per row, except the Form-structure row.
constexpr RuleRow<InspectionSummary> kListRows[] = {
    {"PDFUA1-STRUCT-ELEMENT-PARENT-001", kAll, findings<kFeatures, &Features::struct_element_parent>()},
    {"PDFUA1-FORM-CHILDREN-001", kAll, findings<kFeatures, &Features::form_children>()},
    {"PDFUA1-TOCI-PARENT-001", kAll, findings<kFeatures, &Features::toci_parent>()},
    {"PDFUA1-TR-PARENT-001", kAll, findings<kFeatures, &Features::tr_parent>()},
    {"PDFUA1-LI-PARENT-001", kAll, findings<kFeatures, &Features::li_parent>()},
    {"PDFUA1-LBODY-PARENT-001", kAll, findings<kFeatures, &Features::lbody_parent>()},
    {"PDFUA1-THEAD-PARENT-001", kAll, findings<kFeatures, &Features::thead_parent>()},
    {"PDFUA1-TBODY-PARENT-001", kAll, findings<kFeatures, &Features::tbody_parent>()},
    {"PDFUA1-TFOOT-PARENT-001", kAll, findings<kFeatures, &Features::tfoot_parent>()},
    {"PDFUA1-TH-PARENT-001", kAll, findings<kFeatures, &Features::th_parent>()},
    {"PDFUA1-TD-PARENT-001", kAll, findings<kFeatures, &Features::td_parent>()},
    {"PDFUA1-TR-KIDS-001", kAll, findings<kFeatures, &Features::tr_kids>()},
    {"PDFUA1-TOC-KIDS-001", kAll, findings<kFeatures, &Features::toc_kids>()},
    {"PDFUA1-TOC-CAPTION-001", kAll, findings<kFeatures, &Features::toc_caption>()},
    {"PDFUA1-L-CAPTION-001", kAll, findings<kFeatures, &Features::l_caption>()},
    {"PDFUA1-L-KIDS-001", kAll, findings<kFeatures, &Features::l_kids>()},
    {"PDFUA1-LI-KIDS-001", kAll, findings<kFeatures, &Features::li_kids>()},
    {"PDFUA1-TABLE-KIDS-001", kAll, findings<kFeatures, &Features::table_kids>()},
    {"PDFUA1-THEAD-KIDS-001", kAll, findings<kFeatures, &Features::thead_kids>()},
    {"PDFUA1-TBODY-KIDS-001", kAll, findings<kFeatures, &Features::tbody_kids>()},
    {"PDFUA1-TFOOT-KIDS-001", kAll, findings<kFeatures, &Features::tfoot_kids>()},
    {"PDFUA1-TABLE-CAPTION-COUNT-001", kAll, findings<kFeatures, &Features::table_caption_count>()},
    {"PDFUA1-TABLE-CAPTION-POSITION-001", kAll, findings<kFeatures, &Features::table_caption_position>()},
    {"PDFUA1-TABLE-THEAD-COUNT-001", kAll, findings<kFeatures, &Features::table_thead_count>()},
    {"PDFUA1-TABLE-TFOOT-COUNT-001", kAll, findings<kFeatures, &Features::table_tfoot_count>()},
    {"PDFUA1-TABLE-TFOOT-TBODY-001", kAll, findings<kFeatures, &Features::table_tfoot_tbody>()},
    {"PDFUA1-TABLE-THEAD-TBODY-001", kAll, findings<kFeatures, &Features::table_thead_tbody>()},
    {"PDFUA1-TABLE-COLUMN-ROWSPAN-001", kAll, findings<kFeatures, &Features::table_column_rowspan>()},
    {"PDFUA1-TABLE-ROW-COLUMNSPAN-001", kAll, findings<kFeatures, &Features::table_row_columnspan>()},
    {"PDFUA1-TABLE-CELL-INTERSECTION-001", kAll, findings<kFeatures, &Features::table_cell_intersection>()},
    {"PDFUA1-TABLE-HEADERS-SCOPE-001", kAll, findings<kFeatures, &Features::table_headers_scope>()},
    {"PDFUA1-TABLE-HEADERS-UNDEFINED-001", kAll, findings<kFeatures, &Features::table_headers_undefined>()},
    {"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", kAll, findings<kFeatures, &Features::figure_alternative_text>()},
    {"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", kAll, findings<kFeatures, &Features::formula_alternative_text>()},
    {"PDFUA1-NOTE-ID-001", kAll, findings<kFeatures, &Features::note_id>()},
    {"PDFUA1-NOTE-ID-UNIQUE-001", kAll, findings<kFeatures, &Features::note_id_unique>()},
    {"PDFUA1-OPTIONAL-CONTENT-NAME-001", kAll, findings<kFeatures, &Features::optional_content_name>()},
    {"PDFUA1-OPTIONAL-CONTENT-AS-001", kAll, findings<kFeatures, &Features::optional_content_as>()},
    // An embedded-file name missing on the document's file specifications, then on those of actions.
    {"PDFUA1-FILE-SPEC-F-AND-UF-001", kAll, findings<kFeatures, &Features::file_spec_f_and_uf_non_empty>()},
    {"PDFUA1-FILE-SPEC-F-AND-UF-001", kAll, findings<kActions, &ActionSummary::action_file_spec_f_and_uf_non_empty>()},
    {"PDFUA1-HEADING-NESTING-001", kAll, findings<kFeatures, &Features::heading_nesting>()},
    {"PDFUA1-HEADING-CHILD-COUNT-001", kAll, findings<kFeatures, &Features::heading_child_count>()},
    {"PDFUA1-HEADING-STRUCTURE-001", kAll, findings<kFeatures, &Features::heading_structure>()},
    {"PDFUA1-ARTIFACT-NESTED-001", kAll, findings<kContent, &Content::artifact_inside_tagged>()},
    {"PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", kAll, findings<kContent, &Content::tagged_inside_artifact>()},
    {"PDFUA1-CONTENT-TAGGING-001", kAll, findings<kContent, &Content::untagged_content>()},
    {"PDFUA1-FORM-STRUCTURE-001", kAll, Built<InspectionSummary>{report_shared_form_structure}},
    // The structure tree's and catalog's findings first; runs whatever the catalog holds.
    {"PDFUA1-LANGUAGE-TAG-001", kAll,
     then(findings<kFeatures, &Features::lang_pdfua>(), findings<kContent, &Content::marked_content_lang_pdfua1>())},
    // The language rows below report only without a catalog /Lang.
    {"PDFUA1-OUTLINE-LANGUAGE-001", kAll, findings<kActions, &ActionSummary::outline_entries>(), kConformance, without_catalog_lang},
    {"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", kAll, findings<kFeatures, &Features::actual_text_language>(), kConformance, without_catalog_lang},
    {"PDFUA1-ALT-TEXT-LANGUAGE-001", kAll, findings<kFeatures, &Features::alt_text_language>(), kConformance, without_catalog_lang},
    {"PDFUA1-E-TEXT-LANGUAGE-001", kAll, findings<kFeatures, &Features::e_text_language>(), kConformance, without_catalog_lang},
    {"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", kAll, findings<kContent, &Content::span_actual_text_without_lang>(), kConformance, without_catalog_lang},
    {"PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", kAll, findings<kContent, &Content::span_alt_without_lang>(), kConformance, without_catalog_lang},
    {"PDFUA1-SPAN-E-TEXT-LANGUAGE-001", kAll, findings<kContent, &Content::span_e_without_lang>(), kConformance, without_catalog_lang},
    {"PDFUA1-TEXT-LANGUAGE-001", kAll, findings<kContent, &Content::text_without_lang>(), kConformance, without_catalog_lang},
    {"PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", kAll, findings<kAnnotations, &AnnotationSummary::contents_language>(), kConformance, without_catalog_lang},
    {"PDFUA1-FORM-FIELD-TU-LANGUAGE-001", kAll, findings<kForms, &FormSummary::form_field_tu_language>(), kConformance, without_catalog_lang},
    {"PDFUA1-DYNAMIC-XFA-001", kAll, findings<kForms, &FormSummary::dynamic_xfa>()},
    {"PDFUA1-ANNOTATION-ANNOT-TAG-001", kAll, findings<kAnnotations, &AnnotationSummary::annot_tag>()},
    {"PDFUA1-LINK-LINK-TAG-001", kAll, findings<kAnnotations, &AnnotationSummary::link_tag>()},
    {"PDFUA1-LINK-CONTENTS-001", kAll, findings<kAnnotations, &AnnotationSummary::link_contents>()},
    {"PDFUA1-ANNOTATION-CONTENTS-ALT-001", kAll, findings<kAnnotations, &AnnotationSummary::contents_alt>()},
    {"PDFUA1-TRAPNET-ANNOTATION-001", kAll, findings<kAnnotations, &AnnotationSummary::trapnet>()},
    {"PDFUA1-PRINTER-MARK-ARTIFACT-001", kAll, findings<kAnnotations, &AnnotationSummary::printer_mark>()},
    {"PDFUA1-PAGE-TABS-001", kAll, findings<kAnnotations, &AnnotationSummary::page_tabs>()},
    {"PDFUA1-FORM-FIELD-TU-ALT-001", kAll, findings<kForms, &FormSummary::form_field_tu_alt>()},
    {"PDFUA1-WIDGET-FORM-TAG-001", kAll, findings<kForms, &FormSummary::widget_form_tag>()},
    {"PDFUA1-FORM-REFERENCE-001", kAll, findings<kXObjects, &XObjectSummary::form_ref>()},
    {"PDFUA1-MEDIA-CLIP-CT-001", kAll, findings<kActions, &ActionSummary::media_clip_ct>()},
    {"PDFUA1-MEDIA-CLIP-ALT-001", kAll, findings<kActions, &ActionSummary::media_clip_alt>()},
    {"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", kAll, findings<kFonts, &Fonts::cid_system_info_pdfua1>()},
    {"PDFUA1-FONT-EMBEDDING-001", kAll, findings<kFonts, &Fonts::unembedded_fonts>()},
    {"PDFUA1-FONT-TYPE1-CHARSET-001", kAll, findings<kFonts, &Fonts::type1_charset_pdfua1>()},
    {"PDFUA1-CID-SUBSET-CIDSET-001", kAll, findings<kFonts, &Fonts::cid_subset_cidset_pdfua1>()},
    {"PDFUA1-FONT-GLYPH-PRESENCE-001", kAll, Built<InspectionSummary>{report_sorted_glyph_presence}},
    {"PDFUA1-FONT-GLYPH-WIDTH-001", kAll, findings<kFonts, &Fonts::glyph_width>()},
    {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", kAll, findings<kFonts, &Fonts::truetype_nonsymbolic_cmap>()},
    {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", kAll, findings<kFonts, &Fonts::truetype_nonsymbolic_encoding_pdfua1>()},
    {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", kAll, findings<kFonts, &Fonts::truetype_symbolic_encoding>()},
    {"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", kAll, findings<kFonts, &Fonts::truetype_symbolic_cmap>()},
    // Whole: this path knows no Type 3 exemption.
    {"PDFUA1-FONT-UNICODE-MAPPING-001", kAll, findings<kFonts, &Fonts::unicode_mapping>()},
    {"PDFUA1-FONT-UNICODE-VALUE-001", kAll, findings<kFonts, &Fonts::unicode_value_pdfua1>()},
    {"PDFUA1-NOTDEF-GLYPH-001", kAll, findings<kFonts, &Fonts::notdef_glyph_pdfua1>()},
    {"PDFUA1-CIDTOGIDMAP-001", kAll, findings<kFonts, &Fonts::cid_to_gid_map>()},
    {"PDFUA1-CMAP-EMBEDDING-001", kAll, findings<kFonts, &Fonts::cmap_embedding>()},
    {"PDFUA1-CMAP-WMODE-001", kAll, findings<kFonts, &Fonts::cmap_wmode>()},
    {"PDFUA1-CMAP-REFERENCE-001", kAll, findings<kFonts, &Fonts::cmap_reference>()},
};

}  // namespace

// Role-map rows report first and list rows second, both appending into the same out, so within
// this call the failures follow the row order of the two tables.
void validate_structure_content_fonts(const InspectionSummary& inspections, std::vector<ValidationFailure>& out) {
    report_rows<kRoleMapRows>(inspections, kEveryProfile, out);
    report_rows<kListRows>(inspections, kEveryProfile, out);
}

}  // namespace tessora::rules::pdfua_structure_rules
