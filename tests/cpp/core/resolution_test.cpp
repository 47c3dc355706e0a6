/*
 * Tests for the helpers that follow PDF indirect references: the `Visited` and `VisitedObjects` id
 * sets, `resolve` and `resolve_optional`, the typed entry readers, and `walk_inherited` climbing
 * /Parent links. Each test builds a small `pdf::Document` with the doc_builder helpers and calls
 * `finish_document` before any lookup. The randomized tests check the sets against `std::set` as a
 * reference model. Failures are checked by error kind and payload, and depth errors must carry the
 * exact limit the caller passed in.
 */
#include "core/object_resolution.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tessora::core::object_resolution {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::boolean;
using test_support::finish_document;
using test_support::integer;
using test_support::real;
using test_support::ref;

// Matches only depth errors whose `first` field equals the configured limit, so a test can also
// confirm which limit was reported, including `size_t` max.
bool is_depth_error(const PdfError& e, uint64_t limit) {
    return e.kind == PdfError::Kind::ReferenceDepthExceeded && e.first == limit;
}
bool is_missing_object(const PdfError& e) {
    // A dangling reference has no kind of its own: it is an `UnexpectedType` error told apart by
    // its text, so both must match.
    return e.kind == PdfError::Kind::UnexpectedType && e.text == "missing indirect object";
}

// A chain 1 0 R -> 2 0 R -> ... -> length 0 R -> the integer 42.
void add_chain(pdf::Document& doc, uint32_t length) {
    // For length 5, objects 1 to 4 each point to the next and object 5 holds 42, so resolving from
    // 1 0 R takes five dereferences.
    for (uint32_t n = 1; n < length; ++n) add_object(doc, n, ref(n + 1));
    add_object(doc, length, integer(42));
}

// The set holds its first eight ids without spilling, and the ninth insert spills. Membership,
// duplicate rejection and insertion order must all survive the spill.
TEST(Visited, SpillsPastEightAndKeepsEveryIdFindable) {
    Visited visited;
    for (uint32_t n = 1; n <= 8; ++n) EXPECT_TRUE(visited.insert({n, 0}));
    EXPECT_FALSE(visited.spilled());
    EXPECT_TRUE(visited.insert({9, 0}));
    EXPECT_TRUE(visited.spilled());
    for (uint32_t n = 1; n <= 9; ++n) {
        EXPECT_TRUE(visited.contains({n, 0}));
        EXPECT_FALSE(visited.insert({n, 0})) << n;
    }
    EXPECT_FALSE(visited.contains({1, 1}));  // the generation counts
    ASSERT_EQ(visited.size(), 9u);
    // `ids()` keeps insertion order across the spill, so index n - 1 holds number n.
    for (uint32_t n = 1; n <= 9; ++n) EXPECT_EQ(visited.ids()[n - 1], (PdfObjectId{n, 0}));
}

TEST(Visited, AgreesWithAnOrderedSetOnRandomIds) {
    // The fixed seed makes failures repeatable. Numbers below 600 and generations 0 to 2 give 1800
    // possible ids for 5000 draws, so duplicates are frequent.
    std::mt19937 rng(7);
    Visited visited;
    std::set<PdfObjectId> reference;
    std::vector<PdfObjectId> order;
    for (int i = 0; i < 5000; ++i) {
        PdfObjectId id{uint32_t(rng() % 600), uint16_t(rng() % 3)};
        bool added = reference.insert(id).second;
        // Only ids accepted for the first time are recorded, which gives the exact sequence
        // `ids()` must reproduce.
        if (added) order.push_back(id);
        ASSERT_EQ(visited.insert(id), added);
    }
    ASSERT_EQ(visited.size(), reference.size());
    // The four-iterator form of `std::equal` also fails when the lengths differ.
    EXPECT_TRUE(std::equal(order.begin(), order.end(), visited.ids().begin(), visited.ids().end()));
}

