// ICC-based and device colour inspection of the colour spaces that content
// execution recorded.
#pragma once

#include "content/summary.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/document.h"

#include <optional>
#include <string>
#include <vector>

namespace tessora::content::colour {

// One list of rule failures for each ICC, DeviceN and Separation check, plus an optional location
// text for each device family; the defaulted equality compares every one of these members.
struct ColourSummary {
    std::vector<RuleFailure> icc_pdfa1;
    std::vector<RuleFailure> icc_pdfa2;
    std::vector<RuleFailure> icc_components;
    std::vector<RuleFailure> devicen_over_8;
    std::vector<RuleFailure> devicen_over_32;
    std::vector<RuleFailure> devicen_colourants;
    std::vector<RuleFailure> separation_consistency;
    std::optional<std::string> device_gray_location;  // or "content default DeviceGray"
    std::optional<std::string> device_rgb_location;
    std::optional<std::string> device_cmyk_location;

    friend bool operator==(const ColourSummary&, const ColourSummary&) = default;
};

// Reads the colour spaces recorded in the content execution summary; on a PdfError the caller gets
// the error and no summary.
Result<ColourSummary, PdfError> inspect(const InspectionContext& context,
                                          const content::ContentExecutionSummary& content);

}  // namespace tessora::content::colour
