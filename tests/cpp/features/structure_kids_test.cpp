/*
 * Tests how an element's direct kids are read and the verdicts drawn from them. ask() builds a Div
 * whose /K holds kids described by short strings and reads them with read_direct_kids, using a
 * role map that maps MyLI to LI. It then either asks any_direct_structure_kid one KidTest or hands
 * the kids to a given function. The cases pin each test's verdict, the caption-position check,
 * when an unresolvable kid becomes an error, and how a single kid and the object-count limit
 * change what is read.
 */
#include "features/structure_kids.h"

#include "structure_tree_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora::features::structure {
namespace {

using namespace test_tree;

// The element's kids: stored elements named by type, "#n" for the integer n,
// "MCR" for a marked-content reference, "loop" for a circular reference.
Object kids_of(Tree& t, const std::vector<std::string>& kinds) {
    std::vector<Object> kids;
    for (const std::string& kind : kinds) {
        if (kind.starts_with("#")) {
            // "#3" becomes the integer 3; stoll throws on text after the # that is not a number.
            kids.push_back(integer(std::stoll(kind.substr(1))));
        } else if (kind == "MCR") {
            kids.push_back(t.doc.dictionary({{"Type", t.name("MCR")}, {"MCID", integer(0)}}));
        } else if (kind == "loop") {
            // Objects 900 and 901 refer to each other, so the kid ref 900 cannot be resolved.
            // Using "loop" twice in one list writes the same two objects again.
            add_object(t.doc, 900, ref(901));
            add_object(t.doc, 901, ref(900));
            kids.push_back(ref(900));
        } else {
            kids.push_back(t.element(t.doc.store_bytes(kind)));
        }
    }
    return t.doc.array(kids);
}

Result<bool, PdfError> ask(const std::vector<std::string>& kinds, KidTest test, std::string_view named = {},
                           std::function<Result<bool, PdfError>(const DirectKids&)> direct = {}) {
    Tree t;
    const Object element = t.doc.dictionary({{"S", t.name("Div")}, {"K", kids_of(t, kinds)}});
    RoleMap role_map;
    // Only MyLI is mapped, so any other non-standard type, such as Unmapped or Odd, stays
    // unmapped.
    role_map.entries.emplace("MyLI", RoleMap::Entry{"LI", 1, std::string_view("LI")});
    // The document is finished after every object, any loop included, has been added, and before
    // the resolver is built over it.
    test_support::finish_document(t.doc);
    const test_support::FreshResolver resolver(t.doc);
    auto kids = read_direct_kids(resolver, *element.dictionary, role_map);
    // A failure while reading the kids is passed out as the answer's error.
    if (!kids) return unexpected(kids.error());
    // When a direct function is given, the KidTest and the name are ignored.
    if (direct) return direct(*kids);
    return any_direct_structure_kid(*kids, test, named);
}

TEST(StructureKidTests, VerdictsByTypeAndPosition) {
    using enum KidTest;
    struct Case {
        std::vector<std::string> kids;
        KidTest test;
        std::string_view named;
        bool expected;
    };
    // MCRs and integers are allowed in rows and lists. An unmapped kid makes a list invalid but
    // not a row, and MyLI counts as LI through the role map.
    const Case cases[] = {
        {{"TD", "MCR", "#3", "Span"}, TableRowContainsInvalidChild, {}, true},
        {{"TD", "Unmapped", "TH"}, TableRowContainsInvalidChild, {}, false},
        {{"LI", "Unmapped"}, ListContainsInvalidChild, {}, true},
        {{"LI", "MyLI", "Caption", "L", "#0", "MCR"}, ListContainsInvalidChild, {}, false},
        {{"Lbl", "LBody"}, ListItemContainsInvalidChild, {}, false},
        {{"Lbl", "P"}, ListItemContainsInvalidChild, {}, true},
        {{"Caption", "THead", "TBody", "TFoot", "TR"}, TableContainsInvalidChild, {}, false},
        {{"TR", "TD"}, TableContainsInvalidChild, {}, true},
        {{"TR", "TR"}, TableSectionContainsInvalidChild, {}, false},
        {{"TR", "Odd"}, TableSectionContainsInvalidChild, {}, true},
        {{"LI", "Caption"}, ContainsCaptionNotFirst, {}, true},
        {{"Caption", "LI"}, ContainsCaptionNotFirst, {}, false},
        {{"Unmapped", "Caption"}, ContainsCaptionNotFirst, {}, true},
        {{"#1", "MCR", "Caption"}, ContainsCaptionNotFirst, {}, false},
        {{"H", "P", "H"}, ContainsMultipleHChildren, {}, true},
        {{"H", "H1", "Unmapped"}, ContainsMultipleHChildren, {}, false},
        {{"Caption", "TR", "Caption"}, TableContainsMultipleChildren, "Caption", true},
        {{"THead", "TBody"}, TableContainsMultipleChildren, "THead", false},
        {{"THead", "TR"}, TableContainsChildWithoutOther, "THead", true},
        {{"THead", "TBody"}, TableContainsChildWithoutOther, "THead", false},
        {{"TBody", "TFoot"}, TableContainsChildWithoutOther, "TFoot", false},
        {{"TBody"}, TableContainsChildWithoutOther, "THead", false},
    };
    for (const Case& c : cases) {
        auto answer = ask(c.kids, c.test, c.named);
        ASSERT_TRUE(answer);
        std::string kids;
        for (const auto& kid : c.kids) kids += kid + " ";
        EXPECT_EQ(*answer, c.expected) << "test " << int(c.test) << " over " << kids;
    }
}

TEST(StructureKidTests, CaptionPositionCountsOnlyResolvedKids) {
    // A caption first or last is fine and one between rows is misplaced. An unmapped kid before
    // the caption is not counted.
    auto caption_misplaced = [](const DirectKids& kids) { return table_contains_caption_not_first_or_last(kids); };
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"Caption", "TR", "TR"}, false}, {{"TR", "TR", "Caption"}, false}, {{"TR", "Caption", "TR"}, true},
        {{"Unmapped", "Caption", "TR"}, false}, {{"Caption", "TR"}, false},
    };
    for (const auto& [kids, expected] : cases) {
        auto answer = ask(kids, {}, {}, caption_misplaced);
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, expected) << kids.size();
    }
}

