/*
 * Tests the structure tree checks, through document_features::inspect, and the role map helpers,
 * called directly. Role maps are built with role_map_of and read with read_role_map. The
 * resolution functions are compared with plain step-by-step models written here, for every step
 * limit up to a small bound. The walk tests use inspect_tree to put the catalog at object 1 and
 * the root at object 2, with elements at 3 and above. They check marked content references, /Lang
 * findings, role map flags, and the depth and object count limits that end the walk with an error.
 */
#include "features/structure_tree.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace tessora::features::structure {
namespace {

using document_features::DocumentFeatureSummary;
using document_features::inspect;

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::ref;

using Entries = std::vector<pdf::DictionaryEntry>;

// Inspects a document whose catalog (object 1) has /StructTreeRoot 2 0 R with
// the given root entries.
Result<DocumentFeatureSummary, PdfError> inspect_tree(pdf::Document& doc, const Entries& root,
                                                      SafetyLimits limits = {}) {
    // The root is stored first and the catalog then points at it; the walk starts from the root's
    // /K.
    const Object root_ref = add_object(doc, 2, doc.dictionary(root));
    finish_document(
        doc, add_object(doc, 1, doc.dictionary({{"Type", doc.name("Catalog")}, {"StructTreeRoot", root_ref}})));
    return test_support::inspect_in_fresh_context(doc, inspect, limits);
}

Object role_map_of(pdf::Document& doc, const std::vector<std::pair<std::string, std::string>>& mapping) {
    Entries entries;
    // Keys go in as raw bytes, so a map can hold any key; targets are names.
    for (const auto& [from, to] : mapping) entries.push_back({doc.store_bytes(from), doc.name(to)});
    return doc.dictionary(entries);
}

// Resolution as the rules describe it: one lookup per step, from scratch.
std::optional<std::string> resolve_step_by_step(const std::map<std::string, std::string>& mapping,
                                                std::string name, size_t limit) {
    // Each pass is one step: a standard name ends the walk, a missing entry gives no type, and
    // reaching the limit while still mapping also gives no type, which is how cycles end. The
    // standard check comes first, so a remapped standard name resolves to itself. A chain of k
    // mappings needs limit k + 1: A to B to C to Table resolves at limit 4 but not at 3. Limit 0
    // resolves nothing, not even a standard name.
    for (size_t step = 0; step < limit; ++step) {
        if (is_standard_structure_type(name)) return name;
        auto found = mapping.find(name);
        if (found == mapping.end()) return std::nullopt;
        name = found->second;
    }
    return std::nullopt;
}

// Follows the same walk, but returns true only when a non-standard name with no entry is reached
// within the limit. A standard end or an exhausted limit both give false.
bool unmapped_step_by_step(const std::map<std::string, std::string>& mapping, std::string name, size_t limit) {
    for (size_t step = 0; step < limit; ++step) {
        if (is_standard_structure_type(name)) return false;
        auto found = mapping.find(name);
        if (found == mapping.end()) return true;
        name = found->second;
    }
    return false;
}

// Covers no map; one mapping to a standard or an unknown type; a chain; a remapped standard type;
// a self-map; two-name cycles; a chain leading into a cycle; a cycle through standard types; and a
// mix of cycles and a chain to H3.
const std::vector<std::vector<std::pair<std::string, std::string>>> kRoleMaps = {
    {},
    {{"Chart", "Figure"}},
    {{"Chart", "Diagram"}},
    {{"A", "B"}, {"B", "C"}, {"C", "Table"}},
    {{"Figure", "Image"}},
    {{"Figure", "Figure"}},
    {{"A", "B"}, {"B", "A"}},
    {{"A", "B"}, {"B", "A"}, {"C", "A"}, {"D", "C"}},
    {{"P", "Q"}, {"Q", "P"}},
    {{"X", "Y"}, {"Y", "Z"}, {"Z", "Y"}, {"W", "X"}, {"V", "H3"}, {"U", "V"}},
};

TEST(RoleMap, SettledChainsAnswerAsStepByStepResolutionForEveryLimit) {
    for (const auto& mapping : kRoleMaps) {
        pdf::Document doc;
        const Object stored = role_map_of(doc, mapping);
        const test_support::FreshResolver resolver(doc);
        const RoleMap role_map = read_role_map(resolver, stored);
        // The model looks names up in an ordered copy. Keys in these maps are distinct, so the
        // copy loses nothing.
        const std::map<std::string, std::string> ordered(mapping.begin(), mapping.end());
        // Names in no map and standard names are checked too, so the no-entry path and the
        // standard-at-first-step path are compared as well.
        for (const char* name : {"A", "B", "C", "D", "P", "Q", "U", "V", "W", "X", "Y", "Z", "Chart", "Figure",
                                 "Image", "Unknown", "H3"}) {
            // A to B to C to Table needs limit 4, the longest chain here, so limits 5 and 6 must
            // leave every result unchanged.
            for (size_t limit = 0; limit <= 6; ++limit) {
                const auto resolved = resolved_standard_type(name, role_map, limit);
                EXPECT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt,
                          resolve_step_by_step(ordered, name, limit))
                    << name << " limit " << limit << " in a map of " << mapping.size();
                EXPECT_EQ(ends_in_unmapped_type(name, role_map, limit), unmapped_step_by_step(ordered, name, limit))
                    << name << " limit " << limit << " in a map of " << mapping.size();
            }
        }
    }
}

