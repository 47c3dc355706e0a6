#include "content/content_support.h"

namespace tessora::content_support {

// Placeholder until the content interpreter lands: no content is executed yet,
// so nothing is recorded.
Result<ContentExecutionSummary, PdfError> execute_content(const pdf::Document&, std::span<const page_tree::PageEntry>,
                                                          DecodedStreamCache&, const MarkedContentReferences&,
                                                          const SafetyLimits&) {
    return ContentExecutionSummary{};
}

}  // namespace tessora::content_support
