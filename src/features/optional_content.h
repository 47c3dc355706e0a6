// The optional-content configurations of the catalog's /OCProperties: each
// needs a unique non-empty /Name, no /AS, and an /Order that names every
// optional-content group of /OCGs.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "features/document_features.h"
#include "pdf/object.h"

#include <set>
#include <span>

namespace tessora::features::optional_content {

Result<void, PdfError> inspect_optional_content(const InspectionContext& context, const pdf::Dictionary& catalog,
                                                document_features::DocumentFeatureSummary& summary);

// Adds the id of every reference among `objects` and inside their nested
// arrays, at any depth, to `references`. References are not followed. Each
// array and reference visited charges the resolver's step budget, so that
// nesting and repetition are bounded by the object count.
Result<void, PdfError> collect_object_references(const Resolver& resolver, std::span<const pdf::Object> objects,
                                                 std::set<PdfObjectId>& references);

}  // namespace tessora::features::optional_content
