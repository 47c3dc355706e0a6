#include "fonts/font_embedding.h"

namespace tessora::font_embedding {

// Placeholder until the font checks land. The nesting findings of content
// execution travel through this record in every mode, so they are copied now.
Result<FontEmbeddingSummary, PdfError> inspect(const InspectionContext&,
                                               const content_support::ContentExecutionSummary& content, bool) {
    FontEmbeddingSummary summary;
    summary.graphics_state_nesting = content.graphics_state_nesting;
    return summary;
}

}  // namespace tessora::font_embedding
