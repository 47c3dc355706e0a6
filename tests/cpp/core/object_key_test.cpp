#include "core/object_key.h"

#include "pdf/object.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessora {
namespace {

TEST(ObjectKey, AnIdAndAnAddressAreKeysOfTheirOwn) {
    const PdfObjectId id{7, 0};
    const pdf::Dictionary dictionary;
    const pdf::Dictionary other;

    const auto reference = ObjectKey::of(pdf::Object::make_reference(id));
    ASSERT_TRUE(reference);
    EXPECT_TRUE(reference->is_indirect());
    EXPECT_EQ(reference->id(), id);
    EXPECT_EQ(*reference, ObjectKey::indirect(id));

    const auto direct = ObjectKey::of(pdf::Object::make_dictionary(&dictionary));
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->is_indirect());
    EXPECT_EQ(direct->address(), &dictionary);

    // Scalars have no identity of their own.
    EXPECT_FALSE(ObjectKey::of(pdf::Object::make_integer(7)));
    EXPECT_FALSE(ObjectKey::of(pdf::Object::null()));

    std::unordered_set<ObjectKey> keys{*reference, *direct};
    EXPECT_FALSE(keys.insert(ObjectKey::indirect(id)).second);
    EXPECT_FALSE(keys.insert(ObjectKey::direct(&dictionary)).second);
    EXPECT_TRUE(keys.insert(ObjectKey::direct(&other)).second);
    EXPECT_TRUE(keys.insert(ObjectKey::indirect(PdfObjectId{7, 1})).second);
    EXPECT_EQ(keys.size(), 4u);
}

// The caches of the font checks keep values by an object's key paired with
// how it was read, and by keys of their own in ordered maps: each kind of map
// computes a value once per key and keeps no error.
template <typename Map>
void expect_memo_keeps_values_not_errors(Map memo, typename Map::key_type key, typename Map::key_type other) {
    int computed = 0;
    auto count = [&]() -> Result<int, std::string> { return ++computed; };
    auto fail = [&]() -> Result<int, std::string> {
        ++computed;
        return unexpected(std::string("unreadable"));
    };

    const auto failed = memoised(memo, key, fail);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "unreadable");
    EXPECT_TRUE(memo.empty());

    // Asked again after the error, the value is computed, here on the way to
    // another key's value; later asks find both.
    const auto outer = memoised(memo, other, [&]() -> Result<int, std::string> {
        auto inner = memoised(memo, key, count);
        if (!inner) return unexpected(inner.error());
        return **inner + 40;
    });
    ASSERT_TRUE(outer);
    EXPECT_EQ(**outer, 42);
    const auto first = memoised(memo, key, fail);
    ASSERT_TRUE(first);
    EXPECT_EQ(**first, 2);
    EXPECT_EQ(*memoised(memo, other, fail), *outer);
    EXPECT_EQ(memo.size(), 2u);
    EXPECT_EQ(computed, 2);
}

TEST(Memoised, KeepsEachValueOnceAndNoErrorInEveryKindOfMap) {
    const pdf::Dictionary dictionary;
    const ObjectKey direct = ObjectKey::direct(&dictionary);
    expect_memo_keeps_values_not_errors(std::unordered_map<ObjectKey, int>{}, direct, ObjectKey::indirect({3, 0}));
    // One stream read two ways is two entries.
    expect_memo_keeps_values_not_errors(std::unordered_map<std::pair<ObjectKey, bool>, int, ObjectKeyAndHash>{},
                                        {direct, true}, {direct, false});
    expect_memo_keeps_values_not_errors(std::map<std::pair<int, int>, int>{}, {1, 2}, {2, 1});
}

}  // namespace
}  // namespace tessora
