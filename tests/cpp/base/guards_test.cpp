#include "base/current_path.h"
#include "base/depth_guard.h"
#include "base/depth_stack.h"
#include "base/step_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// Under each rule a recursive guard and an explicit stack allow the same frames.
TEST(DepthRule, GuardsAndStacksReadALimitAlike) {
    struct Case {
        DepthRule rule;
        size_t limit;
        size_t frames;
    };
    const Case cases[] = {
        {DepthRule::refuse_deeper_than_limit, 0, 1},
        {DepthRule::refuse_deeper_than_limit, 2, 3},
        {DepthRule::refuse_deeper_than_limit, SIZE_MAX, SIZE_MAX},
        {DepthRule::refuse_at_limit, 0, 0},
        {DepthRule::refuse_at_limit, 2, 2},
        {DepthRule::refuse_at_limit, SIZE_MAX, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " rule " << int(c.rule));
        EXPECT_EQ(frame_limit(c.limit, c.rule), c.frames);
        EXPECT_EQ(levels_allowed(frame_limit(c.limit, c.rule)), std::min(c.frames, kNativeRecursionCap));

        size_t depth = 0;
        const DepthGuard root(depth, c.limit, c.rule);
        EXPECT_EQ(root.exceeded(), c.frames == 0);
        if (c.limit != SIZE_MAX) {  // a node at exactly the limit runs under one rule only
            EXPECT_EQ(within_depth_limit(c.limit, c.limit, c.rule), c.rule == DepthRule::refuse_deeper_than_limit);
        }

        DepthStack<int> stack(c.limit, c.rule);
        // A stack pushes frames at depths 0 .. frames - 1 and refuses the next.
        const size_t pushable = std::min<size_t>(c.frames, 8);
        for (size_t d = 0; d < pushable; ++d) EXPECT_TRUE(stack.push(int(d), d));
        if (c.frames != SIZE_MAX) {
            EXPECT_FALSE(stack.push(-1, c.frames));
            EXPECT_EQ(stack.size(), c.frames);
        }
    }
}

TEST(DepthStack, PopsInReverseWithTheirDepths) {
    DepthStack<std::string_view> stack(5, DepthRule::refuse_deeper_than_limit);
    ASSERT_TRUE(stack.push("root", 0));
    ASSERT_TRUE(stack.push("kid", 1));
    ASSERT_TRUE(stack.push("sibling", 1));
    EXPECT_EQ(stack.top_depth(), 1u);
    EXPECT_EQ(stack.pop(), "sibling");
    EXPECT_EQ(stack.pop(), "kid");
    EXPECT_EQ(stack.top_depth(), 0u);
    EXPECT_EQ(stack.top(), "root");
    stack.pop();
    EXPECT_TRUE(stack.empty());
}

TEST(CurrentPath, RefusesAKeyOnThePathAndFreesItWhenTheStepEnds) {
    CurrentPath<int> path;
    {
        auto root = path.enter(1);
        ASSERT_TRUE(root);
        auto kid = path.enter(2);
        ASSERT_TRUE(kid);
        EXPECT_FALSE(path.enter(1));  // a node inside itself
        EXPECT_FALSE(path.enter(2));
        EXPECT_EQ(path.size(), 2u);
    }
    // Both steps have ended: a node shared along two paths is entered again.
    EXPECT_EQ(path.size(), 0u);
    EXPECT_TRUE(path.enter(1));
}

TEST(CurrentPath, AStepMovesWithTheStackEntryThatHoldsIt) {
    CurrentPath<int> path;
    struct Frame {
        CurrentPath<int>::Step step;
    };
    std::vector<Frame> frames;
    for (int key = 0; key < 20; ++key) {  // growing the vector moves every step
        auto step = path.enter(key);
        ASSERT_TRUE(step);
        frames.push_back(Frame{std::move(*step)});
    }
    EXPECT_EQ(path.size(), 20u);
    EXPECT_TRUE(path.contains(0));
    frames.pop_back();
    EXPECT_FALSE(path.contains(19));
    EXPECT_TRUE(path.contains(18));

    // Assigning over a step leaves the key it held and takes the other's.
    frames[0].step = std::move(frames[1].step);
    EXPECT_FALSE(path.contains(0));
    EXPECT_TRUE(path.contains(1));
    frames.clear();
    EXPECT_EQ(path.size(), 0u);

    // A step that holds nothing, for a node without a key, leaves nothing.
    { CurrentPath<int>::Step none; }
    EXPECT_EQ(path.size(), 0u);
}