// A kid that cannot be resolved is an error only for a test that needs it.
TEST(StructureKidTests, AnUnresolvableKidMattersOnlyWhenReached) {
    using enum KidTest;
    // The deciding kid comes before the loop, so each answer is given without reaching it.
    EXPECT_TRUE(ask({"LI", "P", "loop"}, ListContainsInvalidChild).value());
    EXPECT_TRUE(ask({"H", "H", "loop"}, ContainsMultipleHChildren).value());
    EXPECT_FALSE(ask({"THead", "TBody", "loop"}, TableContainsChildWithoutOther, "THead").value());
    // Here the loop is reached before a verdict is possible, so each answer is the depth error.
    for (auto answer : {ask({"LI", "loop", "P"}, ListContainsInvalidChild), ask({"H", "loop"}, ContainsMultipleHChildren),
                        ask({"THead", "loop"}, TableContainsChildWithoutOther, "THead"),
                        ask({"TR", "Caption", "TR", "loop"}, {}, {},
                            [](const DirectKids& kids) { return table_contains_caption_not_first_or_last(kids); })}) {
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), PdfError::reference_depth_exceeded(256));
    }
}

TEST(StructureKidTests, ASingleKidIsOneKidWhateverTheLimit) {
    Tree t;
    const Object only = t.element("H");
    const Object element = t.doc.dictionary({{"S", t.name("Div")}, {"K", only}});
    const Object listed = t.doc.dictionary({{"S", t.name("Div")}, {"K", t.doc.array({only, only})}});
    test_support::finish_document(t.doc);
    // A limit of zero objects empties a /K that is an array, but not a /K that is a single kid.
    SafetyLimits no_kids;
    no_kids.max_object_count = 0;
    for (const SafetyLimits& limits : {SafetyLimits{}, no_kids}) {
        const test_support::FreshResolver resolver(t.doc, limits);
        auto single = read_direct_kids(resolver, *element.dictionary, RoleMap{});
        ASSERT_TRUE(single);
        ASSERT_EQ(single->kids.size(), 1u);
        EXPECT_EQ(single->kids[0].object_id, only.reference);
        EXPECT_FALSE(any_direct_structure_kid(*single, KidTest::ContainsMultipleHChildren).value());
        auto pair = read_direct_kids(resolver, *listed.dictionary, RoleMap{});
        ASSERT_TRUE(pair);
        // The same H listed twice still yields two kids under the default limits.
        EXPECT_EQ(pair->kids.size(), limits.max_object_count == 0 ? 0u : 2u);
    }
}

}  // namespace
}  // namespace tessora::features::structure
