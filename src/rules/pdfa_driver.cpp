/*
 * Runs the PDF/A rule set over an inspected document and collects the failures into a report.
 * validate_pdfa builds a PdfaRun with the document, the inspection results, the profile, the
 * failure list and the output colour space chosen once from the output intents. It then calls the
 * stages of kPdfaStages in order and may stop after any of them, and only a full pass reaches
 * stage_closing. Most stages hand a constant RuleRow table to report_rows, which selects rows by
 * profile set; the rest delegate to the font, syntax, feature, info and output-intent rule
 * modules.
 */
#include "rules/pdfa_driver.h"

#include "metadata/dates.h"
#include "metadata/extension_schemas.h"
#include "metadata/identification.h"
#include "metadata/xmp.h"
#include "text/debug_notation.h"
#include "rules/feature_rules.h"
#include "rules/font_rules.h"
#include "rules/rule_row.h"
#include "rules/info_rules.h"
#include "rules/output_intent_rules.h"
#include "rules/identification_rules.h"
#include "rules/profiles.h"
#include "rules/syntax_rules.h"

#include <cstdint>
#include <utility>

namespace tessora::rules::pdfa_driver {

using rules::profiles::ProfileSet;
using rules::profiles::all_profiles_except;
using rules::profiles::implemented_check_count;
using rules::profiles::is_level_a;
using rules::profiles::is_level_u;
using rules::profiles::is_pdfa2_or_3;

using inspection::DocumentSummary;
using inspection::InspectionSummary;

namespace {

using rules::identification_rules::conformance_accepted;
using rules::identification_rules::pdfa_part;
using rules::identification_rules::require_single_declared_value;
using metadata::XmpMetadata;
using rules::profiles::kPdfA1To3;
using rules::profiles::kPdfA2Or3;

// What the stages share during one run.
struct PdfaRun {
    // The reference members bind to validate_pdfa's locals, so a PdfaRun must not outlive that
    // call.
    const DocumentSummary& document;
    const InspectionSummary& inspections;
    ValidationProfile profile;
    std::vector<ValidationFailure>& failures;
    // Chosen from the output intents before the stages run; read by the
    // device-colour, graphics and annotation rules.
    const std::optional<std::string> output_color_space;
};

using namespace rules::rule_row;
using rules::profiles::kAll;

// Category given to every metadata, XMP and identification row below.
constexpr auto kMetadata = FailureCategory::Metadata;

// ------------------------------------------------------- file structure

constexpr RuleRow<PdfDocument> kEncryptionRow = {
    "PDFA1B-ENCRYPTION-001", kAll, when<&PdfDocument::encrypted>("PDF/A-1b does not permit encryption")};

// Encryption is the first stage because, for a stub summary, validate_pdfa returns right after it.
void stage_encryption(PdfaRun& run) { report_rows<kEncryptionRow>(run.document, run.profile, run.failures); }

void stage_header(PdfaRun& run) { rules::syntax_rules::validate_header(run.profile, run.inspections.header, run.failures); }

// A present but empty ID string counts as missing.
bool present_and_not_empty(const std::optional<std::string>& id) { return id && !id->empty(); }

// PDF/A-1 accepts an empty identifier and, in a file that is not
// linearized, the identifier of the trailer that the object reader loaded;
// PDF/A-2/3 read only the raw trailers and want bytes in them.
bool trailer_id_missing(const PdfaRun& run) {
    const core::syntax::HeaderSummary& header = run.inspections.header;
    // Under PDF/A-2/3 a linearized file is judged by its first trailer and any other file by its
    // last, and both need a non-empty ID. Under PDF/A-1, a linearized file only needs an ID key in
    // its first trailer. A non-linearized file fails only when neither the last raw trailer nor
    // the trailer the object reader loaded has an ID, even an empty one.
    if (is_pdfa2_or_3(run.profile)) {
        return header.linearized ? !present_and_not_empty(header.first_trailer_id)
                                 : !present_and_not_empty(header.last_trailer_id);
    }
    if (header.linearized) return !header.first_trailer_has_id;
    return !header.last_trailer_id && !run.document.trailer_id;
}

bool linearized_trailer_ids_differ(const PdfaRun& run) {
    const core::syntax::HeaderSummary& header = run.inspections.header;
    // Only linearized files whose last trailer has an ID are compared. A missing first-trailer ID
    // then counts as differing, so first absent and last present fails.
    if (!header.linearized || !header.last_trailer_id) return false;
    return !header.first_trailer_id || *header.first_trailer_id != *header.last_trailer_id;
}

constexpr RuleRow<PdfaRun> kTrailerIdRow = {
    "PDFA1B-TRAILER-ID-001", kAll,
    Flag<PdfaRun>{trailer_id_missing, "the applicable document trailer does not contain an ID entry"}};

constexpr RuleRow<PdfaRun> kLinearizedTrailerIdRow = {
    "PDFA1B-LINEARIZED-TRAILER-ID-001", rules::profiles::kPdfA1,
    Flag<PdfaRun>{linearized_trailer_ids_differ,
                  "the first-page and last trailer ID values differ in a linearized PDF"}};

// This row and the next each form a stage of their own, so the stop point can fall between them.
void stage_trailer_id(PdfaRun& run) { report_rows<kTrailerIdRow>(run, run.profile, run.failures); }

void stage_linearized_trailer_id(PdfaRun& run) {
    report_rows<kLinearizedTrailerIdRow>(run, run.profile, run.failures);
}

constexpr RuleRow<PdfDocument> kCatalogRow = {
    "PDFA1B-CATALOG-001", kAll,
    unless<&PdfDocument::has_catalog>("document trailer does not resolve to a Catalog dictionary")};

void stage_catalog(PdfaRun& run) {
    // The failure is blamed on catalog_id, which carries whatever id the document summary
    // recorded, possibly none.
    report_rows<kCatalogRow>(run.document, run.profile, run.failures, run.document.catalog_id);
}

// ------------------------------------------------------------- metadata

bool metadata_stream_malformed(const DocumentSummary& d) {
    // Any one missing property fails the row: an absent object, a non-stream, a wrong /Type and a
    // wrong /Subtype all give the same single failure.
    return !(d.metadata_present && d.metadata_is_stream && d.metadata_type_ok && d.metadata_subtype_ok);
}

// A metadata object that is not a stream never counts as filtered here.
bool metadata_stream_filtered(const DocumentSummary& d) { return d.metadata_is_stream && d.metadata_has_filter; }

void report_xmp_error(const DocumentSummary& d, std::string_view message, const RowOutput& output) {
    // The parser's error text is appended to the row message, and when there is no error no
    // failure is added.
    if (d.xmp_error) output.add(std::string(message) + *d.xmp_error, output.subject);
}

// Missing XMP counts as a missing identification schema.
bool lacks_pdfaid_schema(const DocumentSummary& d) { return !d.xmp || !d.xmp->has_pdfaid_schema; }

// Each stage reports one of these rows, blaming the metadata stream.
constexpr RuleRow<DocumentSummary> kMetadataStructureRow = {
    "PDFA1B-METADATA-STRUCTURE-001", kAll,
    Flag<DocumentSummary>{metadata_stream_malformed,
                      "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML"},
    kMetadata};
// Only PDF/A-1 forbids a filtered metadata stream; PDF/A-2 and -3 writers
// compress it.
constexpr RuleRow<DocumentSummary> kMetadataFilterRow = {
    "PDFA1B-METADATA-FILTER-001", rules::profiles::kPdfA1,
    Flag<DocumentSummary>{metadata_stream_filtered, "the catalog metadata stream dictionary contains a Filter key"},
    kMetadata};
constexpr RuleRow<DocumentSummary> kXmpParseRow = {
    "PDFA1B-XMP-001", kAll, Built<DocumentSummary>{report_xmp_error, "XMP metadata cannot be parsed: "}, kMetadata};
constexpr RuleRow<DocumentSummary> kIdSchemaRow = {
    "PDFA1B-ID-SCHEMA-001", kAll,
    Flag<DocumentSummary>{lacks_pdfaid_schema, "XMP does not contain the PDF/A Identification schema"}, kMetadata};

// Each metadata row becomes its own stage, so a stop point follows each one, and every failure is
// blamed on the metadata stream's id.
template <const RuleRow<DocumentSummary>& Row>
void stage_metadata_row(PdfaRun& run) {
    report_rows<Row>(run.document, run.profile, run.failures, run.document.metadata_id);
}

bool has_undefined_property(const XmpMetadata& xmp) {
    // True when either predefined or extension properties are undefined.
    return !xmp.undefined_predefined_properties.empty() || !xmp.undefined_extension_properties.empty();
}

using Defect = metadata::ExtensionSchemaDefect;
using metadata::PdfaidPrefix;
// Member pointers that tell with_code which recorded code list to search.
constexpr auto kExtensionCodes = &XmpMetadata::extension_schema_codes;
constexpr auto kPrefixCodes = &XmpMetadata::pdfaid_prefix_codes;

// Every row blames the metadata stream.
constexpr RuleRow<XmpMetadata> kXmpRows[] = {
    {"PDFA1B-XMP-PACKET-BYTES-001", kPdfA1To3,
     when<&XmpMetadata::packet_has_bytes_attribute>("the XMP packet header contains the forbidden bytes attribute"),
     kMetadata},
    {"PDFA1B-XMP-PACKET-ENCODING-001", kPdfA1To3,
     when<&XmpMetadata::packet_has_encoding_attribute>(
         "the XMP packet header contains the forbidden encoding attribute"),
     kMetadata},
    {"PDFA1B-XMP-ENCODING-001", kPdfA2Or3,
     unless<&XmpMetadata::is_utf8_encoded>("the XMP package must be encoded as UTF-8"), kMetadata},
    {"PDFA1B-XMP-PREDEFINED-PROPERTY-001", kPdfA1To3,
     joined_keys<&XmpMetadata::undefined_predefined_properties>("XMP uses undefined predefined-schema properties: "),
     kMetadata},
    {"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", kPdfA1To3,
     joined_keys<&XmpMetadata::predefined_value_type_mismatches>(
         "XMP predefined-schema properties use incompatible value shapes: "),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", kPdfA1To3,
     joined_keys<&XmpMetadata::undefined_extension_properties>(
         "XMP extension properties are absent from the current extension schemas: "),
     kMetadata},
    // PDF/A-2/3 report an undefined property twice: with its key above, and here without.
    {"PDFA1B-XMP-PROPERTY-DEFINITION-001", kPdfA2Or3,
     Flag<XmpMetadata>{has_undefined_property,
                       "XMP contains a property not defined by a predefined or declared extension schema"},
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", kPdfA1To3,
     joined_keys<&XmpMetadata::extension_value_type_mismatches>(
         "XMP extension properties use incompatible declared value shapes: "),
     kMetadata},
    // Extension-schema defects, in code order.
    {"PDFA1B-XMP-EXTENSION-FIELDS-001", kAll,
     with_code<Defect::UndefinedField, kExtensionCodes>("an XMP extension-schema object contains a field not defined by PDF/A-1"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001", kAll,
     with_code<Defect::Container, kExtensionCodes>("pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", kAll,
     with_code<Defect::SchemaName, kExtensionCodes>("an extension schema definition has an invalid pdfaSchema:schema field"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", kAll,
     with_code<Defect::SchemaNamespace, kExtensionCodes>("an extension schema definition has an invalid pdfaSchema:namespaceURI field"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", kAll,
     with_code<Defect::SchemaPrefix, kExtensionCodes>("an extension schema definition has an invalid pdfaSchema:prefix field"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", kAll,
     with_code<Defect::SchemaProperties, kExtensionCodes>("an extension schema definition has an invalid property sequence"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", kAll,
     with_code<Defect::SchemaValueTypes, kExtensionCodes>("an extension schema definition has an invalid value-type sequence"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", kAll,
     with_code<Defect::PropertyName, kExtensionCodes>("an extension-schema property has an invalid pdfaProperty:name field"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", kAll,
     with_code<Defect::PropertyValueType, kExtensionCodes>("an extension-schema property has an invalid or undefined value type"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", kAll,
     with_code<Defect::PropertyCategory, kExtensionCodes>("an extension-schema property has an invalid category"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", kAll,
     with_code<Defect::PropertyDescription, kExtensionCodes>("an extension-schema property has an invalid description"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", kAll,
     with_code<Defect::ValueTypeName, kExtensionCodes>("an extension-schema value type has an invalid pdfaType:type field"),
     kMetadata},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", kAll,
     with_code<Defect::ValueTypeNamespace, kExtensionCodes>("an extension-schema value type has an invalid namespace URI"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", kAll,
     with_code<Defect::ValueTypePrefix, kExtensionCodes>("an extension-schema value type has an invalid prefix field"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", kAll,
     with_code<Defect::ValueTypeDescription, kExtensionCodes>("an extension-schema value type has an invalid description"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", kAll,
     with_code<Defect::ValueTypeFields, kExtensionCodes>("an extension-schema value type has an invalid field sequence"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", kAll,
     with_code<Defect::FieldName, kExtensionCodes>("an extension-schema field has an invalid name"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", kAll,
     with_code<Defect::FieldValueType, kExtensionCodes>("an extension-schema field has an invalid or undefined value type"), kMetadata},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", kAll,
     with_code<Defect::FieldDescription, kExtensionCodes>("an extension-schema field has an invalid description"), kMetadata},
    // Identification properties under another prefix; corr counts for PDF/A-2/3 only.
    {"PDFA1B-ID-PART-PREFIX-001", kPdfA1To3,
     with_code<PdfaidPrefix::Part, kPrefixCodes>("the PDF/A identification part property uses a lexical prefix other than pdfaid"),
     kMetadata},
    {"PDFA1B-ID-CONFORMANCE-PREFIX-001", kPdfA1To3,
     with_code<PdfaidPrefix::Conformance, kPrefixCodes>(
         "the PDF/A identification conformance property uses a lexical prefix other than pdfaid"),
     kMetadata},
    {"PDFA1B-ID-AMD-PREFIX-001", kPdfA1To3,
     with_code<PdfaidPrefix::Amd, kPrefixCodes>("the PDF/A identification amd property uses a lexical prefix other than pdfaid"),
     kMetadata},
    {"PDFA1B-ID-CORR-PREFIX-001", kPdfA2Or3,
     with_code<PdfaidPrefix::Corr, kPrefixCodes>("the PDF/A identification corr property uses a lexical prefix other than pdfaid"),
     kMetadata},
};

void stage_xmp_rules(PdfaRun& run) {
    // Without parsed XMP none of these rows run, under any profile.
    if (!run.document.xmp) return;
    report_rows<kXmpRows>(*run.document.xmp, run.profile, run.failures, run.document.metadata_id);
}

void report_declared_part(const XmpMetadata& xmp, std::string_view, const RowOutput& output) {
    // The expected text names the profile's part; under PDF/A-2b it reads "one value 2", and a
    // value passes when xmp_integer_value returns 2.
    const int part = pdfa_part(*output.profile);
    if (auto f = require_single_declared_value(
            xmp.pdfaid_part_values, "PDF/A part", "one value " + std::to_string(part), output.rule_id,
            output.subject, [part](std::string_view v) { return metadata::xmp_integer_value(v) == part; })) {
        output.out.push_back(std::move(*f));
    }
}

void report_declared_conformance(const XmpMetadata& xmp, std::string_view, const RowOutput& output) {
    const ValidationProfile profile = *output.profile;
    // The expected text is for the message only; acceptance comes from conformance_accepted, which
    // also lets an "A" pass under PDF/A-1b.
    const std::string_view expected = is_level_a(profile) ? "one A" : is_level_u(profile) ? "one U" : "one B";
    if (auto f = require_single_declared_value(
            xmp.pdfaid_conformance_values, "PDF/A conformance", expected, output.rule_id, output.subject,
            [profile](std::string_view v) { return conformance_accepted(profile, v); })) {
        output.out.push_back(std::move(*f));
    }
}

// Level A profiles report under PDFA1A-ID-CONFORMANCE-001 and every other profile under the B
// identifier. The same builder serves both, because conformance_accepted takes the letter from the
// profile.
constexpr RuleRow<XmpMetadata> kIdentificationRows[] = {
    {"PDFA1B-ID-PART-001", kAll, Built<XmpMetadata>{report_declared_part}, kMetadata},
    {"PDFA1A-ID-CONFORMANCE-001", rules::profiles::kLevelA, Built<XmpMetadata>{report_declared_conformance}, kMetadata},
    {"PDFA1B-ID-CONFORMANCE-001", all_profiles_except(rules::profiles::kLevelA),
     Built<XmpMetadata>{report_declared_conformance}, kMetadata},
};

void stage_identification(PdfaRun& run) {
    // Skipped when XMP or its identification schema is missing, which the schema row reports in an
    // earlier stage.
    if (!run.document.xmp || !run.document.xmp->has_pdfaid_schema) return;
    report_rows<kIdentificationRows>(*run.document.xmp, run.profile, run.failures, run.document.metadata_id);
}

// ----------------------------------------------------- document content

void stage_info_consistency(PdfaRun& run) {
    // The Info rows carry the PDF/A-1 profile set, so report_rows runs none of them under other
    // profiles.
    rules::info_rules::validate_info_consistency(run.profile, run.document, run.failures);
}

using content::ContentExecutionSummary;
using features::document_features::DocumentFeatureSummary;
using fonts::FontSummary;
using content::colour::ColourSummary;
using rules::profiles::kPdfA1Rules;

// Profile sets for the language and Unicode rows below, which split level A and U profiles by
// PDF/A part.
constexpr ProfileSet kPdfA1a = ProfileSet::of({ValidationProfile::PdfA1a});
constexpr ProfileSet kPdfA2aOr3a = ProfileSet::of({ValidationProfile::PdfA2a, ValidationProfile::PdfA3a});
// The level A and level U profiles of PDF/A-2 and PDF/A-3.
constexpr ProfileSet kUnicodeA2Or3 = kPdfA2aOr3a | rules::profiles::kLevelU;

// Member pointers that let findings reach a list inside one of the inspection summaries.
constexpr auto kFeatures = &InspectionSummary::document_features;
constexpr auto kContent = &InspectionSummary::content;
constexpr auto kFonts = &InspectionSummary::fonts;

// The structure tree's and catalog's findings, then those of marked content:
// up to two failures under one identifier.
constexpr RuleRow<InspectionSummary> kLanguageRows[] = {
    {"PDFA1A-LANG-001", kPdfA1a, findings<kFeatures, &DocumentFeatureSummary::lang_pdfa1>()},
    {"PDFA1A-LANG-001", kPdfA2aOr3a, findings<kFeatures, &DocumentFeatureSummary::lang_pdfa2>()},
    {"PDFA1A-LANG-001", kPdfA1a, findings<kContent, &ContentExecutionSummary::marked_content_lang_pdfa1>()},
    {"PDFA1A-LANG-001", kPdfA2aOr3a, findings<kContent, &ContentExecutionSummary::marked_content_lang_pdfa2>()},
};

// The tagged-document, structure-tree and language rows run together as one stage with one stop
// point after it.
void stage_tagged_structure(PdfaRun& run) {
    validate_tagged_structure(run.profile, run.inspections, run.failures);
}

// Output intents come before the colour stages, but the colour space those stages read was already
// fixed when the run was built.
void stage_output_intents(PdfaRun& run) {
    rules::output_intent_rules::validate_output_intents(run.profile, run.document, run.failures);
}

constexpr std::string_view kDirectProfile = "direct profile";
constexpr std::string_view kDirectDeviceN = "direct DeviceN space";

// Several rule ids have one row per profile group, each reading a different ColourSummary list. A
// document therefore reports under a shared id only from the list that matches its profile set.
constexpr RuleRow<ColourSummary> kColourRows[] = {
    {"PDFA1B-ICCBASED-001", kPdfA1Rules, findings<&ColourSummary::icc_pdfa1>(kDirectProfile)},
    {"PDFA1B-ICCBASED-001", kPdfA2Or3, findings<&ColourSummary::icc_pdfa2>(kDirectProfile)},
    {"PDFA1B-ICCBASED-COMPONENTS-001", kAll, findings<&ColourSummary::icc_components>(kDirectProfile)},
    {"PDFA1B-DEVICEN-COMPONENTS-001", kPdfA1Rules, findings<&ColourSummary::devicen_over_8>(kDirectDeviceN)},
    {"PDFA1B-DEVICEN-COMPONENTS-001", kPdfA2Or3, findings<&ColourSummary::devicen_over_32>(kDirectDeviceN)},
    {"PDFA1B-DEVICEN-COLORANTS-001", kPdfA2Or3, findings<&ColourSummary::devicen_colourants>(kDirectDeviceN)},
    {"PDFA1B-SEPARATION-CONSISTENCY-001", kPdfA2Or3, findings<&ColourSummary::separation_consistency>()},
};

// Colour rows take the colour summary alone; none reads the output colour space.
void stage_colour_spaces(PdfaRun& run) { report_rows<kColourRows>(run.inspections.colour, run.profile, run.failures); }

void stage_device_colour(PdfaRun& run) {
    // Takes the output colour space chosen from the output intents before any stage ran.
    rules::output_intent_rules::validate_device_color_spaces(run.output_color_space, run.inspections.colour, run.failures);
}

void stage_xobjects(PdfaRun& run) {
    rules::feature_rules::validate_xobjects(run.profile, run.inspections.xobjects, run.failures);
}

void stage_graphics(PdfaRun& run) {
    // Graphics rules read the content summary and the output colour space as well as their own
    // inspection.
    rules::feature_rules::validate_graphics(run.profile, run.inspections.graphics, run.inspections.content,
                                     run.output_color_space, run.failures);
}

void stage_annotations(PdfaRun& run) {
    rules::feature_rules::validate_annotations(run.output_color_space, run.profile, run.inspections.annotations,
                                        run.failures);
}

// Action rules read only the action inspection.
void stage_actions(PdfaRun& run) { rules::feature_rules::validate_actions(run.profile, run.inspections.actions, run.failures); }

// Form rules take no profile, so their result is the same under every profile.
void stage_forms(PdfaRun& run) { rules::feature_rules::validate_forms(run.inspections.forms, run.failures); }

void stage_document_features(PdfaRun& run) {
    // Document-feature rules also read the F and UF findings that the action inspection collected
    // for file specifications.
    rules::feature_rules::validate_document_features(run.profile, run.inspections.document_features,
                                              run.inspections.actions.action_file_spec_f_and_uf, run.failures);
}

// Font and colourant names first, then structure type names, as one list.
constexpr RuleRow<InspectionSummary> kUnicodeNameRow = {
    "PDFA1B-UNICODE-NAME-001", kPdfA2Or3,
    then(findings<&InspectionSummary::unicode_names>(),
         findings<kFeatures, &DocumentFeatureSummary::structure_type_names_not_utf8>())};

// PDF/A-2/3 drop the mapping findings of Type 3 fonts that the font
// inspection marked exempt.
void report_unexempt_mappings(const InspectionSummary& in, std::string_view, const RowOutput& output) {
    // finding_difference removes from the mapping findings those also listed as exempt. Unlike the
    // PDF/A-1a row, which reads unicode_mapping directly, this row drops the exempt findings.
    report_findings(rules::report::finding_difference(in.fonts.unicode_mapping, in.fonts.unicode_mapping_type3_exempt), {},
                    output);
}

// Only the first row serves PDF/A-1a; all the others run for PDF/A-2/3 profile sets.
constexpr RuleRow<InspectionSummary> kUnicodeRows[] = {
    {"PDFA1A-UNICODE-MAPPING-001", kPdfA1a, findings<kFonts, &FontSummary::unicode_mapping>()},
    {"PDFA1A-UNICODE-MAPPING-001", kUnicodeA2Or3, Built<InspectionSummary>{report_unexempt_mappings}},
    {"PDFA1B-UNICODE-VALUE-001", kUnicodeA2Or3, findings<kFonts, &FontSummary::unicode_value>()},
    {"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", kPdfA2aOr3a,
     findings<kFonts, &FontSummary::unicode_pua_actual_text>()},
    {"PDFA1B-NOTDEF-GLYPH-001", kPdfA2Or3, findings<kFonts, &FontSummary::notdef_glyph>()},
};

// Runs after the stages with stop points, none inside it: with the stop flag
// set and nothing found before, the closing rules all run.
void stage_closing(PdfaRun& run) {
    // With no stop points in this stage, everything below runs once it starts, and each call
    // appends its failures after those already in the list.
    const InspectionSummary& in = run.inspections;
    // Font and colourant names first, then structure type names, joined under one failure
    // identifier.
    report_rows<kUnicodeNameRow>(in, run.profile, run.failures);
    rules::feature_rules::validate_pdf_specifications(run.profile, in.document_features.embedded_file_spec_ef_entries,
                                               in.actions.action_file_spec_ef_entries, run.failures);
    rules::syntax_rules::validate_object_limits(run.profile, in.object_limits, in.content, run.failures);
    rules::syntax_rules::validate_stream_syntax(run.profile, in.stream_syntax, in.content, run.failures);
    // Font dictionary checks come before the Unicode rows and the embedding failure, which closes
    // the list.
    rules::font_rules::validate_font_dictionaries(run.profile, in.fonts, in.content, run.failures);
    report_rows<kUnicodeRows>(in, run.profile, run.failures);
    // validate_font_embedding takes no profile and yields at most one failure for all unembedded
    // fonts.
    rules::font_rules::validate_font_embedding(in.fonts.unembedded_fonts, run.failures);
}

using Stage = void (*)(PdfaRun&);

// A stop point follows each of these stages. The stages group rows of several
// tables behind gates of their own, so their order is stated here alone; the
// driver tests tie it to the first rule each stage reports.
constexpr Stage kPdfaStages[] = {
    stage_encryption,
    stage_header,
    stage_trailer_id,
    stage_linearized_trailer_id,
    stage_catalog,
    stage_metadata_row<kMetadataStructureRow>,
    stage_metadata_row<kMetadataFilterRow>,
    stage_metadata_row<kXmpParseRow>,
    stage_xmp_rules,
    stage_metadata_row<kIdSchemaRow>,
    stage_identification,
    stage_info_consistency,
    stage_tagged_structure,
    stage_output_intents,
    stage_colour_spaces,
    stage_device_colour,
    stage_xobjects,
    stage_graphics,
    stage_annotations,
    stage_actions,
    stage_forms,
    stage_document_features,
};

// An encrypted document that the object reader could not open has only its
// stub summary: the encryption failure and nothing else.
constexpr size_t kStubCheckCount = 2;

}  // namespace

// document is taken by value so the report can take it over by move when the run finishes.
ValidationReport validate_pdfa(DocumentSummary document, const InspectionSummary& inspections, ValidationProfile profile,
                               bool stop_at_first_failure) {
    std::vector<ValidationFailure> failures;
    // The output colour space is computed once here, before any stage runs, and is shared by the
    // stages that read it.
    PdfaRun run{document, inspections, profile, failures,
                rules::output_intent_rules::pdfa_output_color_space(document.output_intents.intents)};
    // A stub is an encrypted document whose inspection was skipped; it gets only the encryption
    // stage.
    const bool stub = document.encrypted && document.inspection_skipped;
    // The normal finish reports the profile's full implemented check count.
    auto finish = [&] {
        return rules::report::finish_report(std::move(document), profile, std::move(failures), implemented_check_count(profile));
    };
    for (size_t i = 0; i < std::size(kPdfaStages); ++i) {
        kPdfaStages[i](run);
        // A stub returns right after stage index 0, encryption, and reports kStubCheckCount checks
        // instead of the profile's count. This return comes before the stop test, so a stub ends
        // here whether or not stop_at_first_failure is set.
        if (i == 0 && stub) return rules::report::finish_report(std::move(document), profile, std::move(failures), kStubCheckCount);
        // Once any failure exists, including one from an earlier stage, the run ends, so later
        // stages and the closing rules are skipped.
        if (stop_at_first_failure && !failures.empty()) return finish();
    }
    // The closing rules run only when every staged pass finished without an early stop.
    stage_closing(run);
    return finish();
}

void validate_tagged_structure(ValidationProfile profile, const InspectionSummary& inspections,
                               std::vector<ValidationFailure>& out) {
    // Tagged-document failures come first, then structure-tree failures, then the language rows.
    rules::feature_rules::validate_tagged_document(profile, inspections.document_features, out);
    rules::feature_rules::validate_structure_tree(profile, inspections.document_features, out);
    rules::rule_row::report_rows<kLanguageRows>(inspections, profile, out);
}

}  // namespace tessora::rules::pdfa_driver
