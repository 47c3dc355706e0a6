#include "features/document_features.h"

namespace tessora::document_features {

// Placeholder until the catalog and structure-tree checks land.
Result<DocumentFeatureSummary, PdfError> inspect(const pdf::Document&, std::span<const page_tree::PageEntry>,
                                                 const SafetyLimits&) {
    return DocumentFeatureSummary{};
}

}  // namespace tessora::document_features