// The end test for the second role map test: only Link and Annot end a chain, so standard names
// are followed like any other.
bool is_link_or_annot(std::string_view name) { return name == "Link" || name == "Annot"; }

// Chains that stop at other types than the standard ones pass standard names
// as further links.
TEST(RoleMap, ChainsSettledForOtherEndTypesAnswerAsStepByStepResolution) {
    // Span to P to Link ends at limit 3. D through C, A and B to Annot needs limit 5, the largest
    // tried. The third map has a cycle and sends the standard Table to Annot.
    const std::vector<std::vector<std::pair<std::string, std::string>>> role_maps = {
        {{"P", "Link"}, {"Span", "P"}, {"Link", "Figure"}},
        {{"A", "B"}, {"B", "Annot"}, {"C", "A"}, {"D", "C"}},
        {{"A", "B"}, {"B", "A"}, {"C", "A"}, {"Table", "Annot"}},
    };
    for (const auto& mapping : role_maps) {
        pdf::Document doc;
        const Object stored = role_map_of(doc, mapping);
        const test_support::FreshResolver resolver(doc);
        const RoleMap role_map = read_role_map(resolver, stored);
        // The ends are computed once per map and reused for every name and limit below.
        const RoleChainEnds ends = settle_role_chains(role_map, is_link_or_annot);
        const std::map<std::string, std::string> ordered(mapping.begin(), mapping.end());
        for (const char* name : {"A", "B", "C", "D", "P", "Span", "Link", "Annot", "Table", "Unknown"}) {
            for (size_t limit = 0; limit <= 5; ++limit) {
                std::optional<std::string> expected;
                std::string current = name;
                // Follows the map one step per pass and records a name only if it passes
                // is_link_or_annot within the limit. A missing entry or an exhausted limit leaves
                // the result empty.
                for (size_t step = 0; step < limit; ++step) {
                    if (is_link_or_annot(current)) {
                        expected = current;
                        break;
                    }
                    auto found = ordered.find(current);
                    if (found == ordered.end()) break;
                    current = found->second;
                }
                const auto resolved = resolved_end_type(name, ends, is_link_or_annot, limit);
                EXPECT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt, expected)
                    << name << " limit " << limit << " in a map of " << mapping.size();
            }
        }
    }
}

