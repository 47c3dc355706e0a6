/*
 * Declares the rule tables that tie inspector findings to rule identifiers and profile groups, and
 * one validate_ function per table that runs it over its inputs under a profile. A function that
 * needs more than one summary first bundles pointers to them into a small input struct, so that
 * each table is over a single input type. Member-pointer constants such as kGraphics tell a reader
 * which summary of that struct to open. Rows that share an identifier under different profile
 * groups split one rule between PDF/A-1 and PDF/A-2/3, with each group reading its own finding
 * list. The input structs only point at the caller's objects and live for the one call that builds
 * them.
 */
#include "rules/feature_rules.h"

#include "rules/profiles.h"
#include "rules/rule_row.h"

#include <string_view>

namespace tessora::rules::feature_rules {

namespace {

using namespace rules::rule_row;
using features::actions::ActionSummary;
using features::annotations::AnnotationSummary;
using content::ContentExecutionSummary;
using features::document_features::DocumentFeatureSummary;
using features::forms::FormSummary;
using content::graphics::GraphicsSummary;
using rules::profiles::kAll;
using rules::profiles::kLevelA;
using rules::profiles::kPdfA1Rules;
using rules::profiles::kPdfA2;
using rules::profiles::kPdfA2Or3;
using rules::profiles::kPdfA3;
using content::xobject::XObjectSummary;

// ---------------------------------------------------------------- XObjects

// Under PDF/A-2/3 a form's /OPI finding counts as a PostScript one.
constexpr RuleRow<XObjectSummary> kXObjectRows[] = {
    {"PDFA1B-XOBJECT-OPI-001", kPdfA1Rules, findings<&XObjectSummary::form_opi>()},
    {"PDFA1B-FORM-POSTSCRIPT-001", kPdfA1Rules, findings<&XObjectSummary::form_postscript>()},
    {"PDFA1B-FORM-POSTSCRIPT-001", kPdfA2Or3,
     then(findings<&XObjectSummary::form_opi>(), findings<&XObjectSummary::form_postscript>())},
    {"PDFA1B-IMAGE-ALTERNATES-001", kAll, findings<&XObjectSummary::image_alternates>()},
    {"PDFA1B-XOBJECT-OPI-001", kAll, findings<&XObjectSummary::image_opi>()},
    {"PDFA1B-IMAGE-INTERPOLATE-001", kAll, findings<&XObjectSummary::image_interpolate>()},
    {"PDFA1B-IMAGE-BPC-001", kPdfA1Rules, findings<&XObjectSummary::image_bpc_pdfa1>()},
    {"PDFA1B-IMAGE-BPC-001", kPdfA2Or3, findings<&XObjectSummary::image_bpc_pdfa2>()},
    {"PDFA1B-IMAGE-MASK-BPC-001", kAll, findings<&XObjectSummary::image_mask_bpc>()},
    {"PDFA1B-FORM-REFERENCE-001", kAll, findings<&XObjectSummary::form_ref>()},
    {"PDFA1B-XOBJECT-POSTSCRIPT-001", kAll, findings<&XObjectSummary::postscript_xobject>()},
    {"PDFA1B-JPEG2000-CHANNELS-001", kPdfA2Or3, findings<&XObjectSummary::jpx_channels>()},
    {"PDFA1B-JPEG2000-COLOR-SPECS-001", kPdfA2Or3, findings<&XObjectSummary::jpx_approx>()},
    {"PDFA1B-JPEG2000-COLOR-METHOD-001", kPdfA2Or3, findings<&XObjectSummary::jpx_method>()},
    {"PDFA1B-JPEG2000-COLOR-SPACE-001", kPdfA2Or3, findings<&XObjectSummary::jpx_ciejab>()},
    {"PDFA1B-JPEG2000-BIT-DEPTH-001", kPdfA2Or3, findings<&XObjectSummary::jpx_bit_depth>()},
};

// ---------------------------------------------------------------- graphics

struct GraphicsInputs {
    // Points at the caller's graphics summary. The struct holds no copies, so it must not outlive
    // the validate_graphics call that fills it.
    const GraphicsSummary* graphics;
    // The content-execution summary, read by the rows that pass kContent.
    const ContentExecutionSummary* content;
    // Holds the optional's address, so a reader can tell an absent output colour space from a
    // present one.
    const std::optional<std::string>* output_color_space;
};

// Rows pass one of these before the summary's own member pointer, to choose whether a reader opens
// GraphicsSummary or ContentExecutionSummary.
constexpr auto kGraphics = &GraphicsInputs::graphics;
constexpr auto kContent = &GraphicsInputs::content;

// True only when the optional is empty. It is given after the category in the group colour-space
// row, which ties that row to a document with no output colour space.
bool without_output_color_space(const GraphicsInputs& in) { return !*in.output_color_space; }

// "content uses operators not defined by PDF 1.4: {location}: {operator}; ...",
// in byte order of the operator names.
void report_undefined_operators(const GraphicsInputs& in, std::string_view message, const RowOutput& output) {
    // Each entry is unpacked as operator name, then location, in the container's own order.
    const auto& operators = in.content->undefined_operators;
    // No undefined operator means no failure at all, rather than a failure with an empty list.
    if (operators.empty()) return;
    std::string text(message);
    bool first = true;
    // With entries (ab, L1) and (cd, L2), text becomes message + "L1: ab; L2: cd". The first flag
    // keeps "; " from coming before the first entry.
    for (const auto& [name, location] : operators) {
        if (!first) text += "; ";
        text.append(location).append(": ").append(name);
        first = false;
    }
    // All operators go into one failure with no object id, since the entries carry only locations.
    output.add(std::move(text), std::nullopt);
}

// Two rows report PDFA1B-EXTGSTATE-BLEND-MODE-001, each under its own profile group and with its
// own list. The inline-image interpolation row shares its identifier with the image XObject row,
// so both can appear under any profile.
constexpr RuleRow<GraphicsInputs> kGraphicsRows[] = {
    {"PDFA1B-EXTGSTATE-TR-001", kAll, findings<kGraphics, &GraphicsSummary::extgstate_tr>()},
    {"PDFA1B-EXTGSTATE-TR2-001", kAll, findings<kGraphics, &GraphicsSummary::extgstate_tr2>()},
    {"PDFA1B-RENDERING-INTENT-001", kAll, findings<kGraphics, &GraphicsSummary::rendering_intents>()},
    {"PDFA1B-EXTGSTATE-SMASK-001", kPdfA1Rules, findings<kGraphics, &GraphicsSummary::extgstate_smask>()},
    {"PDFA1B-XOBJECT-SMASK-001", kPdfA1Rules, findings<kGraphics, &GraphicsSummary::xobject_smask>()},
    {"PDFA1B-TRANSPARENCY-GROUP-001", kPdfA1Rules, findings<kGraphics, &GraphicsSummary::transparency_groups>()},
    {"PDFA1B-EXTGSTATE-BLEND-MODE-001", kPdfA1Rules, findings<kGraphics, &GraphicsSummary::blend_modes_pdfa1>()},
    {"PDFA1B-EXTGSTATE-BLEND-MODE-001", kPdfA2Or3, findings<kGraphics, &GraphicsSummary::blend_modes_unsupported>()},
    {"PDFA1B-EXTGSTATE-STROKE-ALPHA-001", kPdfA1Rules, findings<kGraphics, &GraphicsSummary::stroke_alpha>()},
    {"PDFA1B-EXTGSTATE-FILL-ALPHA-001", kPdfA1Rules, findings<kGraphics, &GraphicsSummary::fill_alpha>()},
    {"PDFA1B-TRANSPARENCY-GROUP-CS-001", kPdfA2Or3,
     findings<kGraphics, &GraphicsSummary::page_transparency_without_group_cs>(), FailureCategory::Conformance,
     without_output_color_space},
    {"PDFA1B-EXTGSTATE-HTP-001", kPdfA2Or3, findings<kGraphics, &GraphicsSummary::extgstate_htp>()},
    {"PDFA1B-HALFTONE-TYPE-001", kPdfA2Or3, findings<kGraphics, &GraphicsSummary::halftone_type>()},
    {"PDFA1B-HALFTONE-NAME-001", kPdfA2Or3, findings<kGraphics, &GraphicsSummary::halftone_name>()},
    // Mixed case: the rule's identifier is spelt so.
    {"PDFA1B-ICCBased-CMYK-OVERPRINT-001", kPdfA2Or3,
     findings<kContent, &ContentExecutionSummary::icc_cmyk_overprint>()},
    {"PDFA1B-CONTENT-RESOURCES-001", kPdfA2Or3,
     findings<kContent, &ContentExecutionSummary::inherited_page_resources>()},
    {"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", kPdfA2Or3,
     findings<kGraphics, &GraphicsSummary::halftone_transfer_function>()},
    {"PDFA1B-CONTENT-OPERATOR-001", kAll,
     Built<GraphicsInputs>{report_undefined_operators, "content uses operators not defined by PDF 1.4: "}},
    {"PDFA1B-INLINE-IMAGE-LZW-001", kAll,
     at_location<kContent, &ContentExecutionSummary::lzw_inline_image>(
         " declares the forbidden LZW inline-image filter")},
    // Inline images; image XObjects are reported under the same identifier above.
    {"PDFA1B-IMAGE-INTERPOLATE-001", kAll,
     at_location<kContent, &ContentExecutionSummary::interpolated_inline_image>(
         " sets the forbidden true inline-image interpolation flag")},
};

// ------------------------------------------------------------- annotations

struct AnnotationInputs {
    // Points at the caller's annotation summary and is valid only during validate_annotations.
    const AnnotationSummary* annotations;
    // Holds the optional's address, so an empty one reaches output_not_rgb as empty.
    const std::optional<std::string>* output_color_space;
};

// Selects the annotation summary for the findings readers below.
constexpr auto kAnnotations = &AnnotationInputs::annotations;

// An absent output colour space is not RGB either.
bool output_not_rgb(const AnnotationInputs& in) { return *in.output_color_space != "RGB "; }

// Only the PDF/A-1 colour row takes output_not_rgb. It compares against the four-character "RGB "
// with its trailing space, so "RGB" without the space counts as not RGB, just as an absent value
// does. The subtype and flags rules each use one list for PDF/A-1 and another for PDF/A-2/3.
constexpr RuleRow<AnnotationInputs> kAnnotationRows[] = {
    {"PDFA1B-ANNOTATION-SUBTYPE-001", kPdfA1Rules, findings<kAnnotations, &AnnotationSummary::subtype_pdfa1>()},
    {"PDFA1B-ANNOTATION-SUBTYPE-001", kPdfA2Or3, findings<kAnnotations, &AnnotationSummary::subtype_pdfa2>()},
    {"PDFA1B-ANNOTATION-OPACITY-001", kPdfA1Rules, findings<kAnnotations, &AnnotationSummary::opacity>()},
    {"PDFA1B-ANNOTATION-FLAGS-001", kPdfA1Rules, findings<kAnnotations, &AnnotationSummary::flags_pdfa1>()},
    {"PDFA1B-ANNOTATION-FLAGS-001", kPdfA2Or3, findings<kAnnotations, &AnnotationSummary::flags_pdfa2>()},
    {"PDFA1B-ANNOTATION-FLAGS-PRESENT-001", kPdfA2Or3, findings<kAnnotations, &AnnotationSummary::flags_present>()},
    {"PDFA1B-ANNOTATION-AP-REQUIRED-001", kPdfA2Or3, findings<kAnnotations, &AnnotationSummary::ap_required>()},
    {"PDFA1B-ANNOTATION-AP-ENTRIES-001", kAll, findings<kAnnotations, &AnnotationSummary::ap_entries>()},
    {"PDFA1B-WIDGET-BUTTON-APPEARANCE-001", kAll,
     findings<kAnnotations, &AnnotationSummary::widget_button_appearance>()},
    {"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", kAll, findings<kAnnotations, &AnnotationSummary::normal_appearance>()},
    {"PDFA1B-ANNOTATION-COLOR-001", kPdfA1Rules, findings<kAnnotations, &AnnotationSummary::color>(),
     FailureCategory::Conformance, output_not_rgb},
};

// ----------------------------------------------------------------- actions

// Under PDF/A-2/3 a widget's /AA counts as a widget action.
constexpr RuleRow<ActionSummary> kActionRows[] = {
    {"PDFA1B-WIDGET-ACTION-001", kPdfA1Rules, findings<&ActionSummary::widget_action>()},
    {"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", kPdfA1Rules, findings<&ActionSummary::widget_additional_actions>()},
    {"PDFA1B-WIDGET-ACTION-001", kPdfA2Or3,
     then(findings<&ActionSummary::widget_action>(), findings<&ActionSummary::widget_additional_actions>())},
    {"PDFA1B-ACTION-TYPE-001", kPdfA1Rules, findings<&ActionSummary::action_type_pdfa1>()},
    {"PDFA1B-ACTION-TYPE-001", kPdfA2Or3, findings<&ActionSummary::action_type_pdfa2>()},
    {"PDFA1B-NAMED-ACTION-001", kAll, findings<&ActionSummary::named_action>()},
    {"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", kAll, findings<&ActionSummary::field_additional_actions>()},
    {"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", kAll, findings<&ActionSummary::catalog_additional_actions>()},
    {"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", kPdfA2Or3, findings<&ActionSummary::page_additional_actions>()},
};

// ------------------------------------------------------------------- forms

constexpr RuleRow<FormSummary> kFormRows[] = {
    {"PDFA1B-ACROFORM-NEED-APPEARANCES-001", kAll, findings<&FormSummary::need_appearances>()},
    {"PDFA1B-WIDGET-APPEARANCE-001", kAll, findings<&FormSummary::widget_appearance>()},
};

// ------------------------------------------------------- tagged structure

using Features = DocumentFeatureSummary;

// False only when MarkInfo is present and marked compares equal to true; any other combination
// fails the tagged-document rule.
bool not_marked(const Features& f) { return !(f.has_mark_info && f.marked == true); }
// Needs both a present StructTreeRoot and a complete one; lacking either fails the rule.
bool struct_tree_root_incomplete(const Features& f) { return !(f.has_struct_tree_root && f.struct_tree_root_complete); }

// Blames the MarkInfo object when its id is known, and the catalog otherwise.
constexpr auto kMarkInfoOrCatalog = &first_present<&Features::mark_info_id, &Features::catalog_id>;
// The structure-tree rows blame the StructTreeRoot and fall back to the catalog id.
constexpr auto kStructTreeRootOrCatalog = &first_present<&Features::struct_tree_root_id, &Features::catalog_id>;
// Has no catalog fallback, so without a StructTreeRoot id the remapping failure names no object.
constexpr auto kStructTreeRoot = &first_present<&Features::struct_tree_root_id>;

// The level A rules: the driver runs them under no other profile.
constexpr RuleRow<Features> kTaggedDocumentRow = {
    "PDFA1A-TAGGED-DOCUMENT-001", kLevelA,
    Flag<Features>{not_marked, "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                   kMarkInfoOrCatalog}};

// Each row reads one flag, either a Features member or a predicate, and gives at most one failure,
// with the object its blame function picks.
constexpr RuleRow<Features> kStructureTreeRows[] = {
    {"PDFA1A-STRUCT-TREE-ROOT-001", kLevelA,
     Flag<Features>{struct_tree_root_incomplete,
                    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                    "hierarchy",
                    kStructTreeRootOrCatalog}},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kLevelA,
     when<&Features::role_map_cycle>("the StructTreeRoot RoleMap must not contain a circular mapping",
                                     kStructTreeRootOrCatalog)},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kLevelA,
     when<&Features::role_map_unresolved>(
         "every non-standard structure type must resolve through RoleMap to a standard structure type",
         kStructTreeRootOrCatalog)},
    // No fallback to the catalog here.
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kLevelA,
     when<&Features::role_map_standard_remapped>("a standard structure type must not be remapped", kStructTreeRoot)},
};

// ------------------------------------------------------ document features

struct FeatureInputs {
    // The document's feature summary, which most rows read through kFeatures.
    const Features* features;
    // The actions' F and UF findings. The second FILE-SPEC-F-AND-UF row reads this list directly,
    // and its row comes after the document's own.
    const std::vector<RuleFailure>* action_file_spec_f_and_uf;
};

// Selects the feature summary for the readers below.
constexpr auto kFeatures = &FeatureInputs::features;

// Blame for the two catalog-level flag rows: the catalog id as the summary holds it, which may be
// empty.
std::optional<PdfObjectId> catalog(const FeatureInputs& in) { return in.features->catalog_id; }

// The name tree's file specifications and those of actions are two failures.
constexpr RuleRow<FeatureInputs> kDocumentFeatureRows[] = {
    {"PDFA1B-NAMES-EMBEDDED-FILES-001", kPdfA1Rules,
     when<kFeatures, &Features::has_embedded_files>("the catalog Names dictionary contains an EmbeddedFiles entry",
                                                     catalog)},
    {"PDFA1B-OPTIONAL-CONTENT-001", kPdfA1Rules,
     when<kFeatures, &Features::has_optional_content>("the document catalog contains an OCProperties entry", catalog)},
    {"PDFA1B-PAGE-BOUNDARY-001", kPdfA2Or3, findings<kFeatures, &Features::page_boundary>()},
    {"PDFA1B-PRES-STEPS-001", kPdfA2Or3, findings<kFeatures, &Features::pres_steps>()},
    {"PDFA1B-CATALOG-REQUIREMENTS-001", kPdfA2Or3, findings<kFeatures, &Features::catalog_requirements>()},
    {"PDFA1B-ALTERNATE-PRESENTATIONS-001", kPdfA2Or3, findings<kFeatures, &Features::alternate_presentations>()},
    {"PDFA1B-CATALOG-NEEDS-RENDERING-001", kPdfA2Or3, findings<kFeatures, &Features::catalog_needs_rendering>()},
    {"PDFA1B-PERMS-ENTRIES-001", kPdfA2Or3, findings<kFeatures, &Features::perms_entries>()},
    {"PDFA1B-ACROFORM-XFA-001", kPdfA2Or3, findings<kFeatures, &Features::acro_form_xfa>()},
    {"PDFA1B-OPTIONAL-CONTENT-NAME-001", kPdfA2Or3, findings<kFeatures, &Features::optional_content_name>()},
    {"PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", kPdfA2Or3,
     findings<kFeatures, &Features::optional_content_duplicate_name>()},
    {"PDFA1B-OPTIONAL-CONTENT-ORDER-001", kPdfA2Or3, findings<kFeatures, &Features::optional_content_order>()},
    {"PDFA1B-OPTIONAL-CONTENT-AS-001", kPdfA2Or3, findings<kFeatures, &Features::optional_content_as>()},
    {"PDFA1B-SIGNATURE-REFERENCE-001", kPdfA2Or3, findings<kFeatures, &Features::signature_reference>()},
    {"PDFA1B-FILE-SPEC-F-AND-UF-001", kPdfA2Or3, findings<kFeatures, &Features::file_spec_f_and_uf>()},
    {"PDFA1B-FILE-SPEC-F-AND-UF-001", kPdfA2Or3, findings<&FeatureInputs::action_file_spec_f_and_uf>()},
    {"PDFA1B-EMBEDDED-FILE-PDFA-001", kPdfA2, findings<kFeatures, &Features::embedded_file_pdfa>()},
    {"PDFA1B-EMBEDDED-FILE-MIME-001", kPdfA3, findings<kFeatures, &Features::embedded_file_mime>()},
    {"PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", kPdfA3, findings<kFeatures, &Features::file_spec_af_relationship>()},
    {"PDFA1B-FILE-SPEC-ASSOCIATION-001", kPdfA3, findings<kFeatures, &Features::file_spec_association>()},
};

// ------------------------------------------------- file specifications

struct SpecificationInputs {
    // The name tree's EF findings, which come first within the one combined failure.
    const std::vector<RuleFailure>* embedded_file_spec_ef_entries;
    // The actions' EF findings, which follow the name tree's in the same failure.
    const std::vector<RuleFailure>* action_file_spec_ef_entries;
};

// A single row under PDF/A-1 only, in which then joins both lists so that one failure covers them.
constexpr RuleRow<SpecificationInputs> kSpecificationRow = {
    "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", kPdfA1Rules,
    then(findings<&SpecificationInputs::embedded_file_spec_ef_entries>(),
         findings<&SpecificationInputs::action_file_spec_ef_entries>())};

}  // namespace

