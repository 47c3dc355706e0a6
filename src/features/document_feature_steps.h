// The steps of the document-feature inspection that read optional content,
// pages, signatures and permissions, and embedded and associated files. Each
// adds its findings to the summary; an error ends the inspection.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "features/document_features.h"
#include "pdf/object.h"

namespace tessora::document_features {

// The stored /EmbeddedFiles value of the catalog's name dictionary.
Result<void, PdfError> inspect_embedded_files_name_tree(const InspectionContext& context,
                                                        const pdf::Object& embedded_files,
                                                        DocumentFeatureSummary& summary);
Result<void, PdfError> inspect_optional_content(const InspectionContext& context, const pdf::Dictionary& catalog,
                                                DocumentFeatureSummary& summary);
Result<void, PdfError> inspect_page_features(const InspectionContext& context, DocumentFeatureSummary& summary);
Result<void, PdfError> inspect_signatures_and_permissions(const InspectionContext& context,
                                                          const pdf::Dictionary& catalog,
                                                          DocumentFeatureSummary& summary);
Result<void, PdfError> inspect_associated_and_embedded_files(const InspectionContext& context,
                                                             const pdf::Dictionary& catalog,
                                                             DocumentFeatureSummary& summary);

}  // namespace tessora::document_features
