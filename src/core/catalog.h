// The document's catalog, found through the trailer's /Root.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/limits.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <optional>

namespace tessora::core::catalog {

struct Catalog {
    const pdf::Dictionary* dictionary = nullptr;  // borrowed from the document
    PdfObjectId id;                               // of the trailer's /Root reference
};

// The catalog: /Root must be an indirect reference resolving to a dictionary
// (not a stream) whose stored /Type is the name Catalog. A missing, direct or
// dangling /Root, or anything else it leads to, gives none; the only error is
// ReferenceDepthExceeded.
Result<std::optional<Catalog>, PdfError> resolve_catalog(const pdf::Document& doc, const SafetyLimits& limits);

}  // namespace tessora::core::catalog
