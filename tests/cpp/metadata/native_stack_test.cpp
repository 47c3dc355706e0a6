// Every native recursion stops at kNativeRecursionCap. These tests run each
// recursive walk to that cap on a thread of its own with a 1 MiB stack, the
// smallest that a host thread is likely to give, and measure how much stack
// one level of each walk takes.
#include "base/depth_guard.h"
#include "core/raw_parser.h"
#include "core/stream_safety.h"
#include "metadata/rdf_walk.h"
#include "support/doc_builder.h"
#include "xml/xpath.h"
#include "xmp_fixture.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace tessora {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// The redzones that AddressSanitizer puts around every local, in an
// unoptimised build, take several times the stack of an optimised frame.
constexpr size_t kSmallStack = size_t{4} << 20;
#else
constexpr size_t kSmallStack = size_t{1} << 20;
#endif
constexpr unsigned char kPaint = 0xA5;

// Runs `walk` on a thread whose stack is `size` bytes of painted memory
// above an inaccessible page, so that an overflow faults instead of writing
// over other memory; returns the most stack the thread ever touched.
size_t stack_touched(const std::function<void()>& walk, size_t size = kSmallStack) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return 0;
    mprotect(region, page, PROT_NONE);
    auto* stack = static_cast<unsigned char*>(region) + page;
    std::memset(stack, kPaint, size);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, size);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&walk)) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    size_t untouched = 0;
    while (untouched < size && stack[untouched] == kPaint) ++untouched;
    munmap(region, size + page);
    return started ? size - untouched : 0;
}

// The stack one level of a walk takes: the difference between a walk of
// `levels` levels and one of half as many, per level.
size_t bytes_per_level(const std::function<void(size_t levels)>& walk, size_t levels) {
    const size_t full = stack_touched([&] { walk(levels); });
    const size_t half = stack_touched([&] { walk(levels / 2); });
    return full > half ? (full - half) / (levels - levels / 2) : 0;
}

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
    return walked ? "" : walked.error();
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
                  syntax::RawParser parser{.bytes = dictionaries, .max_depth = SIZE_MAX, .values = StepBudget(SIZE_MAX)};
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
    std::optional<PdfError> lzw_error, pdfa2_error;
    EXPECT_GT(stack_touched([&] {
                  auto lzw = stream_safety::filter_contains_lzw_decode(filters, test_support::ref(1), 4);
                  if (!lzw) lzw_error = lzw.error();
                  auto pdfa2 =
                      stream_safety::filter_contains_invalid_pdfa2_filter(filters, test_support::ref(1), nullptr, 4);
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
    const size_t raw = bytes_per_level(
        [](size_t levels) {
            const std::string text = nested_dictionaries(levels);
            syntax::RawParser parser{.bytes = text, .max_depth = SIZE_MAX, .values = StepBudget(SIZE_MAX)};
            (void)parser.parse_value(0);
        },
        cap);
    const size_t rdf = bytes_per_level(
        [](size_t levels) {
            const auto packet = metadata::testing::parse_rdf(nested_resources(levels));
            (void)rdf_walk_error(*packet);
        },
        cap);
    const size_t filters = bytes_per_level(
        [](size_t levels) {
            const pdf::Document doc = chained_filter_arrays(levels);
            (void)stream_safety::filter_contains_invalid_pdfa2_filter(doc, test_support::ref(1), nullptr, 4);
        },
        cap);
    const size_t xpath = bytes_per_level(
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
