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

// `inspect` run once over `document` in a context of its own, so that no budget
// or cached stream carries over from another run.
template <typename Inspect>
auto inspect_in_fresh_context(const pdf::Document& document, Inspect&& inspect, SafetyLimits limits = {},
                              std::vector<core::page_tree::PageEntry> pages = {}) {
    TestInspection inspection(limits, std::move(pages));
    return inspect(inspection.context(document));
}

// The stream checks over `document` and `bytes` under `limits`, with a fresh context.
inline Result<core::stream_safety::StreamSafetySummary, PdfError> inspect_streams(const pdf::Document& document,
                                                                             const SafetyLimits& limits,
                                                                             std::string_view bytes,
                                                                             const core::syntax::SyntaxSummary& syntax) {
    return inspect_in_fresh_context(
        document,
        [&](const InspectionContext& context) { return core::stream_safety::inspect(context, bytes, syntax); },
        limits);
}

}  // namespace tessora::test_support
