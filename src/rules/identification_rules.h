// What the PDF/A and PDF/UA drivers and the compliance pre-check share about
// the identification the XMP declares: the part number and conformance
// letters a PDF/A profile requires, and the failure for a declaration that
// is not exactly one accepted value.
#pragma once

#include "core/ids.h"
#include "core/profile.h"
#include "rules/report.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::rules::identification_rules {

// Nothing when `values` holds exactly one entry that `accepts`; otherwise a
// Metadata failure "XMP declares {label} values [..], expected exactly {expected}".
std::optional<ValidationFailure> require_single_declared_value(std::span<const std::string> values,
                                                               std::string_view label, std::string_view expected,
                                                               std::string_view rule_id,
                                                               std::optional<PdfObjectId> object_id,
                                                               const std::function<bool(std::string_view)>& accepts);

// The part number a PDF/A profile requires: 1, 2 or 3.
int pdfa_part(ValidationProfile profile);

// Whether `value` is a conformance letter the PDF/A profile accepts.
bool conformance_accepted(ValidationProfile profile, std::string_view value);

}  // namespace tessora::rules::identification_rules
