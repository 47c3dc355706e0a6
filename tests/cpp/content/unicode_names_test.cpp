/*
 * Checks the inspection that reports font /BaseFont names and DeviceN or Separation colourant
 * names that are not valid UTF-8. Each document is built in memory, and the test compares the
 * finding lines. Cases put resources on two pages under a shared tree node, with fonts direct or
 * by reference, shared, untyped or dangling, and check which object number each finding carries.
 * Further tests nest resources past the reference-depth limit and past the native recursion cap.
 * They check that the walk then ends in a depth error and that its stack use per level fits a
 * small thread stack.
 */
#include "content/unicode_names.h"

#include "support/doc_builder.h"
#include "support/findings.h"
#include "support/small_stack.h"
#include "support/inspection_context.h"

#include "base/depth_guard.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

namespace tessora::content::unicode_names {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::finding_lines;
using test_support::integer;
using test_support::ref;

using Lines = std::vector<std::string>;

// Builds a direct dictionary with /Type /Font; the untyped case shows that a dictionary lacking
// this key is not read as a font.
Object font(pdf::Document& d, std::string_view base_font) {
    return d.dictionary({{"Type", d.name("Font")}, {"BaseFont", d.name(base_font)}});
}

// The text of every font finding; each case puts the number of the object the finding is charged
// to in front of it.
constexpr const char* kFont = "a font /BaseFont name is not valid UTF-8";

// Pages 5 and 6 under the tree node 4; the builder fills their resources.
TEST(UnicodeNames, FontAndColourantNames) {
    // One scenario: its label, a builder for the three resource dictionaries and the finding lines
    // expected, in order.
    struct Case {
        const char* name;
        // Resources of page 5, of page 6 (null: none) and of the node 4.
        std::function<std::array<Object, 3>(pdf::Document&)> resources;
        Lines expected;
    };
    const Case cases[] = {
        {"one font shared by two pages is one finding on the font",
         [](pdf::Document& d) {
             // The font is object 20, so its finding carries 20 and not a page, and reaching it
             // from both pages still gives a single line.
             add_object(d, 20, font(d, "\xC3\x28"));
             const Object fonts = d.dictionary({{"Font", d.dictionary({{"F1", ref(20)}})}});
             return std::array{fonts, fonts, Object::null()};
         },
         {std::string("20 ") + kFont}},
        {"a valid two-byte name passes",
         [](pdf::Document& d) {
             // A direct font with a name the case counts as valid, on page 5 only; no line is
             // expected.
             return std::array{d.dictionary({{"Font", d.dictionary({{"F1", font(d, "Caf\xC3\xA9")}})}}),
                               Object::null(), Object::null()};
         },
         {}},
        {"a direct font carries the page; a font without /Type Font is not read",
         [](pdf::Document& d) {
             // Same name as F1 but no /Type /Font, so it yields nothing while F1 on the same page
             // is reported.
             const Object untyped = d.dictionary({{"BaseFont", d.name("\xFF")}});
             // Page 5 has no resources; the direct font on page 6 has no object number of its own,
             // so its finding carries the page number 6.
             return std::array{Object::null(),
                               d.dictionary({{"Font", d.dictionary({{"F1", font(d, "\xFF"), }, {"F2", untyped}})}}),
                               Object::null()};
         },
         {std::string("6 ") + kFont}},
        {"DeviceN and Separation colourants, the DeviceN names through a reference",
         [](pdf::Document& d) {
             // The colourant array is object 30, yet the expected finding carries page 5, because
             // the DeviceN array that refers to it sits directly in the page resources.
             add_object(d, 30, d.array({d.name("Cyan"), d.name("\xFF")}));
             const Object devicen = d.array({d.name("DeviceN"), ref(30), d.name("DeviceCMYK"), ref(10)});
             const Object separation = d.array({d.name("Separation"), d.name("\xE2\x82"), d.name("DeviceGray")});
             // Made an object of its own so that its finding carries 31 and not the page.
             add_object(d, 31, separation);
             return std::array{d.dictionary({{"ColorSpace", d.dictionary({{"A", devicen}, {"B", ref(31)}})}}),
                               Object::null(), Object::null()};
         },
         {"5 a DeviceN colourant name is not valid UTF-8", "31 a Separation colourant name is not valid UTF-8"}},
        {"resources inherited from the tree node; a dangling reference is skipped",
         [](pdf::Document& d) {
             // Neither page has resources, so both inherit the node's. The direct font is reported
             // once per page, while ref(99) names no object and adds nothing.
             return std::array{Object::null(), Object::null(),
                               d.dictionary({{"Font", d.dictionary({{"F1", font(d, "\xC0"), }, {"F2", ref(99)}})}})};
         },
         {std::string("5 ") + kFont, std::string("6 ") + kFont}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::Document doc;
        const auto [first, second, node] = c.resources(doc);
        // A null entry leaves /Resources out of the page altogether rather than storing a null
        // value, so the page inherits from node 4.
        auto page = [&doc](const Object& resources) {
            if (resources.is_null()) return doc.dictionary({{"Parent", ref(4)}});
            return doc.dictionary({{"Parent", ref(4)}, {"Resources", resources}});
        };
        // Node 4 always exists, with an empty dictionary unless the case gives it resources; it
        // has no /Kids and is reached only through each page's /Parent.
        add_object(doc, 4, node.is_null() ? doc.dictionary({}) : doc.dictionary({{"Resources", node}}));
        add_object(doc, 5, page(first));
        add_object(doc, 6, page(second));
        finish_document(doc);
        // The pages reach the inspection only through this list of entries 5 and 6, generation 0.
        auto findings = test_support::inspect_in_fresh_context(
            doc, inspect, {},
            {core::page_tree::PageEntry::indirect({5, 0}), core::page_tree::PageEntry::indirect({6, 0})});
        // The case stops here on an error and prints it, since the findings would not exist.
        ASSERT_TRUE(findings.has_value()) << findings.error().to_string();
        EXPECT_EQ(finding_lines(*findings), c.expected);
    }
}

TEST(UnicodeNames, ResourcesNestedBeyondTheDepthLimitEndTheWalk) {
    // With the limit at 9, nine levels must pass and ten must fail.
    for (const size_t levels : {9, 10}) {
        pdf::Document doc;
        Object nested = doc.dictionary({});
        // Each pass wraps the previous dictionary under /X, so nine passes give nine wrappers
        // around the empty dictionary.
        for (size_t i = 0; i < levels; ++i) nested = doc.dictionary({{"X", nested}});
        add_object(doc, 5, doc.dictionary({{"Resources", nested}}));
        finish_document(doc);
        SafetyLimits limits;
        limits.max_reference_depth = 9;
        auto findings =
            test_support::inspect_in_fresh_context(doc, inspect, limits, {core::page_tree::PageEntry::indirect({5, 0})});
        // Findings exist exactly when the nesting stays within the limit; one level more ends the
        // walk with an error and no findings.
        EXPECT_EQ(findings.has_value(), levels == 9) << levels;
        if (!findings) {
            // The error carries the configured limit, 9.
            EXPECT_EQ(findings.error(), PdfError::reference_depth_exceeded(9));
        }
    }
}

// Resources nested `levels` deep on page 5; each level a dictionary and an array.
pdf::Document nested_resources(size_t levels) {
    pdf::Document doc;
    Object nested = doc.dictionary({});
    // Each level adds a dictionary and a one-element array, two steps of nesting per level, which
    // is why the measurement below halves its level count.
    for (size_t i = 0; i < levels; ++i) nested = doc.dictionary({{"X", doc.array({nested})}});
    add_object(doc, 5, doc.dictionary({{"Resources", nested}}));
    finish_document(doc);
    return doc;
}

TEST(UnicodeNames, TheWalkReachesTheNativeCapOnASmallThreadStack) {
    SafetyLimits limits;
    // With no reference-depth limit, only the native recursion cap can stop the walk.
    limits.max_reference_depth = SIZE_MAX;
    const std::vector<core::page_tree::PageEntry> pages = {core::page_tree::PageEntry::indirect({5, 0})};
    // kNativeRecursionCap levels give about twice that many nested containers, so the walk must
    // hit the cap.
    const pdf::Document past_cap = nested_resources(kNativeRecursionCap);
    std::optional<PdfError> error;
    // The inspection runs inside stack_touched, whose result must be nonzero; the error is
    // captured for checking after it returns.
    EXPECT_GT(test_support::stack_touched([&] {
                  test_support::TestInspection inspection(limits, pages);
                  auto findings = inspect(inspection.context(past_cap));
                  if (!findings) error = findings.error();
              }),
              0u);
    // Even when the native cap ends the walk, the error names the configured depth, here SIZE_MAX.
    EXPECT_EQ(error, PdfError::reference_depth_exceeded(SIZE_MAX));

    // The builder is asked for a number of nesting steps and builds half as many levels, since
    // each level is two steps; measuring goes up to one below the cap.
    const size_t per_level = test_support::stack_per_level(
        [&](size_t levels) {
            const pdf::Document doc = nested_resources(levels / 2);
            test_support::TestInspection inspection(limits, pages);
            (void)inspect(inspection.context(doc));
        },
        kNativeRecursionCap - 1);
    std::printf("stack per level: resource names walk %zu bytes\n", per_level);
    // The deepest walk the cap allows must still fit on the small thread stack.
    EXPECT_LT(per_level * kNativeRecursionCap, test_support::kSmallStack);
}

}  // namespace
}  // namespace tessora::content::unicode_names
