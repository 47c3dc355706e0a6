/*
 * Tests the DeviceN and Separation colour space checks: the colourant count and /Colorants test
 * read through a resolver, the findings colour inspection reports for spaces selected by content
 * and for objects anywhere in the document, and the consistency of Separation spaces that share a
 * colourant name. Each test builds objects in a Fixture, selects spaces at named locations through
 * ColourRun, runs colour::inspect under the given SafetyLimits, and compares findings as texts.
 * Limits on reference depth, the object-count step budget and tint streams that fail to decode are
 * each driven to their edges.
 */
#include "content/devicen.h"
#include "content/colour.h"

#include "colour_test_support.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora::content {
namespace {

using namespace test_colour;

constexpr size_t kDepth = 256;

// Lookups over `doc` under a reference depth of kDepth.
struct Lookups {
    // The lambda runs when the member is initialised, and limits is declared before budget, so
    // budget reads the finished max_object_count.
    SafetyLimits limits = [] {
        SafetyLimits deep;
        deep.max_reference_depth = kDepth;
        return deep;
    }();
    // One step budget for every resolver made from this Lookups.
    StepBudget budget{limits.max_object_count};
    // Each call builds a new Resolver over the same limits and budget.
    Resolver resolver(const pdf::Document& doc) { return Resolver(doc, limits, budget); }
};

// Each case gives a space, the component count expected and whether its colourants are expected to
// be present.
TEST(DeviceN, ColourantCountAndColorants) {
    struct Case {
        const char* name;
        std::function<pdf::Object(Fixture&)> space;
        size_t count;
        bool present;
    };
    // Builds a direct array of name objects from the listed strings.
    auto names = [](Fixture& f, std::initializer_list<const char*> list) {
        std::vector<pdf::Object> items;
        for (const char* n : list) items.push_back(f.name(n));
        return f.doc.array(items);
    };
    const Case cases[] = {
        {"process colourants", [&](Fixture& f) {
             // Process colourants need no /Colorants entry: two names, present.
             return f.array({f.name("DeviceN"), names(f, {"Cyan", "Magenta"}), f.name("DeviceCMYK"), ref(7)});
         }, 2, true},
        {"a spot colourant", [&](Fixture& f) {
             // A spot name with no attributes dictionary has no /Colorants entry to match.
             return f.array({f.name("DeviceN"), names(f, {"Spot1"}), f.name("DeviceCMYK"), ref(7)});
         }, 1, false},
        {"a spot colourant with /Colorants", [&](Fixture& f) {
             // The count takes every name, process or spot; Spot1 is matched by /Colorants, and
             // Black needs no entry.
             return f.array({f.name("DeviceN"), names(f, {"Spot1", "Black"}), f.name("DeviceCMYK"), ref(7),
                             f.dict({{"Colorants", f.dict({{"Spot1", ref(8)}})}})});
         }, 2, true},
        {"/Colorants through references", [&](Fixture& f) {
             // Both the names array (object 9, [/Spot9]) and the attributes (object 10, whose
             // /Colorants is object 11 with a Spot9 key) are reached by reference.
             return f.array({f.name("DeviceN"), ref(9), f.name("DeviceCMYK"), ref(7), ref(10)});
         }, 1, true},
        {"/None without a None key", [&](Fixture& f) {
             // /None is held to the spot rule here: a /Colorants entry for another name does not
             // count.
             return f.array({f.name("DeviceN"), names(f, {"None"}), f.name("DeviceCMYK"), ref(7),
                             f.dict({{"Colorants", f.dict({{"Spot1", ref(8)}})}})});
         }, 1, false},
        {"/None with a None key", [&](Fixture& f) {
             return f.array({f.name("DeviceN"), names(f, {"None"}), f.name("DeviceCMYK"), ref(7),
                             f.dict({{"Colorants", f.dict({{"None", ref(8)}})}})});
         }, 1, true},
        {"a colourant that is no name", [&](Fixture& f) {
             // A string item still counts as one component but is never taken as present.
             return f.array({f.name("DeviceN"), f.array({f.string("Cyan")}), f.name("DeviceCMYK"), ref(7)});
         }, 1, false},
        {"/All is a spot colourant", [&](Fixture& f) {
             // /All gets no exemption: with no /Colorants it is not present.
             return f.array({f.name("DeviceN"), names(f, {"All"}), f.name("DeviceCMYK"), ref(7)});
         }, 1, false},
        {"names that are no array", [&](Fixture& f) { return f.array({f.name("DeviceN"), f.name("Spot1")}); }, 0,
         true},
        {"too short", [&](Fixture& f) { return f.array({f.name("DeviceN")}); }, 0, true},
    };
    // Each case gets a fresh Fixture holding objects 9, 10 and 11 for the reference case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.add(9, names(f, {"Spot9"}));
        f.add(10, f.dict({{"Colorants", ref(11)}}));
        f.add(11, f.dict({{"Spot9", ref(8)}}));
        f.finish();
        // The space is built after finish(), from direct objects and references into the finished
        // document.
        const pdf::Object space = c.space(f);
        // A fresh Lookups per case, so no case spends another's budget.
        Lookups lookups;
        // Both functions take the space's items and return a Result; a failure on either ends the
        // case.
        auto count = devicen_component_count(lookups.resolver(f.doc), space.array->items);
        auto present = devicen_colourants_present(lookups.resolver(f.doc), space.array->items);
        ASSERT_TRUE(count && present);
        EXPECT_EQ(*count, c.count);
        EXPECT_EQ(*present, c.present);
    }
}

