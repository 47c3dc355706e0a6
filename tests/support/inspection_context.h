// An inspection context for inspector tests: default limits, a fresh step
// budget and cache, and the pages the test gives; and a resolver of the same
// making for the functions that need no more.
#pragma once

#include "base/step_budget.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/resolver.h"
#include "core/stream_syntax.h"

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

namespace detail {
struct ResolverState {
    SafetyLimits own_limits;
    StepBudget own_budget;
};
}  // namespace detail

// A resolver over `document` with limits and a step budget of its own, for
// the functions that take a resolver rather than a whole inspection context.
class FreshResolver : private detail::ResolverState, public Resolver {
public:
    explicit FreshResolver(const pdf::Document& document, SafetyLimits limits_in = {})
        : ResolverState{limits_in, StepBudget(limits_in.max_object_count)},
          Resolver(document, own_limits, own_budget) {}
    FreshResolver(const FreshResolver&) = delete;
    FreshResolver& operator=(const FreshResolver&) = delete;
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
inline Result<core::stream_syntax::StreamSyntaxSummary, PdfError> inspect_streams(const pdf::Document& document,
                                                                             const SafetyLimits& limits,
                                                                             std::string_view bytes,
                                                                             const core::syntax::SyntaxSummary& syntax) {
    return inspect_in_fresh_context(
        document,
        [&](const InspectionContext& context) { return core::stream_syntax::inspect(context, bytes, syntax); },
        limits);
}

}  // namespace tessora::test_support
