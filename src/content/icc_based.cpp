#include "content/icc_based.h"

namespace tessora::icc_based {

// Placeholder until the colour checks land.
Result<IccBasedSummary, PdfError> inspect(const pdf::Document&, const content_support::ContentExecutionSummary&,
                                          const SafetyLimits&) {
    return IccBasedSummary{};
}

}  // namespace tessora::icc_based
