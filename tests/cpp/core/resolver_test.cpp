/*
 * Unit tests for Resolver, which reads typed entries out of PDF dictionaries by following
 * reference chains through a pdf::Document under SafetyLimits and a StepBudget. Each test builds a
 * fresh Fixture: a small document of numbered objects, plus a dictionary whose keys each point at
 * one case. A Resolver is then made on the fixture, and its results are checked: none for absent,
 * dangling or wrong-kind values, the depth error for loops and over-long chains, nearest-ancestor
 * inheritance through /Parent, four-number rectangles, and budget charges.
 */
#include "core/resolver.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

namespace tessora {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::boolean;
using test_support::finish_document;
using test_support::integer;
using test_support::real;
using test_support::ref;

struct Fixture {
    pdf::Document doc;
    SafetyLimits limits;
    // Three units: the charge test spends all three with charge(3) and expects the next charge to
    // fail.
    StepBudget budget{3};
    Object dict;

    Fixture() {
        add_object(doc, 10, integer(7));
        // Object 11 points at 10, so a key holding ref(11) needs two hops to reach the integer 7.
        add_object(doc, 11, ref(10));
        // Object 12 points at itself, so any read through it never ends on a value.
        add_object(doc, 12, ref(12));
        add_object(doc, 13, doc.dictionary({{"Type", doc.name("Font")}}));
        const Object stream_dict = doc.dictionary({{"Length", integer(3)}});
        // A stream carrying "abc" whose dictionary has /Length 3. It lets the tests tell
        // dictionary(), which rejects it, from dictionary_like() and stream(), which accept it.
        add_object(doc, 14, doc.stream(stream_dict.dictionary, "abc"));
        add_object(doc, 15, boolean(true));
        add_object(doc, 16, doc.name("Catalog"));
        // The dictionary under test is no numbered object; its keys reach the objects above
        // directly or through references. Box hides a reference among its numbers, ShortBox has
        // only three numbers, and NameBox ends with a name.
        dict = doc.dictionary({
            {"Int", integer(1)},
            {"IntChain", ref(11)},
            {"Real", real(2.5f)},
            {"Name", doc.name("N")},
            {"NameRef", ref(16)},
            {"NameAsString", doc.string("N")},
            {"Bool", boolean(false)},
            {"BoolRef", ref(15)},
            {"Null", Object::null()},
            {"Dict", ref(13)},
            {"Stream", ref(14)},
            {"Dangling", ref(99)},
            {"Loop", ref(12)},
            {"Box", doc.array({integer(0), ref(10), real(1.5f), integer(4)})},
            {"ShortBox", doc.array({integer(0), integer(0), integer(1)})},
            {"NameBox", doc.array({integer(0), integer(0), integer(1), doc.name("x")})},
        });
        // Called once every object is added and before any Resolver is made.
        finish_document(doc);
    }
    // A new Resolver is made on each call, so a test that changes f.limits calls this again to
    // read under the new values.
    Resolver resolver() { return Resolver(doc, limits, budget); }
};

// A missing key, a dangling reference and a value of another kind all give
// none; only a looping chain is an error.
TEST(Resolver, MissingDanglingAndWrongKindAreAlike) {
    Fixture f;
    const Resolver r = f.resolver();
    const pdf::Dictionary& d = *f.dict.dictionary;

    // Reads return an error-carrying result wrapping an optional; `*` takes the success side, and
    // the inner optional is the value or none.
    EXPECT_EQ(*r.integer(d, "Int"), std::optional<int64_t>(1));
    EXPECT_EQ(*r.integer(d, "IntChain"), std::optional<int64_t>(7));
    EXPECT_EQ(*r.integer(d, "Real"), std::nullopt);  // a real is never an integer
    EXPECT_EQ(*r.number(d, "Real"), std::optional<double>(2.5));
    // number() takes an integer too, widening 1 to 1.0.
    EXPECT_EQ(*r.number(d, "Int"), std::optional<double>(1.0));
    // No key, a reference to object 99 that is not in the document, and a name read as an integer
    // or dictionary all give none, not an error.
    for (const char* key : {"Absent", "Dangling", "Name"}) {
        EXPECT_EQ(*r.integer(d, key), std::nullopt) << key;
        EXPECT_EQ(*r.dictionary(d, key), nullptr) << key;
    }
    EXPECT_NE(*r.dictionary(d, "Dict"), nullptr);
    // A stream's dictionary does not count for dictionary(), only for dictionary_like().
    EXPECT_EQ(*r.dictionary(d, "Stream"), nullptr);
    EXPECT_NE(*r.dictionary_like(d, "Stream"), nullptr);
    ASSERT_NE(*r.stream(d, "Stream"), nullptr);
    EXPECT_EQ((*r.stream(d, "Stream"))->data, "abc");
    EXPECT_EQ(*r.name(d, "Name"), std::optional<std::string_view>("N"));
    // A name is not a string, even though both hold text.
    EXPECT_EQ(*r.string(d, "Name"), std::nullopt);

    // "Loop" leads to object 12, which points at itself, so the read fails instead of giving none.
    auto loop = r.name(d, "Loop");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, PdfError::Kind::ReferenceDepthExceeded);
}

