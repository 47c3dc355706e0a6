// Filter walks over arrays that many streams share.
#include "core/stream_safety.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::stream_safety {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::ref;

enum class FilterForm { Shared, WrappedShared, Direct };

// Forty streams whose /Filter reaches fifty permitted names: through one
// shared array, through a direct array holding a reference to it, or through
// an array of their own.
pdf::Document forty_streams(FilterForm form) {
    pdf::Document doc;
    std::vector<Object> names(50, doc.name("FlateDecode"));
    add_object(doc, 1, doc.array(names));
    for (uint32_t n = 2; n < 42; ++n) {
        Object filter = form == FilterForm::Shared          ? ref(1)
                        : form == FilterForm::WrappedShared ? doc.array({ref(1)})
                                                            : doc.array(names);
        add_object(doc, n, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Filter", filter}}), ""));
    }
    finish_document(doc);
    return doc;
}

TEST(FilterWalkRegression, SharedArraysCountTowardsTheObjectLimit) {
    // Each stream's walks started afresh, so N streams sharing an array of M
    // names cost N * M steps: a few megabytes of file ran for hours.
    SafetyLimits tight;
    tight.max_object_count = 1000;
    for (FilterForm form : {FilterForm::Shared, FilterForm::WrappedShared}) {
        pdf::Document doc = forty_streams(form);
        auto refused = inspect(doc, tight, "", syntax::SyntaxSummary{});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, PdfError::Kind::ObjectCountExceeded);

        auto roomy = inspect(doc, SafetyLimits{}, "", syntax::SyntaxSummary{});
        ASSERT_TRUE(roomy) << roomy.error().to_string();
        EXPECT_TRUE(roomy->lzw_streams.empty());
        EXPECT_TRUE(roomy->invalid_pdfa2_filters.empty());
    }
}

TEST(FilterWalkRegression, ArraysOfTheStreamsOwnAreNotCounted) {
    SafetyLimits tight;
    tight.max_object_count = 1000;
    pdf::Document doc = forty_streams(FilterForm::Direct);
    auto summary = inspect(doc, tight, "", syntax::SyntaxSummary{});
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_TRUE(summary->invalid_pdfa2_filters.empty());
}

}  // namespace
}  // namespace tessora::stream_safety
