// The rules over the raw-byte scan and the stream checks: header line,
// binary comment and data after %%EOF; integer, real, string, name, array,
// dictionary and object-count limits; stream keywords, lengths, filters,
// cross-reference syntax, hexadecimal strings and signatures.
#pragma once

#include "content/summary.h"
#include "core/object_limits.h"
#include "core/profile.h"
#include "core/stream_syntax.h"
#include "core/syntax.h"
#include "rules/report.h"

#include <string_view>
#include <vector>

namespace tessora::rules::syntax_rules {

// Each appends zero or more Conformance failures to `out`, in a fixed order.
// Identifiers carry the PDF/A-1 prefix under every profile; a profile outside
// PDF/A-2/3 takes the PDF/A-1 rules.
void validate_header(ValidationProfile profile, const core::syntax::HeaderSummary& header,
                     std::vector<ValidationFailure>& out);

void validate_object_limits(ValidationProfile profile, const core::object_limits::ObjectLimitsSummary& object_limits,
                            const content::ContentExecutionSummary& content,
                            std::vector<ValidationFailure>& out);

void validate_stream_syntax(ValidationProfile profile, const core::stream_syntax::StreamSyntaxSummary& stream_syntax,
                            const content::ContentExecutionSummary& content,
                            std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::syntax_rules