// Ids inside and far outside the bits, with other generations of the same
// numbers, are each added once, whatever the table (empty, sparse or dense).
TEST(VisitedObjects, AgreesWithAnOrderedSetWhateverTheTable) {
    // A zero skips the loop and leaves the table empty. 40 fills objects 1 to 40 densely, and
    // 100000 adds one far-off number that leaves the table sparse.
    for (const uint32_t highest : {0u, 40u, 100000u}) {
        pdf::Document doc;
        if (highest > 0) {
            for (uint32_t n = 1; n <= 40; ++n) add_object(doc, n, integer(n));
            add_object(doc, highest, integer(0));
        }
        finish_document(doc);
        std::mt19937 rng(highest + 3);
        VisitedObjects visited(doc);
        std::set<PdfObjectId> reference;
        for (int i = 0; i < 5000; ++i) {
            // One draw in four takes a full 32-bit number, usually far beyond any stored object.
            // The rest stay below 400 and overlap the stored range.
            const uint32_t number = rng() % 4 == 0 ? uint32_t(rng()) : uint32_t(rng() % 400);
            const PdfObjectId id{number, uint16_t(rng() % 4 == 0 ? 1 : 0)};
            // Streaming `highest` and `number` names the table and the id that failed.
            ASSERT_EQ(visited.insert(id), reference.insert(id).second) << highest << " " << number;
        }
    }
}

TEST(Resolve, DirectObjectsComeBackUnchangedUnderAnyLimit) {
    pdf::Document doc;
    finish_document(doc);
    // A direct object needs no dereference, so even a limit of zero returns it.
    for (size_t limit : {size_t(0), size_t(1), std::numeric_limits<size_t>::max()}) {
        auto r = resolve(doc, integer(7), limit);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->integer, 7);
    }
}

TEST(Resolve, ChainOfExactlyTheLimitResolvesOneMoreFails) {
    pdf::Document doc;
    add_chain(doc, 5);  // five references to follow from 1 0 R
    finish_document(doc);
    // A limit of 5 covers exactly the five dereferences. With 4 the call fails, and `to_string`
    // shows the configured 4.
    auto ok = resolve(doc, ref(1), 5);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->integer, 42);
    auto too_deep = resolve(doc, ref(1), 4);
    ASSERT_FALSE(too_deep);
    EXPECT_TRUE(is_depth_error(too_deep.error(), 4));
    EXPECT_EQ(too_deep.error().to_string(), "reference chain exceeds the configured depth of 4");
}

TEST(Resolve, CyclesFailWithTheDepthErrorWhateverTheLimit) {
    pdf::Document doc;
    add_object(doc, 5, ref(5));          // refers to itself
    add_object(doc, 6, ref(7));
    add_object(doc, 7, ref(6));          // two-object loop
    finish_document(doc);
    // Cycles are reported as depth errors, not as a separate kind. The error is expected even at
    // `size_t` max, where no chain in this document could use up the count, and it still carries
    // the configured limit.
    for (size_t limit : {size_t(256), std::numeric_limits<size_t>::max()}) {
        auto self = resolve(doc, ref(5), limit);
        ASSERT_FALSE(self);
        EXPECT_TRUE(is_depth_error(self.error(), limit));
        // `resolve_optional` reports a loop as an error, not as an absent value.
        auto loop = resolve_optional(doc, ref(6), limit);
        ASSERT_FALSE(loop);
        EXPECT_TRUE(is_depth_error(loop.error(), limit));
    }
}

TEST(Resolve, LongChainUnderAHugeLimitResolves) {
    pdf::Document doc;
    add_chain(doc, 20000);
    finish_document(doc);
    // A chain of twenty thousand hops must resolve under the maximum limit.
    auto r = resolve(doc, ref(1), std::numeric_limits<size_t>::max());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->integer, 42);
}

