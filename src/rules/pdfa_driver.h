// The PDF/A path of the rule driver (every profile but PDF/UA-1): file
// structure, metadata and identification, Info consistency, output intents
// and colour, then the closing rules, in 23 stages with a stop point after
// each of the first 22.
#pragma once

#include "core/model.h"
#include "core/profile.h"
#include "inspection/pipeline.h"
#include "rules/report.h"

namespace tessora::pdfa_driver {

// With `stop_at_first_failure` the run ends at the first stop point after a
// stage that left failures.
ValidationReport validate_pdfa(PdfDocument document, const InspectionSummary& inspections, ValidationProfile profile,
                               bool stop_at_first_failure);

}  // namespace tessora::pdfa_driver
