#include "core/resolver.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::real;
using test_support::ref;

struct Fixture {
    pdf::Document doc;
    SafetyLimits limits;
    StepBudget budget{3};
    Object dict;

    Fixture() {
        add_object(doc, 10, integer(7));
        add_object(doc, 11, ref(10));
        add_object(doc, 12, ref(12));
        add_object(doc, 13, doc.dictionary({{"Type", doc.name("Font")}}));
        const Object stream_dict = doc.dictionary({{"Length", integer(3)}});
        add_object(doc, 14, doc.stream(stream_dict.dictionary, "abc"));
        dict = doc.dictionary({
            {"Int", integer(1)},
            {"IntChain", ref(11)},
            {"Real", real(2.5f)},
            {"Name", doc.name("N")},
            {"Dict", ref(13)},
            {"Stream", ref(14)},
            {"Dangling", ref(99)},
            {"Loop", ref(12)},
            {"Box", doc.array({integer(0), ref(10), real(1.5f), integer(4)})},
            {"ShortBox", doc.array({integer(0), integer(0), integer(1)})},
            {"NameBox", doc.array({integer(0), integer(0), integer(1), doc.name("x")})},
        });
        finish_document(doc);
    }
    Resolver resolver() { return Resolver(doc, limits, budget); }
};

// A missing key, a dangling reference and a value of another kind all give
// none; only a looping chain is an error.
TEST(Resolver, MissingDanglingAndWrongKindAreAlike) {
    Fixture f;
    const Resolver r = f.resolver();
    const pdf::Dictionary& d = *f.dict.dictionary;

    EXPECT_EQ(*r.integer(d, "Int"), std::optional<int64_t>(1));
    EXPECT_EQ(*r.integer(d, "IntChain"), std::optional<int64_t>(7));
    EXPECT_EQ(*r.integer(d, "Real"), std::nullopt);  // a real is never an integer
    EXPECT_EQ(*r.number(d, "Real"), std::optional<double>(2.5));
    EXPECT_EQ(*r.number(d, "Int"), std::optional<double>(1.0));
    for (const char* key : {"Absent", "Dangling", "Name"}) {
        EXPECT_EQ(*r.integer(d, key), std::nullopt) << key;
        EXPECT_EQ(*r.dictionary(d, key), nullptr) << key;
    }
    EXPECT_NE(*r.dictionary(d, "Dict"), nullptr);
    EXPECT_EQ(*r.dictionary(d, "Stream"), nullptr);
    EXPECT_NE(*r.dictionary_like(d, "Stream"), nullptr);
    ASSERT_NE(*r.stream(d, "Stream"), nullptr);
    EXPECT_EQ((*r.stream(d, "Stream"))->data, "abc");
    EXPECT_EQ(*r.name(d, "Name"), std::optional<std::string_view>("N"));
    EXPECT_EQ(*r.string(d, "Name"), std::nullopt);

    auto loop = r.name(d, "Loop");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, PdfError::Kind::ReferenceDepthExceeded);
}

TEST(Resolver, RectangleNeedsExactlyFourResolvedNumbers) {
    Fixture f;
    const Resolver r = f.resolver();
    const pdf::Dictionary& d = *f.dict.dictionary;
    EXPECT_EQ(*r.rectangle(d, "Box"), std::optional<Rectangle>(Rectangle{0, 7, 1.5, 4}));
    EXPECT_EQ(*r.rectangle(d, "ShortBox"), std::nullopt);
    EXPECT_EQ(*r.rectangle(d, "NameBox"), std::nullopt);
    EXPECT_EQ(*r.rectangle(d, "Int"), std::nullopt);
}

TEST(Resolver, ChargesPastTheBudgetGiveTheObjectCountError) {
    Fixture f;
    const Resolver r = f.resolver();
    EXPECT_TRUE(r.charge(3));
    auto spent = r.charge();
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error().kind, PdfError::Kind::ObjectCountExceeded);
    EXPECT_FALSE(r.charge());  // a spent budget stays spent
}

}  // namespace
}  // namespace tessora