TEST(RoleMap, FlagsOfTheTree) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> mapping;
        const char* used_type;
        bool cycle, unresolved, standard_remapped;
    };
    const Case cases[] = {
        {"standard type, no map", {}, "P", false, false, false},
        {"unknown type, no map", {}, "Chart", false, true, false},
        {"mapped to a standard type", {{"Chart", "Figure"}}, "Chart", false, false, false},
        {"mapped to an unknown type", {{"Chart", "Diagram"}}, "Chart", false, true, false},
        {"chain to a standard type", {{"A", "B"}, {"B", "C"}, {"C", "Table"}}, "A", false, false, false},
        {"standard type remapped", {{"Figure", "Image"}}, "Figure", false, false, true},
        {"standard type mapped to itself is a cycle", {{"Figure", "Figure"}}, "Figure", true, false, false},
        {"two-name cycle", {{"A", "B"}, {"B", "A"}}, "A", true, false, false},
        {"chain into a cycle", {{"A", "B"}, {"B", "A"}, {"C", "A"}, {"D", "C"}}, "D", true, false, false},
        {"cycle through a standard type", {{"P", "Q"}, {"Q", "P"}}, "Q", true, false, true},
        {"cycle elsewhere, used type resolves", {{"Y", "Z"}, {"Z", "Y"}, {"V", "H3"}}, "V", true, false, false},
        {"chain through remapped standard types ends", {{"P", "H1"}, {"H1", "Chart"}}, "P", false, false, true},
        {"no kids: only the map decides", {{"Figure", "Image"}, {"Chart", "Diagram"}, {"A", "A"}}, nullptr, true,
         false, true},
    };
    // role_map_unresolved follows only the types that elements use, while the cycle and remapped
    // flags come from the whole map, as the cycle-elsewhere and no-kids cases show. A standard
    // type mapped to itself counts as a cycle but not as remapped.
    for (const Case& c : cases) {
        pdf::Document doc;
        Entries root = {{"RoleMap", role_map_of(doc, c.mapping)}};
        // The used type goes on one element, object 3, the root's only kid.
        if (c.used_type)
            root.push_back({"K", add_object(doc, 3, doc.dictionary({{"S", doc.name(c.used_type)}, {"P", ref(2)}}))});
        auto summary = inspect_tree(doc, root);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->role_map_cycle, c.cycle) << c.name;
        EXPECT_EQ(summary->role_map_unresolved, c.unresolved) << c.name;
        EXPECT_EQ(summary->role_map_standard_remapped, c.standard_remapped) << c.name;
    }
}

TEST(RoleMap, UnreadableMapsAndEntriesAreIgnored) {
    pdf::Document doc;
    // Objects 5 and 6 point at each other, so following /Loop or ref(5) never reaches a value.
    add_object(doc, 5, ref(6));
    add_object(doc, 6, ref(5));  // a reference cycle
    // Only /Table to Grid is a readable entry: /Chart maps to a string rather than a name, /Loop
    // resolves into the cycle and /Missing to an absent object. That one entry remaps a standard
    // type.
    const Object map = doc.dictionary({{"Chart", doc.string("Figure")}, {"Loop", ref(5)}, {"Missing", ref(99)},
                                       {"Table", doc.name("Grid")}});
    // The dictionary gives its one readable entry, while the array, the reference cycle and the
    // dangling reference each give an empty map without the flag.
    for (const Object& stored : {map, doc.array({doc.name("Figure")}), ref(5), ref(99)}) {
        const test_support::FreshResolver resolver(doc);
        const RoleMap role_map = read_role_map(resolver, stored);
        EXPECT_EQ(role_map.entries.size(), stored.is_dictionary() ? 1u : 0u);
        EXPECT_EQ(role_map.standard_remapped, stored.is_dictionary());
    }
}

