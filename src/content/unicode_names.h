// Font /BaseFont names and Separation and DeviceN colourant names reachable
// from the pages' resources that are not valid UTF-8.
#pragma once

#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "pdf/document.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessora::content::unicode_names {

// Each indirect object is walked once per document; a dangling reference is
// skipped, resources nested deeper than max_reference_depth end the walk.
Result<std::vector<RuleFailure>, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::content::unicode_names