TEST(Resolver, TypedReadsTakeOnlyTheirOwnKindAtTheEndOfTheChain) {
    Fixture f;
    const Resolver r = f.resolver();
    const pdf::Dictionary& d = *f.dict.dictionary;

    EXPECT_EQ(*r.boolean(d, "Bool"), std::optional<bool>(false));
    EXPECT_EQ(*r.boolean(d, "BoolRef"), std::optional<bool>(true));
    // Null read as a boolean gives none, like an absent key.
    for (const char* key : {"Int", "Absent", "Dangling", "Null"}) EXPECT_EQ(*r.boolean(d, key), std::nullopt) << key;
    EXPECT_EQ(*r.integer(d, "Null"), std::nullopt);
    EXPECT_EQ(*r.name(d, "NameRef"), std::optional<std::string_view>("Catalog"));
    // A string with the same text as a name is still not a name.
    EXPECT_EQ(*r.name(d, "NameAsString"), std::nullopt);
    EXPECT_EQ(*r.string(d, "NameAsString"), std::optional<std::string_view>("N"));
}

// A chain one hop longer than max_reference_depth and a chain that loops
// give the depth error naming the limit, whatever the kind asked for.
TEST(Resolver, ChainsPastTheLimitAndLoopsGiveTheDepthErrorOfTheLimit) {
    Fixture f;
    f.limits.max_reference_depth = 2;  // IntChain is two hops to the integer
    EXPECT_EQ(*f.resolver().integer(*f.dict.dictionary, "IntChain"), std::optional<int64_t>(7));
    // One hop is allowed but IntChain needs two (11 then 10), so the error carries the limit 1.
    f.limits.max_reference_depth = 1;
    auto shallow = f.resolver().integer(*f.dict.dictionary, "IntChain");
    ASSERT_FALSE(shallow);
    EXPECT_EQ(shallow.error(), PdfError::reference_depth_exceeded(1));

    f.limits.max_reference_depth = 8;
    const Resolver r = f.resolver();
    const pdf::Dictionary& d = *f.dict.dictionary;
    const PdfError depth_error = PdfError::reference_depth_exceeded(8);
    // depth_error() is the same value that every failed read below returns.
    EXPECT_EQ(r.depth_error(), depth_error);
    EXPECT_EQ(r.boolean(d, "Loop").error(), depth_error);
    EXPECT_EQ(r.integer(d, "Loop").error(), depth_error);
    EXPECT_EQ(r.name(d, "Loop").error(), depth_error);
    EXPECT_EQ(r.has_non_empty_string(d, "Loop").error(), depth_error);
}

