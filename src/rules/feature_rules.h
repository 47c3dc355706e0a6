// The rules that turn the document-feature summary into reported failures on
// the PDF/A path: the tagged-document and structure-tree rules of the level A
// profiles.
#pragma once

#include "core/profile.h"
#include "features/document_features.h"
#include "rules/report.h"

#include <vector>

namespace tessora::feature_rules {

// The catalog must hold a /MarkInfo dictionary with /Marked true.
void validate_tagged_document(ValidationProfile profile, const document_features::DocumentFeatureSummary& features,
                              std::vector<ValidationFailure>& out);

// The structure tree root, then the three role-map rules.
void validate_structure_tree(ValidationProfile profile, const document_features::DocumentFeatureSummary& features,
                             std::vector<ValidationFailure>& out);

}  // namespace tessora::feature_rules
