// The document summary with its XMP packet parsed: the loading of the model
// layer followed by the XMP parse, which the model layer does not know.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/limits.h"
#include "core/model.h"

#include <memory>
#include <string>

namespace tessora {

// PdfDocument::prepare_for_validation, then the catalog's XMP packet parsed
// into `xmp` (or its parse error into `xmp_error`).
Result<ValidationPreparation, PdfError> prepare_document(std::shared_ptr<const std::string> bytes,
                                                         const SafetyLimits& limits,
                                                         DecodedTotals* shared_totals = nullptr);

}  // namespace tessora
