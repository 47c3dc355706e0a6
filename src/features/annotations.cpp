#include "features/annotations.h"

namespace tessora::annotations {

// Placeholder until the annotation checks land.
Result<AnnotationSummary, PdfError> inspect(const pdf::Document&, std::span<const page_tree::PageEntry>, bool,
                                            const SafetyLimits&, bool) {
    return AnnotationSummary{};
}

}  // namespace tessora::annotations