// Under PDF/A-1, form OPI and form PostScript are separate rules, so XOBJECT-OPI-001 can appear
// twice, once for forms and once for images. Under PDF/A-2/3 both form lists go under the
// PostScript identifier.
void validate_xobjects(ValidationProfile profile, const XObjectSummary& xobjects, std::vector<ValidationFailure>& out) {
    report_rows<kXObjectRows>(xobjects, profile, out);
}

// Bundles the three references by address for the table; they stay valid because report_rows
// returns before this call does.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content, const std::optional<std::string>& output_color_space,
                       std::vector<ValidationFailure>& out) {
    report_rows<kGraphicsRows>(GraphicsInputs{&graphics, &content, &output_color_space}, profile, out);
}

// Takes the output colour space first, unlike validate_graphics; here only the PDF/A-1 annotation
// colour row uses it.
void validate_annotations(const std::optional<std::string>& output_color_space, ValidationProfile profile,
                          const AnnotationSummary& annotations, std::vector<ValidationFailure>& out) {
    report_rows<kAnnotationRows>(AnnotationInputs{&annotations, &output_color_space}, profile, out);
}

// Under PDF/A-1, widget /A and widget /AA findings are separate rules. Under PDF/A-2/3 both lists
// go under WIDGET-ACTION-001 together, and page /AA is checked only under that group.
void validate_actions(ValidationProfile profile, const ActionSummary& actions, std::vector<ValidationFailure>& out) {
    report_rows<kActionRows>(actions, profile, out);
}

