#include "content/xobject.h"

namespace tessora::xobject {

// Placeholder until the image and form checks land.
Result<XObjectSummary, PdfError> inspect(const InspectionContext&, const content_support::ContentExecutionSummary&) {
    return XObjectSummary{};
}

}  // namespace tessora::xobject
