/*
 * Runs the PDF/UA-1 rule pass over a document summary and its inspection results. A fixed array of
 * stage functions runs in order, and each appends failures to one shared vector reached through a
 * PdfuaRun. Most stages evaluate a single RuleRow through report_rows. The catalog stages go
 * through the public validate_* functions, so those rules can also be run on their own. With
 * stop_at_first_failure the loop can end after any stage in the array; the structure, content and
 * font stage runs last, and only when no stop happened, before finish_report builds the report.
 */
#include "rules/pdfua_driver.h"

#include "metadata/dates.h"
#include "metadata/identification.h"
#include "metadata/xmp.h"
#include "pdf/security.h"
#include "rules/identification_rules.h"
#include "rules/pdfua_structure_rules.h"
#include "rules/rule_row.h"
#include "rules/syntax_rules.h"

#include <cstdint>
#include <string>
#include <utility>

namespace tessora::rules::pdfua_driver {

using rules::profiles::implemented_check_count;

using inspection::DocumentSummary;
using inspection::InspectionSummary;

namespace {

using features::document_features::DocumentFeatureSummary;

// Holds only references, so it must not outlive the document, inspections and failure vector it
// was built from; validate_pdfua1 keeps all three alive for the whole run.
struct PdfuaRun {
    const DocumentSummary& document;
    const InspectionSummary& inspections;
    std::vector<ValidationFailure>& failures;
};

using namespace rules::rule_row;
using metadata::XmpMetadata;
using rules::profiles::kAll;

constexpr auto kMetadata = FailureCategory::Metadata;

// Gives false when no XMP was parsed, so the "lacks" predicates built on it report a missing
// packet as a missing schema or title, while flag-is-set predicates stay quiet.
bool xmp_has(const DocumentSummary& d, bool XmpMetadata::*flag) { return d.xmp && (*d.xmp).*flag; }

bool lacks_pdfuaid_schema(const DocumentSummary& d) { return !xmp_has(d, &XmpMetadata::has_pdfuaid_schema); }

// Without XMP the row's own message is reported once against the row's subject. Otherwise the
// helper checks pdfuaid:part, and the lambda accepts a value only when xmp_integer_value reads it
// as 1. Any failure the helper returns is moved into the row's output.
void report_declared_part(const DocumentSummary& d, std::string_view message, const RowOutput& output) {
    if (!d.xmp) {
        output.add(std::string(message), output.subject);
        return;
    }
    if (auto f = rules::identification_rules::require_single_declared_value(
            d.xmp->pdfuaid_part_values, "PDF/UA part", "one value 1", output.rule_id, output.subject,
            [](std::string_view v) { return metadata::xmp_integer_value(v) == 1; })) {
        output.out.push_back(std::move(*f));
    }
}

// True when the XMP parse recorded the finding code for this prefix kind, which is the case the
// prefix rows report; no XMP gives false.
template <metadata::PdfuaidPrefix Prefix>
bool has_prefix(const DocumentSummary& d) {
    return d.xmp && d.xmp->pdfuaid_prefix_codes.contains(metadata::finding_code(Prefix));
}

// Bit 10 of /P (value 512): content may be extracted for accessibility.
constexpr int64_t kAccessibilityExtractionBit = 0x200;

// Only encrypted documents can fail. An encrypted one fails when /P is absent or its bit 0x200 is
// clear: P = 516 passes because 516 & 512 = 512, while P = 4 fails.
bool accessibility_extraction_denied(const DocumentSummary& d) {
    return d.encrypted && !(d.encryption_permissions && (*d.encryption_permissions & kAccessibilityExtractionBit));
}

// Blame for the encryption row, so that failure names the /Encrypt object rather than the metadata
// stream the stage passes as its default.
std::optional<PdfObjectId> encryption_dictionary(const DocumentSummary& d) { return d.encrypt_id; }

// A missing Metadata entry fails here too, so one failure covers both absence and a wrong kind of
// object.
bool metadata_stream_malformed(const DocumentSummary& d) {
    return !(d.metadata_present && d.metadata_is_stream && d.metadata_type_ok && d.metadata_subtype_ok);
}

bool lacks_dc_title(const DocumentSummary& d) { return !xmp_has(d, &XmpMetadata::has_dc_title); }

// The only metadata rule that the catalog's /Lang can satisfy.
bool metadata_language_undetermined(const PdfuaRun& run) {
    // Reports only when the catalog has no /Lang and the XMP holds a language alternative without
    // x-default. It takes the whole run because it needs both the document and the inspected
    // catalog features. No XMP means no failure.
    return !run.inspections.document_features.has_catalog_lang &&
           xmp_has(run.document, &XmpMetadata::has_lang_alt_without_x_default);
}

// One row per stage, in stage order; each blames the metadata stream unless it names another object.
constexpr RuleRow<DocumentSummary> kIdSchemaRow = {
    "PDFUA1-ID-SCHEMA-001", kAll,
    Flag<DocumentSummary>{lacks_pdfuaid_schema, "XMP does not contain the PDF/UA Identification schema"}, kMetadata};
constexpr RuleRow<DocumentSummary> kIdPartRow = {
    "PDFUA1-ID-PART-001", kAll, Built<DocumentSummary>{report_declared_part, "XMP has no pdfuaid:part declaration"},
    kMetadata};
// The three prefix rows follow one pattern, each keyed to its own PdfuaidPrefix value.
constexpr RuleRow<DocumentSummary> kPartPrefixRow = {
    "PDFUA1-ID-PART-PREFIX-001", kAll,
    Flag<DocumentSummary>{has_prefix<metadata::PdfuaidPrefix::Part>,
                      "the PDF/UA identification part property uses a lexical prefix other than pdfuaid"},
    kMetadata};
constexpr RuleRow<DocumentSummary> kAmdPrefixRow = {
    "PDFUA1-ID-AMD-PREFIX-001", kAll,
    Flag<DocumentSummary>{has_prefix<metadata::PdfuaidPrefix::Amd>, "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid"},
    kMetadata};
constexpr RuleRow<DocumentSummary> kCorrPrefixRow = {
    "PDFUA1-ID-CORR-PREFIX-001", kAll,
    Flag<DocumentSummary>{has_prefix<metadata::PdfuaidPrefix::Corr>,
                      "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid"},
    kMetadata};
// Checked against the inspected header rather than the DocumentSummary; unless reports when
// header_1x_valid is false.
constexpr RuleRow<core::syntax::HeaderSummary> kHeaderRow = {
    "PDFUA1-HEADER-001", kAll,
    unless<&core::syntax::HeaderSummary::header_1x_valid>("the file header must match %PDF-1.n with n between 0 and 7")};
constexpr RuleRow<DocumentSummary> kEncryptionPermissionsRow = {
    "PDFUA1-ENCRYPTION-P-001", kAll,
    Flag<DocumentSummary>{accessibility_extraction_denied,
                      "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
                      encryption_dictionary}};
constexpr RuleRow<DocumentSummary> kMetadataStructureRow = {
    "PDFUA1-METADATA-STRUCTURE-001", kAll,
    Flag<DocumentSummary>{
        metadata_stream_malformed,
        "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and /Subtype /XML"},
    kMetadata};
constexpr RuleRow<DocumentSummary> kMetadataTitleRow = {
    "PDFUA1-METADATA-TITLE-001", kAll,
    Flag<DocumentSummary>{lacks_dc_title, "the catalog Metadata stream must contain a dc:title entry"}, kMetadata};
constexpr RuleRow<PdfuaRun> kMetadataLanguageRow = {
    "PDFUA1-METADATA-LANGUAGE-001", kAll,
    Flag<PdfuaRun>{metadata_language_undetermined,
                   "natural language for document metadata must be determinable from an x-default language "
                   "alternative or the catalog /Lang"},
    kMetadata};

// One stage per DocumentSummary row. It passes metadata_id as the default object to blame, so a
// row needs no blame of its own.
template <const RuleRow<DocumentSummary>& Row>
void stage_document_row(PdfuaRun& run) {
    report_rows<Row>(run.document, ValidationProfile::PdfUa1, run.failures, run.document.metadata_id);
}

// Passes no default object, so the header failure names no object.
void stage_header(PdfuaRun& run) {
    report_rows<kHeaderRow>(run.inspections.header, ValidationProfile::PdfUa1, run.failures);
}

void stage_metadata_language(PdfuaRun& run) {
    report_rows<kMetadataLanguageRow>(run, ValidationProfile::PdfUa1, run.failures, run.document.metadata_id);
}

void stage_viewer_preferences(PdfuaRun& run) {
    validate_viewer_preferences(run.inspections.document_features, run.failures);
}
// These stages call the public catalog functions. The array runs them in the order viewer
// preferences, MarkInfo, Suspects, then StructTreeRoot.
void stage_mark_info(PdfuaRun& run) { validate_mark_info(run.inspections.document_features, run.failures); }
void stage_struct_tree_root(PdfuaRun& run) {
    validate_struct_tree_root_presence(run.inspections.document_features, run.failures);
}

void stage_suspects(PdfuaRun& run) { validate_suspects(run.inspections.document_features, run.failures); }

// No stop point follows this stage.
void stage_structure_content_fonts(PdfuaRun& run) {
    rules::pdfua_structure_rules::validate_structure_content_fonts(run.inspections, run.failures);
}

using Stage = void (*)(PdfuaRun&);

// A stop point follows each of these stages; stage_structure_content_fonts
// runs after them without one.
constexpr Stage kPdfuaStages[] = {
    stage_document_row<kIdSchemaRow>,
    stage_document_row<kIdPartRow>,
    stage_document_row<kPartPrefixRow>,
    stage_document_row<kAmdPrefixRow>,
    stage_document_row<kCorrPrefixRow>,
    stage_header,
    stage_document_row<kEncryptionPermissionsRow>,
    stage_document_row<kMetadataStructureRow>,
    stage_document_row<kMetadataTitleRow>,
    stage_metadata_language,
    stage_viewer_preferences,
    stage_mark_info,
    stage_suspects,
    stage_struct_tree_root,
};

// Each catalog rule blames its own dictionary when it is an indirect object, else the catalog.
template <std::optional<PdfObjectId> DocumentFeatureSummary::*Own>
constexpr Blame<DocumentFeatureSummary> kOwnOrCatalog = &first_present<Own, &DocumentFeatureSummary::catalog_id>;

// Passes only when ViewerPreferences is present and DisplayDocTitle compares equal to true; an
// absent or false value fails.
bool display_doc_title_unset(const DocumentFeatureSummary& f) {
    return !(f.has_viewer_preferences && f.display_doc_title == true);
}
// Passes only when MarkInfo is present and Marked compares equal to true.
bool not_marked(const DocumentFeatureSummary& f) { return !(f.has_mark_info && f.marked == true); }
// Unlike Marked, an absent Suspects entry passes; only an explicit true fails.
bool suspects(const DocumentFeatureSummary& f) { return f.suspects == true; }

constexpr RuleRow<DocumentFeatureSummary> kViewerPreferencesRow = {
    "PDFUA1-VIEWER-PREFERENCES-001", kAll,
    Flag<DocumentFeatureSummary>{
        display_doc_title_unset,
        "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true",
        kOwnOrCatalog<&DocumentFeatureSummary::viewer_preferences_id>}};
constexpr RuleRow<DocumentFeatureSummary> kMarkInfoRow = {
    "PDFUA1-TAGGED-DOCUMENT-001", kAll,
    Flag<DocumentFeatureSummary>{not_marked,
                                 "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                                 kOwnOrCatalog<&DocumentFeatureSummary::mark_info_id>}};
constexpr RuleRow<DocumentFeatureSummary> kSuspectsRow = {
    "PDFUA1-SUSPECTS-001", kAll,
    Flag<DocumentFeatureSummary>{suspects,
                                 "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
                                 kOwnOrCatalog<&DocumentFeatureSummary::mark_info_id>}};
constexpr RuleRow<DocumentFeatureSummary> kStructTreeRootRow = {
    "PDFUA1-STRUCT-TREE-ROOT-001", kAll,
    Flag<DocumentFeatureSummary>{
        is_clear<&DocumentFeatureSummary::has_struct_tree_root>,
        "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy",
        kOwnOrCatalog<&DocumentFeatureSummary::struct_tree_root_id>}};

}  // namespace

// Returns an error instead of a report when inspection was skipped. The message carries the
// cannot-open text when one was recorded, and an empty string otherwise.
Result<ValidationReport, ValidationError> validate_pdfua1(DocumentSummary document,
                                                          const InspectionSummary& inspections,
                                                          bool stop_at_first_failure) {
    if (document.inspection_skipped) {
        return unexpected(ValidationError::encrypted_document(
            document.cannot_open ? std::string(pdf::security::cannot_open_text(*document.cannot_open)) : std::string()));
    }
    std::vector<ValidationFailure> failures;
    PdfuaRun run{document, inspections, failures};
    // Recomputed after every stage. Failures only grow, so the loop breaks right after the first
    // stage that added one. For example, a missing pdfuaid schema ends the run after the first
    // stage.
    bool stopped = false;
    for (const Stage stage : kPdfuaStages) {
        stage(run);
        stopped = stop_at_first_failure && !failures.empty();
        if (stopped) break;
    }
    // Without stop_at_first_failure, stopped stays false and this stage always runs.
    if (!stopped) stage_structure_content_fonts(run);
    // The document is moved into the report. The run still refers to it, so run must not be used
    // after this line.
    return rules::report::finish_report(std::move(document), ValidationProfile::PdfUa1, std::move(failures),
                                 implemented_check_count(ValidationProfile::PdfUa1));
}

// Each catalog function fixes the profile to PdfUa1 and reports through its own row, so a caller
// outside the driver gets the same failure the staged run would.
void validate_viewer_preferences(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    report_rows<kViewerPreferencesRow>(f, ValidationProfile::PdfUa1, out);
}

void validate_mark_info(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    report_rows<kMarkInfoRow>(f, ValidationProfile::PdfUa1, out);
}

void validate_suspects(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    report_rows<kSuspectsRow>(f, ValidationProfile::PdfUa1, out);
}

void validate_struct_tree_root_presence(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    report_rows<kStructTreeRootRow>(f, ValidationProfile::PdfUa1, out);
}

}  // namespace tessora::rules::pdfua_driver
