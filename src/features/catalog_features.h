// The document features read from the pages and from the catalog's signature
// and permission entries: /PresSteps, page boxes, DocMDP digests and /Perms
// keys. Each step adds its findings to the summary; an error ends the
// inspection.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "features/document_features.h"
#include "pdf/object.h"

namespace tessora::features::catalog_features {

// /PresSteps on a page and page boxes whose size is out of bounds.
Result<void, PdfError> inspect_page_features(const InspectionContext& context,
                                             document_features::DocumentFeatureSummary& summary);
// Digest keys of signature references under DocMDP, and /Perms keys other
// than /UR3 and /DocMDP.
Result<void, PdfError> inspect_signatures_and_permissions(const InspectionContext& context,
                                                          const pdf::Dictionary& catalog,
                                                          document_features::DocumentFeatureSummary& summary);

// A page box as stored, after resolving: its width and height when it is
// four direct numbers, no judgement when one of four elements is anything
// else, invalid for every other value.
struct BoxSize {
    enum class Kind : uint8_t { Measured, Unjudged, Invalid };
    Kind kind = Kind::Invalid;
    float width = 0;
    float height = 0;
};
BoxSize page_boundary_size(const pdf::Object& value);

// Both sides of a measured box between 3 and 14400 units, bounds included.
bool is_page_boundary_size_valid(const BoxSize& size);

}  // namespace tessora::features::catalog_features