TEST(Resolve, DepthZeroTellsExistingFromDanglingReferences) {
    pdf::Document doc;
    add_object(doc, 1, integer(1));
    finish_document(doc);
    // With a zero limit, a reference to an existing object fails with the depth error. A dangling
    // one is still reported as missing, so the missing case wins over the depth check.
    auto existing = resolve(doc, ref(1), 0);
    ASSERT_FALSE(existing);
    EXPECT_TRUE(is_depth_error(existing.error(), 0));
    auto existing_optional = resolve_optional(doc, ref(1), 0);
    ASSERT_FALSE(existing_optional);
    EXPECT_TRUE(is_depth_error(existing_optional.error(), 0));

    auto dangling = resolve(doc, ref(2), 0);
    ASSERT_FALSE(dangling);
    EXPECT_TRUE(is_missing_object(dangling.error()));
    EXPECT_EQ(dangling.error().to_string(), "required object has an unexpected type: missing indirect object");
    auto dangling_optional = resolve_optional(doc, ref(2), 0);
    // `resolve_optional` turns a missing object into a successful empty optional, where `resolve`
    // returns an error.
    ASSERT_TRUE(dangling_optional);
    EXPECT_FALSE(dangling_optional->has_value());
}

TEST(Resolve, MissingIsToldApartFromNull) {
    pdf::Document doc;
    add_object(doc, 1, Object::null());
    add_object(doc, 2, ref(3));  // 3 0 is absent: dangling at the end of a chain
    add_object(doc, 4, integer(4), 1);
    finish_document(doc);

    // A stored null is a present value, unlike a missing object, so the optional holds a null
    // object.
    auto stored_null = resolve_optional(doc, ref(1), 10);
    ASSERT_TRUE(stored_null);
    ASSERT_TRUE(stored_null->has_value());
    EXPECT_TRUE((*stored_null)->is_null());

    // A chain that ends at an absent object is treated the same as a reference that is dangling at
    // its start.
    auto chain_to_nothing = resolve(doc, ref(2), 10);
    ASSERT_FALSE(chain_to_nothing);
    EXPECT_TRUE(is_missing_object(chain_to_nothing.error()));
    auto chain_to_nothing_optional = resolve_optional(doc, ref(2), 10);
    ASSERT_TRUE(chain_to_nothing_optional);
    EXPECT_FALSE(chain_to_nothing_optional->has_value());

    // Lookups match number and generation exactly.
    EXPECT_TRUE(resolve(doc, ref(4, 1), 10));
    // Object 4 exists only in generation 1, so 4 0 R counts as missing.
    auto wrong_generation = resolve(doc, ref(4, 0), 10);
    ASSERT_FALSE(wrong_generation);
    EXPECT_TRUE(is_missing_object(wrong_generation.error()));
}

TEST(TypedReaders, NonEmptyStringEntry) {
    pdf::Document doc;
    add_object(doc, 3, doc.string("x"));
    add_object(doc, 5, ref(5));
    auto dict = doc.dictionary({
        {"Empty", doc.string("")},
        {"Name", doc.name("x")},
        {"Text", doc.string("T")},
        {"TextRef", ref(3)},
        {"Dangling", ref(4)},
        {"Loop", ref(5)},
    });
    finish_document(doc);
    const pdf::Dictionary& d = *dict.dictionary;
    // Only a non-empty string counts. A name fails even when non-empty, and empty, dangling or
    // absent entries give false rather than an error.
    EXPECT_FALSE(*has_non_empty_string_entry(doc, d, "Empty", 8));
    EXPECT_FALSE(*has_non_empty_string_entry(doc, d, "Name", 8));
    EXPECT_FALSE(*has_non_empty_string_entry(doc, d, "Dangling", 8));
    EXPECT_FALSE(*has_non_empty_string_entry(doc, d, "Absent", 8));
    EXPECT_TRUE(*has_non_empty_string_entry(doc, d, "Text", 8));
    EXPECT_TRUE(*has_non_empty_string_entry(doc, d, "TextRef", 8));
    // A depth error from resolving the entry is passed up instead of being read as false.
    auto loop = has_non_empty_string_entry(doc, d, "Loop", 8);
    ASSERT_FALSE(loop);
    EXPECT_TRUE(is_depth_error(loop.error(), 8));
}