TEST(RoleMap, StandardTypesMatchExactly) {
    // Matching is exact and case-sensitive. A trailing space, other letter case or a near name
    // such as H7 fails, and Artifact and Image are not standard types.
    for (const char* name : {"Document", "BlockQuote", "NonStruct", "H6", "LBody", "TFoot", "BibEntry", "Warichu",
                             "WP", "Formula", "Form"})
        EXPECT_TRUE(is_standard_structure_type(name)) << name;
    for (const char* name : {"", "document", "H7", "Lbody", "Forms", "Sect ", "Artifact", "Image"})
        EXPECT_FALSE(is_standard_structure_type(name)) << name;
}

using References = MarkedContentReferences;

TEST(StructureWalk, MarkedContentOfElementsWithALanguage) {
    // Objects 20 and 21 are never added, so each page in the results comes from the /Pg reference
    // itself.
    const PdfObjectId page{20, 0};
    const PdfObjectId other_page{21, 0};
    struct Case {
        const char* name;
        std::function<Object(pdf::Document&)> kids;  // of an element with /Pg 20 0 R
        bool element_has_lang;
        References expected;
    };
    // Builds an MCR dictionary: /Type MCR first, then the given entries.
    auto mcr = [](pdf::Document& d, Entries extra) {
        extra.insert(extra.begin(), {"Type", d.name("MCR")});
        return d.dictionary(extra);
    };
    // An MCR's /Pg counts only as a reference; a direct dictionary falls back to the element's
    // page. An /MCID behind a reference is not read. Integers inside a nested array are not
    // recorded, but an MCR inside one is. A child element uses the parent's page and language
    // unless it has its own /Pg.
    const Case cases[] = {
        {"integers and an MCR",
         [&](pdf::Document& d) { return d.array({integer(0), integer(1), mcr(d, {{"MCID", integer(2)}})}); }, true,
         {{page, 0}, {page, 1}, {page, 2}}},
        {"no language", [&](pdf::Document& d) { return d.array({integer(0), mcr(d, {{"MCID", integer(2)}})}); },
         false, {}},
        {"single integer", [](pdf::Document&) { return integer(7); }, true, {{page, 7}}},
        {"MCR with its own page",
         [&](pdf::Document& d) { return mcr(d, {{"MCID", integer(3)}, {"Pg", ref(21)}}); }, true, {{other_page, 3}}},
        {"MCR with a direct page dictionary uses the element's",
         [&](pdf::Document& d) { return mcr(d, {{"MCID", integer(3)}, {"Pg", d.dictionary({})}}); }, true,
         {{page, 3}}},
        {"MCID given by reference is not read",
         [&](pdf::Document& d) { return mcr(d, {{"MCID", add_object(d, 30, integer(4))}}); }, true, {}},
        {"nested arrays reach the walk only",
         [&](pdf::Document& d) { return d.array({d.array({integer(5), mcr(d, {{"MCID", integer(6)}})})}); }, true,
         {{page, 6}}},
        {"a child element inherits language and page",
         [&](pdf::Document& d) { return d.dictionary({{"S", d.name("Span")}, {"K", integer(8)}}); }, true,
         {{page, 8}}},
        {"a child's own /Pg wins",
         [&](pdf::Document& d) { return d.dictionary({{"S", d.name("Span")}, {"Pg", ref(21)}, {"K", integer(8)}}); },
         true, {{other_page, 8}}},
    };
    // The element under test is object 3, a P with /Pg 20 0 R. /Lang en is added only where the
    // case asks, and without it no reference is recorded.
    for (const Case& c : cases) {
        pdf::Document doc;
        Entries element = {{"S", doc.name("P")}, {"Pg", ref(20)}, {"K", c.kids(doc)}};
        if (c.element_has_lang) element.push_back({"Lang", doc.string("en")});
        auto summary = inspect_tree(doc, {{"K", add_object(doc, 3, doc.dictionary(element))}});
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->marked_content_references, c.expected) << c.name;
    }
}

