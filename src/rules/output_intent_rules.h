// The rules on the catalog's output intents (their ICC profiles, one
// destination profile for all, no PDF/X profile reference), the choice of the
// document's PDF/A output colour space, and the device colour rules that
// compare DeviceRGB, DeviceCMYK and DeviceGray use against it.
#pragma once

#include "content/colour.h"
#include "core/model.h"
#include "core/output_intents.h"
#include "core/profile.h"
#include "rules/report.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::rules::output_intent_rules {

// Up to three Conformance failures: profile findings, differing destination
// profiles, and (PDF/A-2/3) a PDF/X /DestOutputProfileRef.
void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             std::vector<ValidationFailure>& out);

// The data colour space of the LAST intent whose subtype is GTS_PDFA1,
// GTS_PDFA2 or GTS_PDFA3 and whose profile is a stream; none without header.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> intents);

// Up to three failures without object id; the same under every PDF/A profile.
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const content::colour::ColourSummary& colour, std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::output_intent_rules