TEST(ContainsKey, DirectNullIsAbsentButAnyReferenceIsPresent) {
    pdf::Document doc;
    add_object(doc, 9, Object::null());
    auto dict = doc.dictionary({{"Null", Object::null()}, {"RefToNull", ref(9)}, {"RefToNothing", ref(10)},
                                {"Zero", integer(0)}});
    finish_document(doc);
    const pdf::Dictionary& d = *dict.dictionary;
    // `contains_key` does not resolve references. A direct null counts as absent, while any
    // reference counts as present, even one to null or to nothing.
    EXPECT_FALSE(contains_key(d, "Null"));
    EXPECT_FALSE(contains_key(d, "Absent"));
    EXPECT_TRUE(contains_key(d, "RefToNull"));
    EXPECT_TRUE(contains_key(d, "RefToNothing"));
    EXPECT_TRUE(contains_key(d, "Zero"));
}

// Callbacks shaped like the callers': resources take only a dictionary, /TU
// answers for the nearest node whatever it finds.
std::optional<const pdf::Dictionary*> resources_reader(std::optional<Object> value) {
    // Any value that is not a dictionary, including a missing one, gives no resources.
    if (value && value->is_dictionary()) return value->dictionary;
    return std::nullopt;
}
std::optional<bool> tu_reader(std::optional<Object> value) {
    // Always returns an engaged optional. Whichever node holds /TU therefore decides the answer,
    // even when the value is empty or not a string.
    return value && value->is_string() && !value->bytes().empty();
}

TEST(WalkInherited, NearestNodeHoldingTheKeyDecides) {
    pdf::Document doc;
    auto root_resources = doc.dictionary({{"Font", doc.dictionary({})}});
    add_object(doc, 7, doc.array({integer(1)}));
    add_object(doc, 1, doc.dictionary({{"Type", doc.name("Pages")}, {"Resources", root_resources},
                                       {"TU", doc.string("root")}}));
    // Object 2's empty /TU lies between the page and the root and shadows the root's "root".
    add_object(doc, 2, doc.dictionary({{"Parent", ref(1)}, {"TU", doc.string("")}}));
    auto own = doc.dictionary({{"Parent", ref(1)}, {"Resources", ref(7)}});
    auto inherits = doc.dictionary({{"Parent", ref(2)}});
    auto dangling = doc.dictionary({{"Parent", ref(1)}, {"Resources", ref(40)}});
    finish_document(doc);
    SafetyLimits limits;

    // The walk goes from `inherits` to object 2, which has no /Resources, then to object 1.
    // Comparing pointers shows the root's own dictionary is returned.
    auto from_root = walk_inherited(doc, *inherits.dictionary, limits, "Resources", resources_reader);
    ASSERT_TRUE(from_root);
    EXPECT_EQ(*from_root, std::optional<const pdf::Dictionary*>(root_resources.dictionary));

    // The page's own /Resources is an array: none, the parent's is not consulted.
    auto own_array = walk_inherited(doc, *own.dictionary, limits, "Resources", resources_reader);
    ASSERT_TRUE(own_array);
    EXPECT_EQ(*own_array, std::nullopt);

    int calls = 0;
    // /Resources points at the absent object 40. The callback is called once, with an empty
    // optional, and its answer stands without a climb to the parent.
    auto dangling_value = walk_inherited(doc, *dangling.dictionary, limits, "Resources",
                                         [&](std::optional<Object> v) -> std::optional<int> {
                                             ++calls;
                                             return v ? 1 : 0;
                                         });
    ASSERT_TRUE(dangling_value);
    EXPECT_EQ(*dangling_value, std::optional<int>(0));
    EXPECT_EQ(calls, 1);

    // /TU: the nearest holder has an empty string, so the answer is false.
    auto tu = walk_inherited(doc, *inherits.dictionary, limits, "TU", tu_reader);
    ASSERT_TRUE(tu);
    EXPECT_EQ(*tu, std::optional<bool>(false));
    // `tu_reader` never returns nullopt, so a nullopt result shows no node held the key and the
    // reader was never called.
    auto no_tu = walk_inherited(doc, *own.dictionary, limits, "Absent", tu_reader);
    ASSERT_TRUE(no_tu);
    EXPECT_EQ(*no_tu, std::nullopt);
}

