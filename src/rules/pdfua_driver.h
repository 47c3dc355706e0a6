// The PDF/UA-1 path of the rule driver: identification, header, encryption
// permissions, the metadata stream with its title and language, the catalog
// entries, the structure, content and font rules, and the finish with 104
// checks.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/model.h"
#include "inspection/document_summary.h"
#include "inspection/pipeline.h"
#include "features/document_features.h"
#include "rules/report.h"

#include <string_view>
#include <vector>

namespace tessora::rules::pdfua_driver {

// With `stop_at_first_failure` the run ends at the first stop point after a
// stage that left failures. A document that the reader could not decrypt
// gives EncryptedDocument and no report: its catalog entries stand in the
// clear but its XMP does not, so any failure reported would be a guess.
Result<ValidationReport, ValidationError> validate_pdfua1(inspection::DocumentSummary document,
                                                          const inspection::InspectionSummary& inspections,
                                                          bool stop_at_first_failure);

// The catalog rules: each appends at most one Conformance failure, blaming
// its own dictionary when it is an indirect object, else the catalog.
void validate_viewer_preferences(const features::document_features::DocumentFeatureSummary& features,
                                 std::vector<ValidationFailure>& out);
void validate_mark_info(const features::document_features::DocumentFeatureSummary& features,
                        std::vector<ValidationFailure>& out);
void validate_suspects(const features::document_features::DocumentFeatureSummary& features,
                       std::vector<ValidationFailure>& out);
void validate_struct_tree_root_presence(const features::document_features::DocumentFeatureSummary& features,
                                        std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::pdfua_driver
