#include "content/graphics.h"

namespace tessora::graphics {

// Placeholder until the graphics-state checks land.
Result<GraphicsSummary, PdfError> inspect(const InspectionContext&, const content_support::ContentExecutionSummary&) {
    return GraphicsSummary{};
}

}  // namespace tessora::graphics
