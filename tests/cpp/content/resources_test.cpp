// Resource lookup: category dictionaries as stored or referenced, the page
// resources as fallback, the names found only through inheritance, and keys.
#include "content/resources.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

namespace tessora::content {
namespace {

using test_support::add_object;
using test_support::integer;
using test_support::ref;

struct ResourceFixture {
    ResourceFixture() {
        font = add_object(doc, 10, doc.dictionary({{"Type", doc.name("Font")}}));
        pdf::Object fonts = add_object(doc, 11, doc.dictionary({{"F1", font}}));
        own = doc.dictionary({{"Font", fonts}, {"XObject", integer(3)}, {"Shading", ref(12)}}).dictionary;
        add_object(doc, 12, ref(12));  // a reference that loops
        page = doc.dictionary({{"Font", doc.dictionary({{"F2", doc.dictionary({})}, {"F\xFF", font}, {"F\xFE", font}})},
                               {"ExtGState", doc.dictionary({{"G1", integer(1)}})}})
                   .dictionary;
        test_support::finish_document(doc);
    }

    pdf::Document doc;
    pdf::Object font;
    const pdf::Dictionary* own = nullptr;
    const pdf::Dictionary* page = nullptr;
    SafetyLimits limits;
    StepBudget budget{limits.max_object_count};
    Resolver resolver{doc, limits, budget};
};

TEST(ResourceOnce, FindsEntriesAsStored) {
    ResourceFixture f;
    EXPECT_EQ(resource_once(f.resolver, f.own, ResourceCategory::Font, "F1").value(), f.font);
    EXPECT_EQ(resource_once(f.resolver, f.own, ResourceCategory::Font, "F9").value(), std::nullopt);
    EXPECT_EQ(resource_once(f.resolver, f.own, ResourceCategory::XObject, "X").value(), std::nullopt);
    EXPECT_EQ(resource_once(f.resolver, f.own, ResourceCategory::Pattern, "P").value(), std::nullopt);
    EXPECT_EQ(resource_once(f.resolver, nullptr, ResourceCategory::Font, "F1").value(), std::nullopt);
    EXPECT_EQ(resource_once(f.resolver, f.own, ResourceCategory::Shading, "S").error(),
              PdfError::reference_depth_exceeded(f.limits.max_reference_depth));
}

TEST(ResourceLookup, FallsBackToThePageAndNotesInheritedNames) {
    struct Case {
        const char* name;
        bool own_resources;  // false: the content has no resources of its own
        bool inherited;
        ResourceCategory category;
        std::string resource;
        bool found;
        std::set<std::string> noted;
        bool found_in_own = false;
    };
    const std::vector<Case> cases = {
        {"own resources", true, false, ResourceCategory::Font, "F1", true, {}, true},
        {"own resources inherited from the page tree", true, true, ResourceCategory::Font, "F1", true, {"F1"}, true},
        {"missing from own, found in the page's", true, false, ResourceCategory::Font, "F2", true, {"F2"}},
        {"names are kept as their bytes", true, false, ResourceCategory::Font, "F\xFF", true, {"F\xFF"}},
        {"another category of the page", true, false, ResourceCategory::ExtGState, "G1", true, {"G1"}},
        {"nowhere", true, false, ResourceCategory::Font, "F9", false, {}},
        {"no resources of its own", false, false, ResourceCategory::Font, "F2", true, {"F2"}},
    };
    for (const Case& c : cases) {
        ResourceFixture f;
        ContentResources resources{c.own_resources ? f.own : nullptr, f.page, c.inherited, true, false};
        ResourceLookup lookup(f.resolver, resources);
        auto entry = lookup.find(c.category, c.resource);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->has_value(), c.found) << c.name;
        EXPECT_EQ(lookup.inherited_names(), c.noted) << c.name;
        EXPECT_EQ(lookup.found_in_own(c.category, c.resource), c.found_in_own) << c.name;
    }
}

// A lookup asked again answers as the first time: per category, and noting
// a name again once it was forgotten.
TEST(ResourceLookup, AskedAgainAnswersAsTheFirstTime) {
    ResourceFixture f;
    ContentResources resources{f.own, f.page, true, true, false};
    ResourceLookup lookup(f.resolver, resources);
    for (int round = 0; round < 2; ++round) {
        auto font = lookup.find(ResourceCategory::Font, "F1");
        ASSERT_TRUE(font && *font);
        EXPECT_EQ(**font, f.font);
        for (const ResourceCategory other : {ResourceCategory::ExtGState, ResourceCategory::XObject}) {
            auto elsewhere = lookup.find(other, "F1");
            ASSERT_TRUE(elsewhere);
            EXPECT_EQ(*elsewhere, std::nullopt);
        }
        EXPECT_EQ(lookup.inherited_names(), std::set<std::string>{"F1"});
        EXPECT_TRUE(lookup.found_in_own(ResourceCategory::Font, "F1"));
        EXPECT_FALSE(lookup.found_in_own(ResourceCategory::ExtGState, "F1"));
        // What was found before a forget is found anew, and noted again.
        const uint64_t forgets = lookup.forgets();
        lookup.forget_inherited("F1");
        EXPECT_EQ(lookup.forgets(), forgets + 1);
        EXPECT_FALSE(lookup.found_in_own(ResourceCategory::Font, "F1"));
        EXPECT_TRUE(lookup.inherited_names().empty());
    }
}

// Forgetting a name forgets its bytes alone, not the names a message would
// show alike.
TEST(ResourceLookup, ForgettingANameKeepsNamesThatDifferInBytesThatAreNotText) {
    ResourceFixture f;
    ContentResources resources{f.own, f.page, false, true, false};
    ResourceLookup lookup(f.resolver, resources);
    for (const char* name : {"F\xFE", "F\xFF"}) {
        auto font = lookup.find(ResourceCategory::Font, name);
        ASSERT_TRUE(font && *font) << name;
    }
    lookup.forget_inherited("F\xFF");
    EXPECT_EQ(lookup.inherited_names(), std::set<std::string>{"F\xFE"});
}

TEST(ResourceKeys, EachDirectDictionaryIsOneKeyNumberedByItsFirstUse) {
    pdf::Document doc;
    const pdf::Object first = doc.dictionary({{"Type", doc.name("Font")}});
    const pdf::Object twin = doc.dictionary({{"Type", doc.name("Font")}});  // equal, yet another dictionary
    const pdf::Object array = doc.array({integer(1)});
    DirectResourceKeys keys;
    const ResourceKey twin_key = keys.key(twin);
    const ResourceKey first_key = keys.key(first);
    // A copy of the stored value leads to the same dictionary: its key.
    EXPECT_EQ(keys.key(pdf::Object(first)), first_key);
    EXPECT_EQ(keys.key(twin), twin_key);
    EXPECT_NE(first_key, twin_key);
    EXPECT_EQ(twin_key, ResourceKey::direct(DirectResource{0, 0, twin.dictionary}));
    EXPECT_EQ(first_key, ResourceKey::direct(DirectResource{1, 0, first.dictionary}));
    // Ordered by first use, after every object and text key, whatever the
    // addresses.
    EXPECT_LT(twin_key, first_key);
    EXPECT_LT(ResourceKey::text("page 9"), twin_key);
    EXPECT_LT(ResourceKey::object({900, 0}), twin_key);
    EXPECT_NE(keys.key(array), first_key);
    // Values without an identity of their own share one key.
    EXPECT_EQ(keys.key(integer(1)), keys.key(doc.name("F1")));
    EXPECT_NE(keys.key(integer(1)), first_key);
}

}  // namespace
}  // namespace tessora::content
