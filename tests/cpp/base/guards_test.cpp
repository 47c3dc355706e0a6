#include "base/depth_guard.h"
#include "base/step_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tessora {
namespace {

// How many nested guards on one counter pass before the first refusal.
size_t levels_allowed(size_t limit) {
    size_t depth = 0;
    size_t allowed = 0;
    const auto descend = [&](auto& self) -> void {
        const DepthGuard level(depth, limit);
        if (level.exceeded()) return;
        ++allowed;
        self(self);
    };
    descend(descend);
    EXPECT_EQ(depth, 0u);  // every level gives its depth back
    return allowed;
}

TEST(DepthGuard, TheLowerOfTheLimitAndTheFixedCapHolds) {
    EXPECT_EQ(levels_allowed(0), 0u);
    EXPECT_EQ(levels_allowed(3), 3u);
    EXPECT_EQ(levels_allowed(kNativeRecursionCap), kNativeRecursionCap);
    EXPECT_EQ(levels_allowed(kNativeRecursionCap + 1), kNativeRecursionCap);
    EXPECT_EQ(levels_allowed(SIZE_MAX), kNativeRecursionCap);
}

TEST(StepBudget, RefusesPastTheLimitAndNeverWraps) {
    StepBudget budget(3);
    EXPECT_TRUE(budget.charge(2));
    EXPECT_TRUE(budget.charge());
    EXPECT_FALSE(budget.exhausted());
    EXPECT_FALSE(budget.charge());
    EXPECT_TRUE(budget.exhausted());
    EXPECT_EQ(budget.used(), 4u);

    // A charge that would wrap the count saturates and stays refused.
    StepBudget largest(SIZE_MAX - 1);
    EXPECT_TRUE(largest.charge(SIZE_MAX - 1));
    EXPECT_FALSE(largest.charge(SIZE_MAX));
    EXPECT_FALSE(largest.charge(1));
    EXPECT_EQ(largest.used(), SIZE_MAX);
}

}  // namespace
}  // namespace tessora
