// The document summary with its XMP packet parsed: the loading of the model
// layer followed by the XMP parse, which the model layer does not know.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/limits.h"
#include "core/model.h"
#include "metadata/xmp.h"

#include <memory>
#include <optional>
#include <string>

namespace tessora::inspection {

// The model layer's summary with the parsed packet of the catalog's /Metadata beside it.
struct DocumentSummary : PdfDocument {
    std::shared_ptr<const metadata::XmpMetadata> xmp;
    std::optional<std::string> xmp_error;  // why there is no xmp although /Metadata is named
};

struct PreparedDocument {
    DocumentSummary document;
    // What loading left besides the summary; its `document` has moved into `document` above.
    ValidationPreparation loaded;
};

// PdfDocument::prepare_for_validation, then the catalog's XMP packet parsed
// into `xmp` (or the loading's or the parse's error into `xmp_error`).
Result<PreparedDocument, PdfError> prepare_document(std::shared_ptr<const std::string> bytes,
                                                    const SafetyLimits& limits,
                                                    DecodedTotals* shared_totals = nullptr);

}  // namespace tessora::inspection