// One step answers both refusals; the caller's order decides a node that is
// both on the path and too deep, and a refused frame holds nothing.
TEST(CurrentPath, AFrameAnswersCycleAndDepthInOneStep) {
    struct Case {
        bool on_path;
        size_t depth_before;  // frames already held on the counter
        size_t limit;
        DepthRule rule;
        FirstRefusal first;
        PathEntry expected;
    };
    constexpr auto deeper = DepthRule::refuse_deeper_than_limit;
    constexpr auto at = DepthRule::refuse_at_limit;
    const Case cases[] = {
        {false, 0, 0, deeper, FirstRefusal::too_deep, PathEntry::entered},  // the root at a limit of 0
        {false, 0, 0, at, FirstRefusal::too_deep, PathEntry::too_deep},
        {false, 2, 2, deeper, FirstRefusal::too_deep, PathEntry::entered},
        {false, 3, 2, deeper, FirstRefusal::too_deep, PathEntry::too_deep},
        {false, 2, 2, at, FirstRefusal::too_deep, PathEntry::too_deep},
        {true, 1, 5, deeper, FirstRefusal::too_deep, PathEntry::cycle},
        {true, 1, 5, deeper, FirstRefusal::cycle, PathEntry::cycle},
        {true, 3, 2, deeper, FirstRefusal::too_deep, PathEntry::too_deep},  // both: the caller's order
        {true, 3, 2, deeper, FirstRefusal::cycle, PathEntry::cycle},
        {false, 3, 2, deeper, FirstRefusal::cycle, PathEntry::too_deep},
        // the native cap holds whatever the limit
        {false, kNativeRecursionCap, SIZE_MAX, deeper, FirstRefusal::too_deep, PathEntry::too_deep},
        {false, kNativeRecursionCap - 1, SIZE_MAX, deeper, FirstRefusal::too_deep, PathEntry::entered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on path " << c.on_path << " depth " << c.depth_before << " limit "
                                        << c.limit << " first " << int(c.first));
        CurrentPath<int> path;
        std::optional<CurrentPath<int>::Step> earlier;
        if (c.on_path) earlier = path.enter(7);
        size_t depth = c.depth_before;
        {
            const auto frame = path.enter(std::optional<int>(7), depth, c.limit, c.rule, c.first);
            EXPECT_EQ(frame.entry(), c.expected);
            EXPECT_EQ(frame.entered(), c.expected == PathEntry::entered);
            EXPECT_EQ(depth, c.depth_before + 1);  // a refused frame counts its level too, as a DepthGuard does
            EXPECT_EQ(path.contains(7), c.on_path || c.expected == PathEntry::entered);
        }
        EXPECT_EQ(depth, c.depth_before);
        EXPECT_EQ(path.contains(7), c.on_path);  // a refused frame leaves the earlier step's key alone
    }
}

TEST(CurrentPath, AFrameWithoutAKeyTakesOneLater) {
    CurrentPath<int> path;
    size_t depth = 0;
    {
        auto outer = path.enter(std::nullopt, depth);
        ASSERT_TRUE(outer.entered());
        EXPECT_EQ(path.size(), 0u);  // a node without a key holds only its level
        EXPECT_EQ(outer.hold(1), PathEntry::entered);
        auto inner = path.enter(std::nullopt, depth);
        ASSERT_TRUE(inner.entered());
        EXPECT_EQ(inner.hold(1), PathEntry::cycle);
        EXPECT_EQ(depth, 2u);
    }
    EXPECT_EQ(depth, 0u);
    EXPECT_EQ(path.size(), 0u);

    // A recursion through the frames stops at the lower of its limit and the native cap.
    const auto levels = [&](size_t limit) {
        size_t reached = 0;
        const auto descend = [&](auto& self, int key) -> void {
            const auto frame = path.enter(std::optional<int>(key), depth, limit, DepthRule::refuse_at_limit);
            if (!frame.entered()) return;
            ++reached;
            self(self, key + 1);
        };
        descend(descend, 0);
        return reached;
    };
    EXPECT_EQ(levels(4), 4u);
    EXPECT_EQ(levels(SIZE_MAX), kNativeRecursionCap);
    EXPECT_EQ(path.size(), 0u);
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
