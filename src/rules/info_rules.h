// PDF/A-1 requires every document information entry to agree with its XMP
// counterpart: the eight Info entries the document summary keeps are compared
// with the values the XMP loader collected.
#pragma once

#include "core/model.h"
#include "core/profile.h"
#include "inspection/document_summary.h"
#include "core/ids.h"
#include "rules/report.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::rules::info_rules {

// Zero to eight Metadata failures, each with the Info dictionary's object
// id; PDF/A-1 only.
void validate_info_consistency(ValidationProfile profile, const inspection::DocumentSummary& document,
                               std::vector<ValidationFailure>& out);

// When `info` has `key`, it passes only when `xmp_values` holds exactly one
// value equivalent to the Info text; otherwise one failure
// "Info {key} {text} is not equivalent to {xmp_name} {values}".
void compare_field(const std::map<std::string, std::string>& info, std::string_view key,
                   std::span<const std::string> xmp_values, std::string_view rule_id, std::string_view xmp_name,
                   std::optional<PdfObjectId> object_id,
                   bool (*equivalent)(std::string_view info_text, std::string_view xmp_text),
                   std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::info_rules