// ContentRun with a DeviceN builder and a shortcut that runs colour::inspect.
struct ColourRun : ContentRun {
    // Spot names are distinct (Spot0, Spot1, ...) and stored in the document; otherwise every name
    // is Cyan. The attributes dictionary is empty, so spot names never have a /Colorants entry.
    pdf::Object devicen(size_t colourants, bool spot) {
        std::vector<pdf::Object> names;
        for (size_t i = 0; i < colourants; ++i)
            names.push_back(spot ? f.doc.name(f.doc.store_bytes("Spot" + std::to_string(i))) : f.name("Cyan"));
        return f.array({f.name("DeviceN"), f.doc.array(names), f.name("DeviceCMYK"), f.dict({})});
    }
    // Runs colour::inspect through ContentRun's inspect_with under the given limits.
    Result<colour::ColourSummary, PdfError> inspect_all(SafetyLimits limits = {}) { return inspect_with(colour::inspect, limits); }
};

// Over 8 and over 32 components are separate findings, and the spot check runs over the whole
// document.
TEST(DeviceN, SelectedAndDocumentWideFindings) {
    ColourRun run;
    Fixture& f = run.f;
    // Used by content: reported by location, and by the owner object when indirect.
    run.select(run.devicen(9, false), "page 1/cs");
    run.select(run.devicen(33, false), "page 2/cs");
    // Not selected by any content, yet the document-wide walk reports its spot colourants under
    // owner 12; the other spaces use only Cyan, so this is the only spot finding.
    f.add(12, f.dict({{"ColorSpace", f.dict({{"CS0", run.devicen(2, true)}})}}));  // never used
    // A DeviceN space as the base of an Indexed space is reported under the Indexed array's
    // object.
    f.add(13, f.array({f.name("Indexed"), run.devicen(40, false), integer(1), f.string("a")}));
    // The space is found in the stream's dictionary and reported under the stream's object number.
    f.add(14, f.stream({{"ColorSpace", run.devicen(10, false)}}, "not read"));
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    // 9 and 10 components pass 8 only; 33 and 40 appear in both lists.
    EXPECT_EQ(texts(summary->devicen_over_8),
              (std::vector<std::string>{"- page 1/cs uses a DeviceN colour space with 9 components",
                                        "- page 2/cs uses a DeviceN colour space with 33 components",
                                        "13 an object uses a DeviceN colour space with 40 components",
                                        "14 an object uses a DeviceN colour space with 10 components"}));
    EXPECT_EQ(texts(summary->devicen_over_32),
              (std::vector<std::string>{"- page 2/cs uses a DeviceN colour space with 33 components",
                                        "13 an object uses a DeviceN colour space with 40 components"}));
    EXPECT_EQ(texts(summary->devicen_colourants),
              std::vector<std::string>{
                  "12 a DeviceN colour space has a spot colour without a matching /Colorants entry"});
}

