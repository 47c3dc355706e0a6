#include "core/object_key.h"

#include "pdf/object.h"

#include <gtest/gtest.h>

#include <unordered_set>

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

}  // namespace
}  // namespace tessora
