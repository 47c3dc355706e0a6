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

namespace tessora::unicode_names {

// A switch byte of 1 returns the empty list; every other value runs.
Result<std::vector<RuleFailure>, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::unicode_names
