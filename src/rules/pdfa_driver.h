// The rule driver: the one place where inspector findings become reported
// failures. It takes one loaded and inspected document and a profile, runs
// the profile's stages in their fixed order and finishes the report. PDF/UA-1
// takes its own path; every other profile takes the PDF/A path.
#pragma once

#include "core/ids.h"
#include "core/model.h"
#include "inspection/pipeline.h"
#include "core/profile.h"
#include "rules/report.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::pdfa_driver {

// Never fails: every outcome is a report. With `stop_at_first_failure` the
// run ends at the first stop point after a stage that left failures.
ValidationReport validate_document(PdfDocument document, InspectionSummary inspections, ValidationProfile profile,
                                   bool stop_at_first_failure);

// Nothing when `values` holds exactly one entry that `accepts`; otherwise a
// Metadata failure "XMP declares {label} values [..], expected exactly {expected}".
std::optional<ValidationFailure> require_single_declared_value(std::span<const std::string> values,
                                                               std::string_view label, std::string_view expected,
                                                               std::string_view rule_id,
                                                               std::optional<PdfObjectId> object_id,
                                                               const std::function<bool(std::string_view)>& accepts);

// The identification values each PDF/A profile requires, shared with the
// compliance pre-check: the part number and the accepted conformance letters.
int pdfa_part(ValidationProfile profile);
bool conformance_accepted(ValidationProfile profile, std::string_view value);

}  // namespace tessora::pdfa_driver
