#include "content/xobject.h"

namespace tessora::xobject {

// Placeholder until the image and form checks land.
Result<XObjectSummary, PdfError> inspect(const pdf::Document&, const content_support::ContentExecutionSummary&,
                                         const SafetyLimits&, bool) {
    return XObjectSummary{};
}

}  // namespace tessora::xobject
