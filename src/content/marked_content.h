// Marked-content checks that callers outside the operator handlers share.
#pragma once

#include "content/interpreter.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessora::content {

// Painted content of `kind` outside every /Artifact and tagged sequence,
// reported at `location` with `object`.
void record_untagged_content_at(ContentExecutor& executor, const ExecutionState& state,
                                std::optional<PdfObjectId> object, const std::string& location, std::string_view kind);

}  // namespace tessora::content