TEST(StructureWalk, LanguageMeansAPresentNonNullLangOnAnElement) {
    struct Case {
        const char* name;
        std::function<Entries(pdf::Document&)> parent;  // entries added to the parent element
        bool catalog_lang;
        bool reported;
    };
    // A null /Lang does not count as a language, but a /Lang that refers to a missing object does.
    const Case cases[] = {
        {"no language anywhere", [](pdf::Document&) { return Entries{}; }, false, true},
        {"parent /Lang", [](pdf::Document& d) { return Entries{{"Lang", d.string("de")}}; }, false, false},
        {"parent /Lang null", [](pdf::Document&) { return Entries{{"Lang", Object::null()}}; }, false, true},
        {"parent /Lang reference to a missing object",
         [](pdf::Document&) { return Entries{{"Lang", ref(77)}}; }, false, false},
        {"only the catalog's /Lang", [](pdf::Document&) { return Entries{}; }, true, true},
    };
    // Object 4 is a Figure with /Alt, an empty /ActualText and /E, under a Div at object 3. The
    // three text findings and the marked content reference all depend on whether a language
    // applies to the Figure.
    for (const Case& c : cases) {
        pdf::Document doc;
        const Object child = add_object(doc, 4, doc.dictionary({{"S", doc.name("Figure")}, {"Alt", doc.string("x")},
                                                                {"ActualText", doc.string("")}, {"E", doc.string("e")},
                                                                {"Pg", ref(20)}, {"K", integer(1)}}));
        Entries parent = {{"S", doc.name("Div")}, {"K", child}};
        for (const auto& entry : c.parent(doc)) parent.push_back(entry);
        const Object root = add_object(doc, 2, doc.dictionary({{"K", add_object(doc, 3, doc.dictionary(parent))}}));
        Entries catalog = {{"Type", doc.name("Catalog")}, {"StructTreeRoot", root}};
        // A catalog /Lang alone still leaves the findings in place, as the last case expects.
        if (c.catalog_lang) catalog.push_back({"Lang", doc.string("en")});
        finish_document(doc, add_object(doc, 1, doc.dictionary(catalog)));
        auto summary = test_support::inspect_in_fresh_context(doc, inspect);
        ASSERT_TRUE(summary) << c.name;
        const PdfObjectId child_id{4, 0};
        // Checks one text list: empty when a language applies, otherwise one finding on object 4
        // that names the key.
        auto expect_one = [&](const std::vector<RuleFailure>& list, const char* key) {
            if (!c.reported) {
                EXPECT_TRUE(list.empty()) << c.name;
                return;
            }
            ASSERT_EQ(list.size(), 1u) << c.name;
            EXPECT_EQ(list[0], (RuleFailure{child_id, std::string("a structure element /") + key +
                                                          " string has no local, inherited, or catalog /Lang"}))
                << c.name;
        };
        expect_one(summary->actual_text_language, "ActualText");
        expect_one(summary->alt_text_language, "Alt");
        expect_one(summary->e_text_language, "E");
        // MCID 1 on page 20 is recorded exactly when a language applies, so the list is empty in
        // the reported cases.
        EXPECT_EQ(summary->marked_content_references.empty(), c.reported) << c.name;
    }
}

TEST(StructureWalk, AnElementWithoutADirectSNameIsNotDescendedInto) {
    pdf::Document doc;
    // Object 9 is a name, so the element's /S is a reference to a name rather than a direct name.
    add_object(doc, 9, doc.name("P"));
    const Object hidden = add_object(doc, 4, doc.dictionary({{"S", doc.name("Chart")}, {"Alt", doc.string("x")}}));
    const Object element = add_object(doc, 3, doc.dictionary({{"S", ref(9)}, {"Lang", doc.string("1")}, {"K", hidden}}));
    auto summary = inspect_tree(doc, {{"K", element}});
    ASSERT_TRUE(summary);
    // The element's own /Lang is still judged and gives one lang_pdfa1 finding, but its kid is
    // never reached: object 4's /Alt is not judged and its Chart type is never resolved.
    EXPECT_EQ(summary->lang_pdfa1.size(), 1u);
    EXPECT_TRUE(summary->alt_text_language.empty());
    EXPECT_FALSE(summary->role_map_unresolved);
}

