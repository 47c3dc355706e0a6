// Document summaries and inspection summaries as a conforming document
// would produce them, for the driver tests to spoil one fact at a time.
#pragma once

#include "core/model.h"
#include "inspection/pipeline.h"
#include "metadata/xmp.h"
#include "rules/report.h"

#include <memory>
#include <string>
#include <vector>

namespace tessora::driver_fixtures {

using inspection::DocumentSummary;
using inspection::InspectionSummary;

// XMP for a PDF/A declaration: exactly one part value and one conformance value, the schema marked
// present, and the dc:title and UTF-8 flags set.
inline std::shared_ptr<metadata::XmpMetadata> pdfa_xmp(std::string part, std::string conformance) {
    auto xmp = std::make_shared<metadata::XmpMetadata>();
    xmp->has_pdfaid_schema = true;
    xmp->pdfaid_part_values = {std::move(part)};
    xmp->pdfaid_conformance_values = {std::move(conformance)};
    xmp->has_dc_title = true;
    xmp->is_utf8_encoded = true;
    return xmp;
}

// The PDF/UA counterpart: only the pdfuaid schema, with the single part value "1".
inline std::shared_ptr<metadata::XmpMetadata> pdfua_xmp() {
    auto xmp = std::make_shared<metadata::XmpMetadata>();
    xmp->has_pdfuaid_schema = true;
    xmp->pdfuaid_part_values = {"1"};
    xmp->has_dc_title = true;
    xmp->is_utf8_encoded = true;
    return xmp;
}

// A summary with version 1.7, a trailer ID of two equal strings, the catalog at object 1 and its
// metadata at object 2, with every metadata structure flag true.
inline DocumentSummary document_with(std::shared_ptr<const metadata::XmpMetadata> xmp) {
    DocumentSummary d;
    d.version = "1.7";
    d.trailer_id = std::vector<std::string>{"0123", "0123"};
    d.xmp = std::move(xmp);
    d.catalog_id = PdfObjectId{1, 0};
    d.metadata_id = PdfObjectId{2, 0};
    d.has_catalog = true;
    d.metadata_present = d.metadata_is_stream = d.metadata_type_ok = d.metadata_subtype_ok = true;
    return d;
}

inline core::syntax::HeaderSummary good_header() {
    core::syntax::HeaderSummary h;
    // The same "0123" that document_with puts in the trailer ID, so the two summaries agree.
    h.last_trailer_id = "0123";
    h.header_valid = h.header_1x_valid = h.binary_comment = true;
    return h;
}

// A tagged catalog: marked, with a structure tree and a title shown.
inline features::document_features::DocumentFeatureSummary tagged_features() {
    features::document_features::DocumentFeatureSummary f;
    // The same catalog id that document_with gives the document summary.
    f.catalog_id = PdfObjectId{1, 0};
    f.has_mark_info = true;
    f.marked = true;
    f.has_viewer_preferences = true;
    f.display_doc_title = true;
    f.has_struct_tree_root = f.struct_tree_root_complete = true;
    return f;
}

inline InspectionSummary good_inspections() {
    InspectionSummary s;
    s.header = good_header();
    s.document_features = tagged_features();
    return s;
}

inline RuleFailure finding(std::optional<PdfObjectId> id, std::string message) { return {id, std::move(message)}; }

// ids and rule_ids give the same list: one reads a bare failure vector, the other a report.
inline std::vector<std::string> ids(const std::vector<ValidationFailure>& failures) {
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures) out.push_back(f.rule_id);
    return out;
}

inline std::vector<std::string> rule_ids(const ValidationReport& report) {
    std::vector<std::string> ids;
    for (const ValidationFailure& f : report.failures) ids.push_back(f.rule_id);
    return ids;
}

}  // namespace tessora::driver_fixtures