// The inner DeviceN has a spot name and no attributes, so exactly one finding is expected, under
// the outermost object 15.
TEST(DeviceN, DocumentWalkOfDeepDirectNesting) {
    // Arrays nested a million deep, built bottom up in the arena: the walk
    // keeps its own stack.
    Fixture f;
    pdf::Object nested = f.array({f.name("DeviceN"), f.array({f.name("Spot")}), f.name("DeviceGray"), ref(7)});
    for (int i = 0; i < 1000000; ++i) nested = f.array({nested});
    f.add(15, nested);
    f.finish();
    DeviceNFindings findings;
    Lookups lookups;
    // The document walk must finish without failing on the depth of direct nesting.
    ASSERT_TRUE(inspect_devicen_document(lookups.resolver(f.doc), findings));
    EXPECT_EQ(texts(findings.colourants),
              std::vector<std::string>{
                  "15 a DeviceN colour space has a spot colour without a matching /Colorants entry"});
}

// A four-item Separation array: colourant name, alternate space, tint transform.
pdf::Object separation(Fixture& f, const char* name, pdf::Object alternate, pdf::Object tint) {
    return f.array({f.name("Separation"), f.name(name), alternate, tint});
}

TEST(Separation, Consistency) {
    // Fifteen bytes, so the plain stream's /Length 15 matches its data.
    const std::string function = "{ dup 0.5 mul }";
    const std::string compressed = test_support::flate_compress(function);
    // Consistency findings come from content selections, so they carry no object id.
    const std::string inconsistent = "- Separation /Spot1 has inconsistent alternate space or tint transform";
    struct Case {
        const char* name;
        std::function<std::vector<pdf::Object>(Fixture&)> spaces;
        std::vector<std::string> findings;
    };
    // The /Length entry is set from the argument, not from the stored bytes; the compressed stream
    // declares the same length as the plain one.
    auto tint = [&](Fixture& f, bool flate, int64_t length) {
        if (flate)
            return f.stream({{"FunctionType", integer(4)}, {"Length", integer(length)},
                             {"Filter", f.name("FlateDecode")}}, compressed);
        return f.stream({{"FunctionType", integer(4)}, {"Length", integer(length)}}, function);
    };
    const Case cases[] = {
        {"same alternate, same decoded tint, different filters", [&](Fixture& f) {
             // The two transforms differ only in /Filter and decode to the same bytes, and no
             // finding is expected.
             f.add(30, tint(f, false, 15));
             f.add(31, tint(f, true, 15));
             return std::vector{separation(f, "Spot1", f.name("DeviceCMYK"), ref(30)),
                                separation(f, "Spot1", f.name("DeviceCMYK"), ref(31))};
         }, {}},
        {"different /Length", [&](Fixture& f) {
             // Same decoded bytes, but /Length 15 against 16 is reported.
             f.add(30, tint(f, false, 15));
             f.add(31, tint(f, true, 16));
             return std::vector{separation(f, "Spot1", f.name("DeviceCMYK"), ref(30)),
                                separation(f, "Spot1", f.name("DeviceCMYK"), ref(31))};
         }, {inconsistent}},
        {"different alternate", [&](Fixture& f) {
             f.add(30, tint(f, false, 15));
             return std::vector{separation(f, "Spot1", f.name("DeviceCMYK"), ref(30)),
                                separation(f, "Spot1", f.name("DeviceRGB"), ref(30))};
         }, {inconsistent}},
        {"same indirect tint transform", [&](Fixture& f) {
             // Object 32 (added before the spaces are built) holds /DeviceCMYK, so an alternate
             // given by reference matches the direct name.
             f.add(30, tint(f, false, 15));
             return std::vector{separation(f, "Spot1", f.name("DeviceCMYK"), ref(30)),
                                separation(f, "Spot1", ref(32), ref(30))};
         }, {}},
        {"equivalent dictionaries in any order", [&](Fixture& f) {
             // Dictionaries with the same entries in a different order are equal.
             return std::vector{
                 separation(f, "Spot1", f.name("DeviceCMYK"),
                            f.dict({{"FunctionType", integer(2)}, {"N", integer(1)}, {"C1", f.array({real(0.5f)})}})),
                 separation(f, "Spot1", f.name("DeviceCMYK"),
                            f.dict({{"C1", f.array({real(0.5f)})}, {"FunctionType", integer(2)}, {"N", integer(1)}}))};
         }, {}},
        {"an integer is no real", [&](Fixture& f) {
             // Integer 1 and real 1 compare as different.
             return std::vector{separation(f, "Spot1", f.name("DeviceCMYK"), f.dict({{"N", integer(1)}})),
                                separation(f, "Spot1", f.name("DeviceCMYK"), f.dict({{"N", real(1)}}))};
         }, {inconsistent}},
        {"names apart are not compared", [&](Fixture& f) {
             return std::vector{separation(f, "Spot1", f.name("DeviceCMYK"), integer(1)),
                                separation(f, "Spot2", f.name("DeviceRGB"), integer(2))};
         }, {}},
        {"a three-element Separation never enters the map", [&](Fixture& f) {
             // The three-item array is left out of the comparison, and the two complete spaces
             // agree.
             return std::vector{f.array({f.name("Separation"), f.name("Spot1"), f.name("DeviceRGB")}),
                                separation(f, "Spot1", f.name("DeviceCMYK"), integer(1)),
                                separation(f, "Spot1", f.name("DeviceCMYK"), integer(1))};
         }, {}},
        {"nested inside Indexed and DeviceN attributes, reported each time", [&](Fixture& f) {
             // The first Spot1 space seen has tint 1; the one in /Colorants and the direct one
             // both have tint 2, so each is reported: two findings.
             const pdf::Object first = separation(f, "Spot1", f.name("DeviceCMYK"), integer(1));
             const pdf::Object second = separation(f, "Spot1", f.name("DeviceCMYK"), integer(2));
             return std::vector{
                 f.array({f.name("Indexed"), first, integer(1), f.string("a")}),
                 f.array({f.name("DeviceN"), f.array({f.name("Spot1")}), f.name("DeviceCMYK"), integer(1),
                          f.dict({{"Colorants", f.dict({{"Spot1", second}})}})}),
                 second};
         }, {inconsistent, inconsistent}},
    };
    // Every case uses a fresh run, and all its spaces share one location.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColourRun run;
        run.f.add(32, run.f.name("DeviceCMYK"));
        for (const pdf::Object& space : c.spaces(run.f)) run.select(space, "page 1/cs");
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        EXPECT_EQ(texts(summary->separation_consistency), c.findings);
    }
}

