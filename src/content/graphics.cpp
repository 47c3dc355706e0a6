#include "content/graphics.h"

namespace tessora::graphics {

// Placeholder until the graphics-state checks land.
Result<GraphicsSummary, PdfError> inspect(const pdf::Document&, const content_support::ContentExecutionSummary&,
                                          std::span<const page_tree::PageEntry>, const SafetyLimits&) {
    return GraphicsSummary{};
}

}  // namespace tessora::graphics
