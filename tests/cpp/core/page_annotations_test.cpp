#include "core/page_annotations.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::ref;

// Compares one answer with the resolver's: the same value or none, or the same error.
template <typename Answer>
void expect_same_answer(const Answer& got, const Answer& expected, const char* key) {
    ASSERT_EQ(bool(got), bool(expected)) << key;
    if (expected) {
        EXPECT_EQ(*got, *expected) << key;
    } else {
        EXPECT_EQ(got.error(), expected.error()) << key;
    }
}

// Read from the stored value, an entry answers exactly as the resolver's
// lookup does: the same value or none, and the same error for a chain that
// loops or outruns the depth limit.
TEST(StoredEntry, AnswersAsTheResolversLookups) {
    pdf::Document doc;
    add_object(doc, 10, doc.name("Link"));
    add_object(doc, 11, ref(10));
    add_object(doc, 12, ref(12));
    add_object(doc, 13, integer(4));
    const Object dict = doc.dictionary({
        {"Direct", doc.name("Widget")},
        {"NotAName", doc.string("Widget")},
        {"Null", Object::null()},
        {"Ref", ref(10)},
        {"Chain", ref(11)},
        {"RefToInteger", ref(13)},
        {"Dangling", ref(99)},
        {"Loop", ref(12)},
    });
    finish_document(doc);
    const pdf::Dictionary& d = *dict.dictionary;

    for (size_t depth : {size_t(1), size_t(8)}) {
        SafetyLimits limits;
        limits.max_reference_depth = depth;
        StepBudget budget{100};
        const Resolver resolver(doc, limits, budget);
        for (const char* key :
             {"Absent", "Direct", "NotAName", "Null", "Ref", "Chain", "RefToInteger", "Dangling", "Loop"}) {
            SCOPED_TRACE(depth);
            expect_same_answer(core::page_annotations::stored_value(resolver, d.find(key)), resolver.entry(d, key), key);
            expect_same_answer(core::page_annotations::stored_name(resolver, d.find(key)), resolver.name(d, key), key);
        }
    }
    SafetyLimits limits;
    StepBudget budget{100};
    const Resolver resolver(doc, limits, budget);
    EXPECT_EQ(*core::page_annotations::stored_name(resolver, d.find("Chain")), std::optional<std::string_view>("Link"));
    EXPECT_FALSE(core::page_annotations::stored_name(resolver, d.find("Loop")));
}

}  // namespace
}  // namespace tessora