TEST(StructureWalk, AnElementSharedAlongManyPathsKeepsEachFindingOnce) {
    pdf::Document doc;
    // Object 4 appears three times among the kids, once inside a nested array; object 5 appears
    // twice.
    const Object shared = add_object(doc, 4, doc.dictionary({{"S", doc.name("Chart")}, {"Alt", doc.string("x")}}));
    const Object other = add_object(doc, 5, doc.dictionary({{"S", doc.name("P")}, {"Alt", doc.string("y")}}));
    auto summary = inspect_tree(doc, {{"K", doc.array({shared, other, shared, doc.array({shared, other})})}});
    ASSERT_TRUE(summary);
    const std::string message = "a structure element /Alt string has no local, inherited, or catalog /Lang";
    // Each element is blamed once, in the order it is first reached: 4, then 5.
    EXPECT_EQ(summary->alt_text_language,
              (std::vector<RuleFailure>{{PdfObjectId{4, 0}, message}, {PdfObjectId{5, 0}, message}}));
    EXPECT_TRUE(summary->role_map_unresolved);
}

// A chain of `count` elements, each the only kid of the one before; the
// first is the root's kid.
Object element_chain(pdf::Document& doc, uint32_t count) {
    // Objects start at 100, and each /P names the one before; the first names the root at 2. Only
    // the last has no /K. With count 257 the chain is objects 100 to 356.
    for (uint32_t n = 0; n < count; ++n) {
        Entries entries = {{"S", doc.name("Div")}, {"P", ref(n == 0 ? 2 : 100 + n - 1)}};
        if (n + 1 < count) entries.push_back({"K", ref(100 + n + 1)});
        add_object(doc, 100 + n, doc.dictionary(entries));
    }
    return ref(100);
}

