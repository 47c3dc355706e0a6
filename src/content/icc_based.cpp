#include "content/icc_based.h"

namespace tessora::icc_based {

// Placeholder until the colour checks land.
Result<IccBasedSummary, PdfError> inspect(const InspectionContext&, const content_support::ContentExecutionSummary&) {
    return IccBasedSummary{};
}

}  // namespace tessora::icc_based
