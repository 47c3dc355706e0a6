// An inspection context for inspector tests: default limits, a fresh step
// budget and cache, and the pages the test gives.
#pragma once

#include "core/inspection_context.h"

#include <utility>
#include <vector>

namespace tessora::test_support {

struct TestInspection {
    explicit TestInspection(SafetyLimits limits_in = {}, std::vector<page_tree::PageEntry> pages_in = {})
        : limits(limits_in), budget(limits_in.max_object_count), pages(std::move(pages_in)) {}

    InspectionContext context(const pdf::Document& document) {
        return InspectionContext{document, pages, limits, budget, decoded_streams, {}};
    }

    SafetyLimits limits;
    StepBudget budget;
    DecodedStreamCache decoded_streams;
    std::vector<page_tree::PageEntry> pages;
};

}  // namespace tessora::test_support
