// Every native recursion stops at kNativeRecursionCap. These tests run the
// recursive walks of the layers up to metadata to that cap on a thread of
// their own with a 1 MiB stack, and measure how much stack one level of each
// walk takes.
#include "base/depth_guard.h"
#include "core/raw_parser.h"
#include "core/stream_syntax.h"
#include "metadata/rdf_walk.h"
#include "support/doc_builder.h"
#include "support/inspection_context.h"
#include "support/small_stack.h"
#include "xml/xpath.h"
#include "xmp_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tessora {
namespace {

using test_support::kSmallStack;
using test_support::stack_per_level;
using test_support::stack_touched;

std::string nested_dictionaries(size_t levels) {
    std::string text;
    for (size_t i = 1; i < levels; ++i) text += "<< /A ";
    text += "<< >>";
    for (size_t i = 1; i < levels; ++i) text += " >>";
    return text;
}

// Resource properties nest three frames of the walk per level:
// <ex:p><rdf:Description><ex:p>...
std::string nested_resources(size_t levels) {
    std::string body;
    for (size_t i = 0; i < levels; ++i) body += "<ex:p><rdf:Description>";
    for (size_t i = 0; i < levels; ++i) body += "</rdf:Description></ex:p>";
    return "<rdf:Description rdf:about=''>" + body + "</rdf:Description>";
}

std::string rdf_walk_error(const metadata::testing::Packet& packet) {
    metadata::RdfNodeState state;
    std::optional<std::string_view> about;
    auto walked =
        metadata::validate_property_element_list(packet.doc, packet.rdf, true, false, state, about, packet.text);
    return walked ? "" : walked.error().text;
}

// Object n holds [n+1 0 R], the last one an empty array.
pdf::Document chained_filter_arrays(size_t arrays) {
    pdf::Document doc;
    for (uint32_t n = 1; n < arrays; ++n) test_support::add_object(doc, n, doc.array({test_support::ref(n + 1)}));
    test_support::add_object(doc, uint32_t(arrays), doc.array({}));
    test_support::finish_document(doc);
    return doc;
}

TEST(NativeStack, EveryRecursiveWalkReachesItsCapOnASmallThreadStack) {
    const size_t cap = kNativeRecursionCap;

    // One more level than the cap allows: each walk descends the whole way
    // down to the cap and answers as its layer answers a breached depth.
    const std::string dictionaries = nested_dictionaries(cap + 1);
    bool raw_value = true;
    EXPECT_GT(stack_touched([&] {
                  core::raw_parser::RawParser parser{.bytes = dictionaries, .max_depth = SIZE_MAX, .values = StepBudget(SIZE_MAX)};
                  raw_value = parser.parse_value(0).has_value();
              }),
              0u);
    EXPECT_FALSE(raw_value);

    const auto resources = metadata::testing::parse_rdf(nested_resources(cap + 1));
    ASSERT_TRUE(resources);
    std::string rdf_error;
    EXPECT_GT(stack_touched([&] { rdf_error = rdf_walk_error(*resources); }), 0u);
    EXPECT_EQ(rdf_error, "XML nesting depth exceeds " + std::to_string(cap));

    const pdf::Document filters = chained_filter_arrays(cap + 1);
    const test_support::FreshResolver resolver(filters, SafetyLimits{.max_reference_depth = 4});
    std::optional<PdfError> lzw_error, pdfa2_error;
    EXPECT_GT(stack_touched([&] {
                  auto lzw = core::stream_syntax::filter_contains_lzw_decode(resolver, test_support::ref(1));
                  if (!lzw) lzw_error = lzw.error();
                  auto pdfa2 = core::stream_syntax::filter_contains_invalid_pdfa2_filter(resolver, test_support::ref(1),
                                                                                         nullptr);
                  if (!pdfa2) pdfa2_error = pdfa2.error();
              }),
              0u);
    EXPECT_EQ(lzw_error, PdfError::reference_depth_exceeded(4));
    EXPECT_EQ(pdfa2_error, PdfError::reference_depth_exceeded(4));

    const std::string parentheses =
        std::string(xml::kXPathNestingCap + 1, '(') + "1" + std::string(xml::kXPathNestingCap + 1, ')');
    bool xpath = true;
    EXPECT_GT(stack_touched([&] { xpath = xml::is_xpath_expression(parentheses); }), 0u);
    EXPECT_FALSE(xpath);
}

TEST(NativeStack, StackPerLevelOfTheDeepestWalks) {
    // Printed for the comment at kNativeRecursionCap; the walk with the most
    // per level is the one the cap is sized for.
    const size_t cap = kNativeRecursionCap;
    const size_t raw = stack_per_level(
        [](size_t levels) {
            const std::string text = nested_dictionaries(levels);
            core::raw_parser::RawParser parser{.bytes = text, .max_depth = SIZE_MAX, .values = StepBudget(SIZE_MAX)};
            (void)parser.parse_value(0);
        },
        cap);
    const size_t rdf = stack_per_level(
        [](size_t levels) {
            const auto packet = metadata::testing::parse_rdf(nested_resources(levels));
            (void)rdf_walk_error(*packet);
        },
        cap);
    const size_t filters = stack_per_level(
        [](size_t levels) {
            const pdf::Document doc = chained_filter_arrays(levels);
            const test_support::FreshResolver resolver(doc, SafetyLimits{.max_reference_depth = 4});
            (void)core::stream_syntax::filter_contains_invalid_pdfa2_filter(resolver, test_support::ref(1), nullptr);
        },
        cap);
    const size_t xpath = stack_per_level(
        [](size_t levels) {
            (void)xml::is_xpath_expression(std::string(levels, '(') + "1" + std::string(levels, ')'));
        },
        xml::kXPathNestingCap);
    std::printf("stack per level: raw parser %zu, RDF walk %zu, filter walk %zu, XPath %zu bytes\n", raw, rdf,
                filters, xpath);
    for (size_t per_level : {raw, rdf, filters}) {
        EXPECT_GT(per_level, 0u);
        EXPECT_LT(per_level * cap, kSmallStack);
    }
    EXPECT_LT(xpath * xml::kXPathNestingCap, kSmallStack);
}

}  // namespace
}  // namespace tessora
