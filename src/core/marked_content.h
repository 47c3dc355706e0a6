// Records that the structure inspector writes and content execution reads.
#pragma once

#include "core/ids.h"

#include <cstdint>
#include <set>
#include <utility>

namespace tessora {

// The (page, MCID) pairs of marked content whose structure element carries a
// language of its own or from an ancestor element.
using MarkedContentReferences = std::set<std::pair<PdfObjectId, int64_t>>;

}  // namespace tessora
