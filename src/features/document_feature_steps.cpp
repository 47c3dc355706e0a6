/*
 * Defines the document-feature steps declared in the matching header. Each one ignores its
 * context, catalog or stored value, leaves the summary untouched and returns an empty success.
 * This means no step here can add a finding or end the inspection with an error.
 */
#include "features/document_feature_steps.h"

// These steps have no checks yet: they find nothing, so the rules that read
// their findings pass.
namespace tessora::document_features {

Result<void, PdfError> inspect_embedded_files_name_tree(const InspectionContext&, const pdf::Object&,
                                                        DocumentFeatureSummary&) {
    return {};
}

Result<void, PdfError> inspect_optional_content(const InspectionContext&, const pdf::Dictionary&,
                                                DocumentFeatureSummary&) {
    return {};
}

Result<void, PdfError> inspect_page_features(const InspectionContext&, DocumentFeatureSummary&) { return {}; }

Result<void, PdfError> inspect_signatures_and_permissions(const InspectionContext&, const pdf::Dictionary&,
                                                          DocumentFeatureSummary&) {
    return {};
}

Result<void, PdfError> inspect_associated_and_embedded_files(const InspectionContext&, const pdf::Dictionary&,
                                                             DocumentFeatureSummary&) {
    return {};
}

}  // namespace tessora::document_features