TEST(Separation, UndecodableTintTransforms) {
    {
        SCOPED_TRACE("one undecodable transform compared with itself is consistent");
        ColourRun run;
        Fixture& f = run.f;
        // A Flate stream whose data cannot be inflated.
        f.add(30, f.stream({{"Filter", f.name("FlateDecode")}}, "broken"));
        const pdf::Object space = separation(f, "Spot1", f.name("DeviceCMYK"), ref(30));
        // A thousand selections of one array, then an equal array naming the same object 30: no
        // finding and no error.
        for (int i = 0; i < 1000; ++i) run.select(space, "page 1/cs");
        run.select(separation(f, "Spot1", f.name("DeviceCMYK"), ref(30)), "page 2/cs");
        auto summary = run.inspect_all();
        ASSERT_TRUE(summary);
        EXPECT_TRUE(summary->separation_consistency.empty());
    }
    {
        SCOPED_TRACE("two transforms, one undecodable, end the run");
        ColourRun run;
        Fixture& f = run.f;
        f.add(30, f.stream({{"Filter", f.name("FlateDecode")}}, "broken"));
        // Object 31 decodes, so comparing it with the undecodable 30 fails the whole inspection
        // with the decode error.
        f.add(31, f.stream({{"Filter", f.name("ASCIIHexDecode")}}, "41>"));
        run.select(separation(f, "Spot1", f.name("DeviceCMYK"), ref(31)), "page 1/cs");
        run.select(separation(f, "Spot1", f.name("DeviceCMYK"), ref(30)), "page 2/cs");
        auto summary = run.inspect_all();
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error(), PdfError::unexpected_type("could not decode Separation stream"));
    }
}