// Takes no profile: both form rows are in kAll, so kEveryProfile passes each row's profile check.
void validate_forms(const FormSummary& forms, std::vector<ValidationFailure>& out) {
    report_rows<kFormRows>(forms, kEveryProfile, out);
}

// Runs a single row rather than a table, and its kLevelA group keeps it silent under other
// profiles.
void validate_tagged_document(ValidationProfile profile, const DocumentFeatureSummary& features,
                              std::vector<ValidationFailure>& out) {
    report_rows<kTaggedDocumentRow>(features, profile, out);
}

// The cycle, unresolved and remapped role-map findings are flags, so each gives at most one
// failure.
void validate_structure_tree(ValidationProfile profile, const DocumentFeatureSummary& features,
                             std::vector<ValidationFailure>& out) {
    report_rows<kStructureTreeRows>(features, profile, out);
}

// The EmbeddedFiles and OCProperties rows apply only under PDF/A-1. The embedded-file PDF/A row
// applies under PDF/A-2 alone, and the MIME, AF relationship and association rows under PDF/A-3
// alone.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                const std::vector<RuleFailure>& action_file_spec_f_and_uf,
                                std::vector<ValidationFailure>& out) {
    // Bundles pointers to the summary and to the actions' list; neither is copied.
    report_rows<kDocumentFeatureRows>(FeatureInputs{&features, &action_file_spec_f_and_uf}, profile, out);
}

// Outside PDF/A-1 the row's group does not match, so nothing is added to out.
void validate_pdf_specifications(ValidationProfile profile, const std::vector<RuleFailure>& embedded_file_spec_ef_entries,
                                 const std::vector<RuleFailure>& action_file_spec_ef_entries,
                                 std::vector<ValidationFailure>& out) {
    report_rows<kSpecificationRow>(SpecificationInputs{&embedded_file_spec_ef_entries, &action_file_spec_ef_entries},
               profile, out);
}

}  // namespace tessora::rules::feature_rules