TEST(StructureWalk, BoundsEndTheWalkWithTheirErrors) {
    struct Case {
        const char* name;
        std::function<Object(pdf::Document&)> root_kids;
        SafetyLimits limits;
        std::optional<PdfError> expected;
    };
    // deep raises only the depth limit and larger_count only the object count limit. {} keeps the
    // defaults, 256 levels and 1,000,000 objects, as the expected errors show.
    SafetyLimits deep;
    deep.max_reference_depth = 1'000'000;
    SafetyLimits larger_count;
    larger_count.max_object_count = 2'000'000;
    // One element, object 3, named a million times in one array. Each reference is walked, so the
    // count passes the default limit.
    auto million_references = [](pdf::Document& d) {
        const Object element = add_object(d, 3, d.dictionary({{"S", d.name("P")}, {"Alt", d.string("x")}}));
        return d.array(std::vector<Object>(1'000'000, element));
    };
    // Cycles through a kid, an ancestor, the root or bare references end with the depth error,
    // since each trip round the cycle is one more level. Forty levels that each name the next
    // twice give 2^40 paths to the last element, so the count limit ends that walk long before the
    // paths are covered.
    const Case cases[] = {
        {"kid at depth 256 is visited", [](pdf::Document& d) { return element_chain(d, 257); }, {}, std::nullopt},
        {"kid at depth 257 is too deep", [](pdf::Document& d) { return element_chain(d, 258); }, {},
         PdfError::reference_depth_exceeded(256)},
        {"100,000 levels under the default depth", [](pdf::Document& d) { return element_chain(d, 100'000); }, {},
         PdfError::reference_depth_exceeded(256)},
        {"100,000 levels under a depth limit above them",
         [](pdf::Document& d) { return element_chain(d, 100'000); }, deep, std::nullopt},
        {"nested arrays count as levels",
         [](pdf::Document& d) {
             // Each pass wraps the array once more, giving 300 levels of arrays with no element
             // inside.
             Object kids = d.array({});
             for (int level = 0; level < 300; ++level) kids = d.array({kids});
             return kids;
         },
         {}, PdfError::reference_depth_exceeded(256)},
        {"an element that contains itself",
         [](pdf::Document& d) { return add_object(d, 3, d.dictionary({{"S", d.name("P")}, {"K", ref(3)}})); }, {},
         PdfError::reference_depth_exceeded(256)},
        {"an element that contains an ancestor",
         [](pdf::Document& d) {
             add_object(d, 4, d.dictionary({{"S", d.name("P")}, {"K", d.array({integer(0), ref(3)})}}));
             return add_object(d, 3, d.dictionary({{"S", d.name("Div")}, {"K", ref(4)}}));
         },
         {}, PdfError::reference_depth_exceeded(256)},
        {"the root as its own kid", [](pdf::Document&) { return ref(2); }, {},
         PdfError::reference_depth_exceeded(256)},
        {"a kid reference cycle",
         [](pdf::Document& d) {
             add_object(d, 5, ref(6));
             return add_object(d, 6, ref(5));
         },
         {}, PdfError::reference_depth_exceeded(256)},
        {"a million references to one element", million_references, {},
         PdfError::object_count_exceeded(1'000'001, 1'000'000)},
        {"a million references within a larger count", million_references, larger_count, std::nullopt},
        {"forty levels, each naming the next twice",
         [](pdf::Document& d) {
             add_object(d, 140, d.dictionary({{"S", d.name("P")}}));
             for (uint32_t n = 139; n >= 100; --n)
                 add_object(d, n, d.dictionary({{"S", d.name("Div")}, {"K", d.array({ref(n + 1), ref(n + 1)})}}));
             return ref(100);
         },
         {}, PdfError::object_count_exceeded(1'000'001, 1'000'000)},
    };
    // On success there is at most one /Alt finding, since in every case the paths reach one
    // element with /Alt at most.
    for (const Case& c : cases) {
        pdf::Document doc;
        Object kids = c.root_kids(doc);
        auto summary = inspect_tree(doc, {{"K", kids}}, c.limits);
        if (c.expected) {
            ASSERT_FALSE(summary) << c.name;
            EXPECT_EQ(summary.error(), *c.expected) << c.name;
        } else {
            ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
            EXPECT_LE(summary->alt_text_language.size(), 1u) << c.name;
        }
    }
}

TEST(StructureWalk, KidsOfEveryOtherKindAreSkipped) {
    pdf::Document doc;
    // Object 8 is null, and object 9 is a stream whose dictionary looks like a P element with
    // /Alt.
    add_object(doc, 8, Object::null());
    const pdf::Dictionary* stream_dict = doc.make_dictionary(Entries{{"S", doc.name("P")}, {"Alt", doc.string("x")}});
    const Object stream = add_object(doc, 9, doc.stream(stream_dict, ""));
    // Of these kids only the integers are recorded. The real, the name, the string, the boolean,
    // the null, the stream, the null and dangling references, and the empty array and dictionary
    // add nothing and raise no error.
    const Object kids = doc.array({integer(1), Object::make_real(2.5f), doc.name("P"), doc.string("s"),
                                   test_support::boolean(true), Object::null(), stream, ref(8), ref(99),
                                   doc.array({}), doc.dictionary({}), integer(-3)});
    const Object element = add_object(doc, 3, doc.dictionary({{"S", doc.name("P")}, {"Lang", doc.string("en")},
                                                              {"Pg", ref(20)}, {"K", kids}}));
    auto summary = inspect_tree(doc, {{"K", element}});
    ASSERT_TRUE(summary);
    // The references come out as -3 then 1, not in kid order, and the negative integer is kept.
    EXPECT_EQ(summary->marked_content_references, (References{{{20, 0}, -3}, {{20, 0}, 1}}));
    // The stream is not walked as an element, so its /Alt gives no finding.
    EXPECT_TRUE(summary->alt_text_language.empty());
    EXPECT_FALSE(summary->role_map_unresolved);
}

}  // namespace
}  // namespace tessora::features::structure