TEST(WalkInherited, ParentsThatEndTheWalk) {
    pdf::Document doc;
    add_object(doc, 1, integer(5));
    add_object(doc, 2, doc.stream(doc.dictionary({{"K", integer(2)}}).dictionary, "data"));
    auto to_integer = doc.dictionary({{"Parent", ref(1)}});
    auto to_nothing = doc.dictionary({{"Parent", ref(3)}});
    auto to_stream = doc.dictionary({{"Parent", ref(2)}});
    auto to_direct = doc.dictionary({{"Parent", doc.dictionary({{"K", integer(9)}})}});
    finish_document(doc);
    SafetyLimits limits;
    auto read_int = [](std::optional<Object> v) -> std::optional<int64_t> {
        if (v && v->is_integer()) return v->integer;
        return std::nullopt;
    };
    // A parent that is an integer or a dangling reference ends the walk with no value, not an
    // error. A stream parent is searched through its dictionary, and a direct dictionary parent is
    // followed.
    EXPECT_EQ(*walk_inherited(doc, *to_integer.dictionary, limits, "K", read_int), std::nullopt);
    EXPECT_EQ(*walk_inherited(doc, *to_nothing.dictionary, limits, "K", read_int), std::nullopt);
    EXPECT_EQ(*walk_inherited(doc, *to_stream.dictionary, limits, "K", read_int), std::optional<int64_t>(2));
    EXPECT_EQ(*walk_inherited(doc, *to_direct.dictionary, limits, "K", read_int), std::optional<int64_t>(9));
}

TEST(WalkInherited, LoopsAndLongChainsFailWithTheDepthError) {
    pdf::Document doc;
    // Objects 1 and 2 are each other's parent, forming a two-node loop.
    add_object(doc, 1, doc.dictionary({{"Parent", ref(2)}}));
    add_object(doc, 2, doc.dictionary({{"Parent", ref(1)}}));
    add_object(doc, 3, doc.dictionary({{"Parent", ref(3)}}));  // its own parent
    // 10 -> 11 -> ... -> 19, which holds the key: nine /Parent hops from 10.
    for (uint32_t n = 10; n < 19; ++n) add_object(doc, n, doc.dictionary({{"Parent", ref(n + 1)}}));
    add_object(doc, 19, doc.dictionary({{"K", integer(19)}}));
    finish_document(doc);
    auto read_any = [](std::optional<Object> v) -> std::optional<bool> { return v.has_value(); };

    for (size_t depth : {size_t(256), std::numeric_limits<size_t>::max()}) {
        SafetyLimits limits;
        limits.max_reference_depth = depth;
        for (uint32_t start : {1u, 3u}) {
            // Looking up an absent key keeps the walk climbing until the loop stops it, and the
            // error carries the configured depth, even at `size_t` max.
            auto r = walk_inherited(doc, *doc.find(start, 0)->dictionary, limits, "Absent", read_any);
            ASSERT_FALSE(r);
            EXPECT_TRUE(is_depth_error(r.error(), depth));
        }
    }

    SafetyLimits nine;
    nine.max_reference_depth = 9;
    // Reaching object 19 from object 10 takes nine /Parent hops, so a limit of 9 succeeds and a
    // limit of 8 fails with the depth error.
    auto reached = walk_inherited(doc, *doc.find(10, 0)->dictionary, nine, "K", read_any);
    ASSERT_TRUE(reached);
    EXPECT_EQ(*reached, std::optional<bool>(true));
    SafetyLimits eight;
    eight.max_reference_depth = 8;
    auto short_of_it = walk_inherited(doc, *doc.find(10, 0)->dictionary, eight, "K", read_any);
    ASSERT_FALSE(short_of_it);
    EXPECT_TRUE(is_depth_error(short_of_it.error(), 8));
}

}  // namespace
}  // namespace tessora::core::object_resolution
