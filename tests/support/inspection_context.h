// An inspection context for inspector tests: default limits, a fresh step
// budget and cache, and the pages the test gives.
#pragma once

#include "core/inspection_context.h"
#include "core/stream_safety.h"

#include <string_view>
#include <utility>
#include <vector>

namespace tessora::test_support {

struct TestInspection {
    explicit TestInspection(SafetyLimits limits_in = {}, std::vector<core::page_tree::PageEntry> pages_in = {})
        : limits(limits_in), budget(limits_in.max_object_count), pages(std::move(pages_in)) {}

    InspectionContext context(const pdf::Document& document) {
        return InspectionContext{document, pages, limits, budget, decoded_streams, {}};
    }

    SafetyLimits limits;
    StepBudget budget;
    DecodedStreamCache decoded_streams;
    std::vector<core::page_tree::PageEntry> pages;
};

// The stream checks over `document` and `bytes` under `limits`, with a fresh context.
inline Result<core::stream_safety::StreamSafetySummary, PdfError> inspect_streams(const pdf::Document& document,
                                                                             const SafetyLimits& limits,
                                                                             std::string_view bytes,
                                                                             const core::syntax::SyntaxSummary& syntax) {
    TestInspection inspection(limits);
    return core::stream_safety::inspect(inspection.context(document), bytes, syntax);
}

}  // namespace tessora::test_support
