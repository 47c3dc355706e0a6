// Whether one file specification embeds a file.
#pragma once

#include "core/error.h"
#include "core/ids.h"
#include "base/result.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <optional>
#include <string_view>

namespace tessora::core::file_spec {

// A finding "<label> contains an EF entry" when the specification (a
// dictionary or a stream's dictionary, after resolving) holds /EF with a value
// that is not a direct null; it carries the specification's id when `value`
// is a reference. Anything else, a dangling reference included, gives none;
// the only error is ReferenceDepthExceeded.
Result<std::optional<RuleFailure>, PdfError> inspect(const Resolver& resolver, pdf::Object value,
                                                     std::string_view label);

}  // namespace tessora::core::file_spec
