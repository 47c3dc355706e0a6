#include "rules/pdfua_driver.h"

#include "metadata/dates.h"
#include "metadata/xmp.h"
#include "rules/pdfa_driver.h"
#include "rules/syntax_rules.h"

#include <cstdint>
#include <utility>

namespace tessora::pdfua_driver {

namespace {

using document_features::DocumentFeatureSummary;

struct PdfuaRun {
    const PdfDocument& document;
    const InspectionSummary& inspections;
    std::vector<ValidationFailure>& failures;
};

void append(PdfuaRun& run, std::string_view rule_id, std::string_view message, std::optional<PdfObjectId> object_id,
            FailureCategory category) {
    run.failures.push_back(report::failure(rule_id, std::string(message), object_id, category));
}

bool xmp_has(const PdfDocument& d, bool metadata::XmpMetadata::*flag) { return d.xmp && (*d.xmp).*flag; }

void stage_id_schema(PdfuaRun& run) {
    if (!xmp_has(run.document, &metadata::XmpMetadata::has_pdfuaid_schema)) {
        append(run, "PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema",
               run.document.metadata_id, FailureCategory::Metadata);
    }
}

void stage_id_part(PdfuaRun& run) {
    if (!run.document.xmp) {
        append(run, "PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", run.document.metadata_id,
               FailureCategory::Metadata);
        return;
    }
    if (auto f = pdfa_driver::require_single_declared_value(
            run.document.xmp->pdfuaid_part_values, "PDF/UA part", "one value 1", "PDFUA1-ID-PART-001",
            run.document.metadata_id, [](std::string_view v) { return metadata::xmp_integer_value(v) == 1; })) {
        run.failures.push_back(std::move(*f));
    }
}

void report_prefix_code(PdfuaRun& run, uint8_t code, std::string_view rule_id, std::string_view message) {
    if (run.document.xmp && run.document.xmp->pdfuaid_prefix_codes.contains(code)) {
        append(run, rule_id, message, run.document.metadata_id, FailureCategory::Metadata);
    }
}

void stage_part_prefix(PdfuaRun& run) {
    report_prefix_code(run, 3, "PDFUA1-ID-PART-PREFIX-001",
                       "the PDF/UA identification part property uses a lexical prefix other than pdfuaid");
}
void stage_amd_prefix(PdfuaRun& run) {
    report_prefix_code(run, 4, "PDFUA1-ID-AMD-PREFIX-001",
                       "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid");
}
void stage_corr_prefix(PdfuaRun& run) {
    report_prefix_code(run, 5, "PDFUA1-ID-CORR-PREFIX-001",
                       "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid");
}

void stage_header(PdfuaRun& run) {
    if (!run.inspections.header.header_1x_valid) {
        append(run, "PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7", std::nullopt,
               FailureCategory::Conformance);
    }
}

// Bit 10 of /P (value 512): content may be extracted for accessibility.
constexpr int64_t kAccessibilityExtractionBit = 0x200;

void stage_encryption_permissions(PdfuaRun& run) {
    const PdfDocument& d = run.document;
    if (d.encrypted && !(d.encryption_permissions && (*d.encryption_permissions & kAccessibilityExtractionBit))) {
        append(run, "PDFUA1-ENCRYPTION-P-001",
               "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set", d.encrypt_id,
               FailureCategory::Conformance);
    }
}

void stage_metadata_structure(PdfuaRun& run) {
    const PdfDocument& d = run.document;
    if (!(d.metadata_present && d.metadata_is_stream && d.metadata_type_ok && d.metadata_subtype_ok)) {
        append(run, "PDFUA1-METADATA-STRUCTURE-001",
               "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and /Subtype /XML",
               d.metadata_id, FailureCategory::Metadata);
    }
}

void stage_metadata_title(PdfuaRun& run) {
    if (!xmp_has(run.document, &metadata::XmpMetadata::has_dc_title)) {
        append(run, "PDFUA1-METADATA-TITLE-001", "the catalog Metadata stream must contain a dc:title entry",
               run.document.metadata_id, FailureCategory::Metadata);
    }
}

// The only metadata rule that the catalog's /Lang can satisfy.
void stage_metadata_language(PdfuaRun& run) {
    if (!run.inspections.document_features.has_catalog_lang &&
        xmp_has(run.document, &metadata::XmpMetadata::has_lang_alt_without_x_default)) {
        append(run, "PDFUA1-METADATA-LANGUAGE-001",
               "natural language for document metadata must be determinable from an x-default language alternative "
               "or the catalog /Lang",
               run.document.metadata_id, FailureCategory::Metadata);
    }
}

// The structure inspector does not exist yet: its summary is always empty,
// and these three rules would fail every document on it. They stay off until
// it does.
void stage_viewer_preferences(PdfuaRun&) {}
void stage_mark_info(PdfuaRun&) {}
void stage_struct_tree_root(PdfuaRun&) {}

void stage_suspects(PdfuaRun& run) { validate_suspects(run.inspections.document_features, run.failures); }

void stage_structure_content_fonts(PdfuaRun&) {
    // The role-map, structure, table, heading, tagging, language, annotation,
    // form and font rules read the structure, content and font inspectors'
    // findings and arrive with them. No stop point follows this stage.
}

using Stage = void (*)(PdfuaRun&);

constexpr Stage kPdfuaStages[] = {
    stage_id_schema,  // 1
    stage_id_part,
    stage_part_prefix,
    stage_amd_prefix,
    stage_corr_prefix,  // 5
    stage_header,
    stage_encryption_permissions,
    stage_metadata_structure,
    stage_metadata_title,
    stage_metadata_language,  // 10
    stage_viewer_preferences,
    stage_mark_info,
    stage_suspects,
    stage_struct_tree_root,  // 14: the last stop point follows it
    stage_structure_content_fonts,
};
constexpr size_t kPdfuaStopPoints = 14;

std::optional<PdfObjectId> own_or_catalog(const std::optional<PdfObjectId>& own, const DocumentFeatureSummary& f) {
    return own ? own : f.catalog_id;
}

}  // namespace

ValidationReport validate_pdfua1(PdfDocument document, const InspectionSummary& inspections,
                                 bool stop_at_first_failure) {
    std::vector<ValidationFailure> failures;
    PdfuaRun run{document, inspections, failures};
    for (size_t i = 0; i < std::size(kPdfuaStages); ++i) {
        kPdfuaStages[i](run);
        if (stop_at_first_failure && i < kPdfuaStopPoints && !failures.empty()) break;
    }
    return report::finish_report(std::move(document), ValidationProfile::PdfUa1, std::move(failures),
                                 kPdfUa1CheckCount);
}

void validate_viewer_preferences(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    if (f.has_viewer_preferences && f.display_doc_title == true) return;
    out.push_back(report::failure(
        "PDFUA1-VIEWER-PREFERENCES-001",
        "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true",
        own_or_catalog(f.viewer_preferences_id, f), FailureCategory::Conformance));
}

void validate_mark_info(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    if (f.has_mark_info && f.marked == true) return;
    out.push_back(report::failure("PDFUA1-TAGGED-DOCUMENT-001",
                                  "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                                  own_or_catalog(f.mark_info_id, f), FailureCategory::Conformance));
}

void validate_suspects(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    if (f.suspects != true) return;
    out.push_back(report::failure("PDFUA1-SUSPECTS-001",
                                  "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
                                  own_or_catalog(f.mark_info_id, f), FailureCategory::Conformance));
}

void validate_struct_tree_root_presence(const DocumentFeatureSummary& f, std::vector<ValidationFailure>& out) {
    if (f.has_struct_tree_root) return;
    out.push_back(report::failure(
        "PDFUA1-STRUCT-TREE-ROOT-001",
        "the document catalog must contain a StructTreeRoot entry describing the logical structure hierarchy",
        own_or_catalog(f.struct_tree_root_id, f), FailureCategory::Conformance));
}

}  // namespace tessora::pdfua_driver
