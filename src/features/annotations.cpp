#include "features/annotations.h"

namespace tessora::annotations {

// Placeholder until the annotation checks land.
Result<AnnotationSummary, PdfError> inspect(const InspectionContext&, bool) {
    return AnnotationSummary{};
}

}  // namespace tessora::annotations