// Passes only if each shared object is walked and compared once rather than along every path.
TEST(Separation, SharedSubobjectsCostLinearWork) {
    // Two chains of 100 levels, each level an array that refers twice to the
    // next: 2^100 paths through each, walked and compared once per object.
    ColourRun run;
    Fixture& f = run.f;
    constexpr uint32_t kLevels = 100;
    for (uint32_t chain = 0; chain < 2; ++chain) {
        const uint32_t base = 1000 + chain * 1000;
        f.add(base + kLevels, f.dict({{"FunctionType", integer(2)}}));
        // Counts level down from 99 to 0, so each array refers twice to one already added.
        for (uint32_t level = kLevels; level-- > 0;)
            f.add(base + level, f.array({ref(base + level + 1), ref(base + level + 1)}));
    }
    run.select(separation(f, "Spot1", f.name("DeviceCMYK"), ref(1000)), "page 1/cs");
    run.select(separation(f, "Spot1", f.name("DeviceCMYK"), ref(2000)), "page 2/cs");
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->separation_consistency.empty());
}

TEST(Separation, ReferenceCyclesEndWithTheDepthError) {
    // Even with no depth limit the cycle 40 → 41 → 40 ends with the depth error, which names the
    // limit in force.
    for (size_t depth_limit : {size_t{256}, SIZE_MAX}) {
        SCOPED_TRACE(depth_limit);
        ColourRun run;
        Fixture& f = run.f;
        f.add(40, f.array({f.name("Pattern"), ref(41)}));
        f.add(41, f.dict({{"Back", ref(40)}}));
        run.select(ref(40), "page 1/cs");
        SafetyLimits limits;
        limits.max_reference_depth = depth_limit;
        auto summary = run.inspect_all(limits);
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(depth_limit));
    }
}

}  // namespace
}  // namespace tessora::content

namespace tessora::content {
namespace {

// Findings follow selections, not distinct spaces: three selections of 51 give three, and each of
// the two selections of the Indexed array holding 50 and 51 gives one more, five in all.
TEST(Separation, RepeatedSelectionsRepeatTheirFindings) {
    ColourRun run;
    Fixture& f = run.f;
    f.add(50, separation(f, "Spot1", f.name("DeviceCMYK"), integer(1)));
    f.add(51, separation(f, "Spot1", f.name("DeviceCMYK"), integer(2)));
    const pdf::Object both = f.array({f.name("Indexed"), ref(50), integer(1), f.array({ref(51)})});
    run.select(ref(50), "page 1/cs");
    for (int i = 0; i < 3; ++i) run.select(ref(51), "page 1/cs");
    for (int i = 0; i < 2; ++i) run.select(both, "page 2/cs");
    auto summary = run.inspect_all();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->separation_consistency.size(), 5u);
}

TEST(Separation, DistinctSpacesSharingOneGraphChargeTheStepBudget) {
    // Ten spaces, each reaching the same eleven objects: 110 steps.
    for (size_t budget : {size_t{109}, size_t{110}}) {
        SCOPED_TRACE(budget);
        ColourRun run;
        Fixture& f = run.f;
        std::vector<pdf::Object> shared;
        for (uint32_t n = 100; n < 110; ++n) shared.push_back(f.add(n, f.dict({})));
        f.add(99, f.doc.array(shared));
        for (int i = 0; i < 10; ++i)
            run.select(separation(f, "Spot1", f.name("DeviceCMYK"), ref(99)), "page " + std::to_string(i) + "/cs");
        SafetyLimits limits;
        limits.max_object_count = budget;
        auto summary = run.inspect_all(limits);
        EXPECT_EQ(summary.has_value(), budget == 110);
        if (!summary) {
            // The error gives the steps needed, then the limit.
            EXPECT_EQ(summary.error(), PdfError::object_count_exceeded(110, 109));
        }
    }
}

}  // namespace
}  // namespace tessora::content
