/*
 * Tests inspect from file_spec, which turns a file specification holding a non-null /EF entry into
 * a finding. The finding is worded with the caller's label and carries the specification's object
 * id when it was reached by reference. Lookups go through a FreshResolver over the built document,
 * and a self-referencing specification fails with the resolver's configured depth.
 */
#include "core/file_spec.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessora::core::file_spec {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::ref;

TEST(FileSpec, EfEntryIsAFindingCarryingTheIdOfAnIndirectSpecification) {
    pdf::Document doc;
    // /EF 3 0 R counts even though 3 0 is missing: the value is not resolved.
    Object with_ef = doc.dictionary({{"Type", doc.name("Filespec")}, {"EF", ref(3)}});
    // Generation 1 shows that the finding carries the full id {8, 1}, not just the object number.
    Object spec = add_object(doc, 8, with_ef, 1);
    // A stream whose dictionary holds /EF also counts and carries id {9, 0}.
    Object stream_spec = add_object(doc, 9, doc.stream(with_ef.dictionary, "data"));
    finish_document(doc);
    const test_support::FreshResolver resolver(doc);

    auto indirect = inspect(resolver, spec, "L");
    ASSERT_TRUE(indirect);
    EXPECT_EQ(*indirect, (RuleFailure{PdfObjectId{8, 1}, "L contains an EF entry"}));

    // A direct dictionary has no id, so the finding's id is nullopt.
    auto direct = inspect(resolver, with_ef, "embedded file x.pdf");
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, (RuleFailure{std::nullopt, "embedded file x.pdf contains an EF entry"}));

    auto stream = inspect(resolver, stream_spec, "L");
    ASSERT_TRUE(stream);
    EXPECT_EQ(*stream, (RuleFailure{PdfObjectId{9, 0}, "L contains an EF entry"}));
}

TEST(FileSpec, NothingToReport) {
    pdf::Document doc;
    Object null_ef = doc.dictionary({{"EF", Object::null()}});
    Object no_ef = doc.dictionary({{"F", doc.string("x.pdf")}});
    Object integer_spec = add_object(doc, 4, integer(1));
    finish_document(doc);
    const test_support::FreshResolver resolver(doc);
    // None of these reports: a null /EF counts as absent, and an integer target, a dangling
    // reference to 40 and a plain string are not specifications.
    for (Object value : {null_ef, no_ef, integer_spec, ref(40), doc.string("x.pdf")}) {
        auto r = inspect(resolver, value, "L");
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, std::nullopt);
    }
}

TEST(FileSpec, LoopingSpecificationIsTheDepthError) {
    pdf::Document doc;
    add_object(doc, 4, ref(4));
    finish_document(doc);
    // A limit of 12 instead of the default shows that the error reports the configured depth.
    const test_support::FreshResolver resolver(doc, SafetyLimits{.max_reference_depth = 12});
    auto r = inspect(resolver, ref(4), "L");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PdfError::reference_depth_exceeded(12));
}

}  // namespace
}  // namespace tessora::core::file_spec
