// The Type 0 descendant chain is the recursion with the largest frames: run
// to the fixed cap on a thread with a 1 MiB stack, and measured per level.
#include "base/depth_guard.h"
#include "support/small_stack.h"

#include "cpp/fonts/font_test_support.h"
#include "support/object_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tessora::fonts {
namespace {

// Type 0 fonts 1 -> 2 -> ... -> n, each the descendant of the one before.
pdf::Document type0_chain(size_t length) {
    pdf::Document doc;
    for (uint32_t i = 1; i <= length; ++i)
        test_support::add_text_object(doc, i,
                                    "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [" +
                                        std::to_string(i + 1) + " 0 R] >>");
    test_support::finish_document(doc);
    return doc;
}

TEST(NativeStack, Type0ChainReachesTheCapOnASmallThreadStack) {
    SafetyLimits limits;
    limits.max_reference_depth = SIZE_MAX;
    const pdf::Document past_cap = type0_chain(kNativeRecursionCap + 1);
    std::optional<PdfError> error;
    EXPECT_GT(test_support::stack_touched([&] {
                  auto inspected = test_fonts::inspect_fonts(past_cap, {test_fonts::indirect_use(1)}, limits);
                  if (!inspected) error = inspected.error();
              }),
              0u);
    EXPECT_EQ(error, PdfError::reference_depth_exceeded(SIZE_MAX));

    const size_t per_level = test_support::stack_per_level(
        [&](size_t levels) {
            const pdf::Document chain = type0_chain(levels);
            (void)test_fonts::inspect_fonts(chain, {test_fonts::indirect_use(1)}, limits);
        },
        kNativeRecursionCap - 1);
    std::printf("stack per level: Type 0 descendant chain %zu bytes\n", per_level);
    EXPECT_GT(per_level, 0u);
    EXPECT_LT(per_level * kNativeRecursionCap, test_support::kSmallStack);
}

}  // namespace
}  // namespace tessora::fonts
