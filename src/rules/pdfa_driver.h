// The PDF/A path of the rule driver (every profile but PDF/UA-1): file
// structure, metadata and identification, Info consistency, output intents
// and colour, in stages with a stop point after each, then the closing rules
// without one.
#pragma once

#include "core/model.h"
#include "inspection/document_summary.h"
#include "core/profile.h"
#include "inspection/pipeline.h"
#include "rules/report.h"

#include <string_view>
#include <vector>

namespace tessora::rules::pdfa_driver {

// With `stop_at_first_failure` the run ends at the first stop point after a
// stage that left failures.
ValidationReport validate_pdfa(inspection::DocumentSummary document, const inspection::InspectionSummary& inspections,
                               ValidationProfile profile, bool stop_at_first_failure);

// The tagged-structure stage of the level A profiles: the tagged-document and structure-tree
// rules, then up to two "PDFA1A-LANG-001" failures, the structure tree's
// before marked content's. Nothing under other profiles.
void validate_tagged_structure(ValidationProfile profile, const inspection::InspectionSummary& inspections,
                               std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::pdfa_driver
