#include "content/content_support.h"

namespace tessora::content_support {

// Placeholder until the content interpreter lands: no content is executed yet,
// so nothing is recorded.
Result<ContentExecutionSummary, PdfError> execute_content(const InspectionContext&, const MarkedContentReferences&) {
    return ContentExecutionSummary{};
}

}  // namespace tessora::content_support
