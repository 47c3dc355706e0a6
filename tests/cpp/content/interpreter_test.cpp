// The interpreter's own pieces: the one road for content started from
// content (forms, patterns, glyph procedures: one level deeper, the cycle
// guard, prepared once, the step budget charged only where work multiplies)
// and the operator set.
#include "content/interpreter.h"
#include "content/recording.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::content {
namespace {

using test_support::TestInspection;

struct NestedFixture {
    explicit NestedFixture(SafetyLimits limits = {}) : inspection(limits) {
        pdf::Object stream = document.stream(document.make_dictionary({}), document.store_bytes("Foo"));
        form = test_support::add_object(document, 5, stream);
        test_support::finish_document(document);
    }

    Result<void, PdfError> run_from(bool parent_runs_again, size_t parent_depth = 0) {
        ResourceLookup lookup(executor.resolver, resources);
        const ExecutionFrame parent{resources, lookup, location, PdfObjectId{4, 0}, parent_depth, parent_runs_again};
        return executor.execute_nested_content(parent, form, resources, state, location + "/XObject /X");
    }

    pdf::Document document;
    pdf::Object form;
    TestInspection inspection;
    InspectionContext context = inspection.context(document);
    MarkedContentReferences references;
    SummaryRecorder recorder{{}};
    ContentExecutor executor{context, references, recorder};
    ContentResources resources;
    ExecutionState state;
    std::string location = "page 1";
};

TEST(NestedContent, RunsOnceDeeperAndIsPreparedOnce) {
    NestedFixture f;
    ASSERT_TRUE(f.run_from(false));
    ASSERT_TRUE(f.run_from(false));
    EXPECT_EQ(f.recorder.take().undefined_operators.at("Foo"), "page 1/XObject /X");
    EXPECT_EQ(f.inspection.decoded_streams.total_content(), 3u);
    // The second start replays the record of the first: the bytes are not kept.
    EXPECT_FALSE(f.inspection.decoded_streams.find({5, 0}));
    EXPECT_EQ(f.executor.running.size(), 0u);
    // Starts from first runs are bounded by the decoded bytes: nothing charged.
    EXPECT_EQ(f.inspection.budget.used(), 0u);
}

TEST(NestedContent, ContentAlreadyRunningIsSkipped) {
    NestedFixture f;
    const auto running = f.executor.running.enter({5, 0});
    ASSERT_TRUE(f.run_from(true));
    EXPECT_TRUE(f.recorder.take().undefined_operators.empty());
    EXPECT_EQ(f.inspection.budget.used(), 0u);
}

TEST(NestedContent, StartsFromRepeatedContentAreCharged) {
    SafetyLimits limits;
    limits.max_object_count = 1;
    NestedFixture f(limits);
    ASSERT_TRUE(f.run_from(true));
    EXPECT_EQ(f.inspection.budget.used(), 1u);
    auto spent = f.run_from(true);
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error(), PdfError::object_count_exceeded(2, 1));
}

TEST(NestedContent, GoesOneLevelDeeper) {
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    NestedFixture f(limits);
    EXPECT_TRUE(f.run_from(false, 3));
    EXPECT_EQ(f.run_from(false, 4).error(), PdfError::reference_depth_exceeded(4));
}

TEST(Operators, ExactlyThePdf14Set) {
    const std::string all =
        "\" ' B F G J K M Q S W b c d f g h i j k l m n q s v w y cm ri gs re f* B* b* W* BT ET Tc Tw Tz TL Tf Tr Ts "
        "Td TD Tm T* Tj TJ d0 d1 CS cs SC sc RG rg sh BI ID EI Do MP DP BX EX SCN scn BMC BDC EMC";
    size_t count = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        EXPECT_TRUE(is_pdf14_operator(all.substr(start, end - start))) << all.substr(start, end - start);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, 73u);
    for (const char* op : {"", "tj", "TJ ", "SCNX", "BDCx", "sC", "d2", "bt", "e", "EMC\xFF", "\xFF"})
        EXPECT_FALSE(is_pdf14_operator(op)) << op;
    EXPECT_FALSE(is_pdf14_operator(std::string_view("Tj\0", 3)));
}

}  // namespace
}  // namespace tessora::content