TEST(Resolver, InheritedEntriesComeFromTheNearestAncestorThatHoldsThem) {
    pdf::Document doc;
    // The root, node 1, holds /Rotate and an empty /T.
    add_object(doc, 1, doc.dictionary({{"Rotate", integer(90)}, {"T", doc.string("")}}));
    add_object(doc, 2, doc.dictionary({{"Parent", ref(1)}, {"T", doc.string("x")}}));
    // Node 3 names itself as /Parent, so walking its ancestors loops.
    add_object(doc, 3, doc.dictionary({{"Parent", ref(3)}}));
    // The leaf is no numbered object; its chain runs leaf, node 2, node 1.
    const Object leaf = doc.dictionary({{"Parent", ref(2)}});
    finish_document(doc);
    SafetyLimits limits;
    StepBudget budget(10);
    const Resolver r(doc, limits, budget);

    // The leaf and node 2 lack /Rotate, so the walk climbs two steps to node 1 and returns its 90.
    auto rotate = r.inherited_entry(*leaf.dictionary, "Rotate");
    ASSERT_TRUE(rotate && *rotate);
    EXPECT_EQ((*rotate)->integer, 90);
    EXPECT_EQ(*r.inherited_entry(*leaf.dictionary, "Absent"), std::nullopt);
    // inherited() hands the nearest value found to the callback; this one answers true only for a
    // non-empty string.
    auto named = r.inherited(*leaf.dictionary, "T", [&](std::optional<Object> value) -> std::optional<bool> {
        return value && value->is_string() && !value->bytes().empty();
    });
    EXPECT_EQ(*named, std::optional<bool>(true));  // node 2 holds /T, so node 1 is never asked
    // Node 3 has no /Rotate and its /Parent is itself, so the climb repeats until the depth limit
    // ends it with an error.
    auto loop = r.inherited_entry(*doc.find(PdfObjectId{3, 0})->dictionary, "Rotate");
    ASSERT_FALSE(loop);
    EXPECT_EQ(loop.error().kind, PdfError::Kind::ReferenceDepthExceeded);

    EXPECT_TRUE(*r.has_non_empty_string(*doc.find(PdfObjectId{2, 0})->dictionary, "T"));
    // An empty string reads as false, and so does an integer, as /Rotate holds.
    EXPECT_FALSE(*r.has_non_empty_string(*doc.find(PdfObjectId{1, 0})->dictionary, "T"));
    EXPECT_FALSE(*r.has_non_empty_string(*doc.find(PdfObjectId{1, 0})->dictionary, "Rotate"));
    EXPECT_EQ(budget.used(), 0u);  // lookups charge nothing
}

TEST(Resolver, RectangleNeedsExactlyFourResolvedNumbers) {
    Fixture f;
    const Resolver r = f.resolver();
    const pdf::Dictionary& d = *f.dict.dictionary;
    // The second element ref(10) resolves to 7, so the result is {0, 7, 1.5, 4}.
    EXPECT_EQ(*r.rectangle(d, "Box"), std::optional<Rectangle>(Rectangle{0, 7, 1.5, 4}));
    EXPECT_EQ(*r.rectangle(d, "ShortBox"), std::nullopt);
    EXPECT_EQ(*r.rectangle(d, "NameBox"), std::nullopt);
    // An integer is not an array, so it gives none, not an error.
    EXPECT_EQ(*r.rectangle(d, "Int"), std::nullopt);
}

TEST(Resolver, ChargesPastTheBudgetGiveTheObjectCountError) {
    Fixture f;
    const Resolver r = f.resolver();
    // charge(3) spends the whole budget of three and still succeeds.
    EXPECT_TRUE(r.charge(3));
    auto spent = r.charge();
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error().kind, PdfError::Kind::ObjectCountExceeded);
    EXPECT_FALSE(r.charge());  // a spent budget stays spent
}

}  // namespace
}  // namespace tessora
