/*
 * Checks collect_pages, which walks the page tree from a catalog's /Pages depth first in /Kids
 * order and returns one PageEntry per page reached, and also checks PageEntry::resolve. The
 * helpers build page and Pages dictionaries, list expected entries by object number, and register
 * a catalog as object 1 through finish_document. The cases cover skipped kids, pages shared
 * between parents, cycles, the object-count and depth limits, trees too deep for recursion, and
 * node types that end the walk with an error.
 */
#include "core/page_tree.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tessora::core::page_tree {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::integer;
using test_support::ref;

// Detail text that follows the unexpected-type prefix when a node's /Type is neither the name Page
// nor the name Pages.
constexpr const char* kBadType = "page tree node has a missing or unrecognized /Type";

Object page(pdf::Document& doc) { return doc.dictionary({{"Type", doc.name("Page")}}); }
Object pages_node(pdf::Document& doc, Object kids) {
    return doc.dictionary({{"Type", doc.name("Pages")}, {"Kids", kids}});
}

// The catalog, found through the trailer, with the given /Pages value.
const pdf::Dictionary& catalog_with_pages(pdf::Document& doc, Object pages) {
    Object root = add_object(doc, 1, doc.dictionary({{"Type", doc.name("Catalog")}, {"Pages", pages}}));
    finish_document(doc, root);
    return *doc.find(1, 0)->dictionary;
}

// Each number becomes an indirect entry with generation 0.
std::vector<PageEntry> indirect_pages(std::initializer_list<uint32_t> numbers) {
    std::vector<PageEntry> out;
    for (uint32_t n : numbers) out.push_back(PageEntry::indirect({n, 0}));
    return out;
}

TEST(CollectPages, DepthFirstKidsOrderWithDirectPagesAndSkippedKids) {
    pdf::Document doc;
    add_object(doc, 3, pages_node(doc, doc.array({ref(4), ref(5)})));
    add_object(doc, 4, page(doc));
    add_object(doc, 5, page(doc));
    add_object(doc, 6, page(doc));
    add_object(doc, 7, doc.stream(page(doc).dictionary, "stream pages are skipped"));
    add_object(doc, 8, doc.array({ref(6)}));  // /Kids given by reference
    add_object(doc, 9, doc.dictionary({{"Type", doc.name("Pages")}, {"Kids", integer(1)}}));
    Object direct_page = page(doc);
    // The root's kids are a Pages node, an integer, a dangling reference, a stream, a Pages node
    // whose /Kids is an integer, a direct Pages node whose /Kids is a reference to an array, a
    // direct page, and a Pages node with no /Kids. Only pages 4, 5 and 6 and the direct page come
    // out; the rest are skipped without error.
    add_object(doc, 2, pages_node(doc, doc.array({ref(3), integer(12), ref(40), ref(7), ref(9),
                                                  pages_node(doc, ref(8)), direct_page,
                                                  doc.dictionary({{"Type", doc.name("Pages")}})})));
    const auto& catalog = catalog_with_pages(doc, ref(2));

    auto pages = collect_pages(doc, catalog, SafetyLimits{});
    ASSERT_TRUE(pages) << pages.error().to_string();
    std::vector<PageEntry> expected = indirect_pages({4, 5, 6});
    expected.push_back(PageEntry::direct(direct_page.dictionary));
    EXPECT_EQ(*pages, expected);
    EXPECT_EQ((*pages)[0].object_id(), (PdfObjectId{4, 0}));
    EXPECT_EQ((*pages)[3].object_id(), std::nullopt);
}

TEST(CollectPages, SharedPagesAreListedOncePerPath) {
    pdf::Document doc;
    add_object(doc, 4, page(doc));
    // Node 2 lists node 5 twice and node 5 lists page 4 twice, so each of the four paths yields
    // page 4 once.
    add_object(doc, 5, pages_node(doc, doc.array({ref(4), ref(4)})));
    add_object(doc, 2, pages_node(doc, doc.array({ref(5), ref(5)})));
    const auto& catalog = catalog_with_pages(doc, ref(2));
    auto pages = collect_pages(doc, catalog, SafetyLimits{});
    ASSERT_TRUE(pages);
    EXPECT_EQ(*pages, indirect_pages({4, 4, 4, 4}));
}

TEST(CollectPages, CyclesAreTheDepthErrorUnderAnyLimit) {
    // A cycle is reported as exceeding the configured depth even when the limit is the largest
    // size_t, a depth no walk could reach, so the cycle is detected rather than walked until the
    // limit.
    for (size_t depth : {size_t(256), std::numeric_limits<size_t>::max()}) {
        SafetyLimits limits;
        limits.max_reference_depth = depth;

        pdf::Document self;
        add_object(self, 4, page(self));
        add_object(self, 2, pages_node(self, self.array({ref(4), ref(2)})));
        auto r = collect_pages(self, catalog_with_pages(self, ref(2)), limits);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), PdfError::reference_depth_exceeded(depth));

        pdf::Document two;
        add_object(two, 2, pages_node(two, two.array({ref(3)})));
        add_object(two, 3, pages_node(two, two.array({ref(2)})));
        auto r2 = collect_pages(two, catalog_with_pages(two, ref(2)), limits);
        ASSERT_FALSE(r2);
        EXPECT_EQ(r2.error(), PdfError::reference_depth_exceeded(depth));
    }
}

TEST(CollectPages, ObjectCountCountsEveryKidIncludingSkippedOnes) {
    pdf::Document doc;
    for (uint32_t n = 4; n <= 6; ++n) add_object(doc, n, page(doc));
    add_object(doc, 2, pages_node(doc, doc.array({ref(4), ref(5), ref(6)})));
    add_object(doc, 3, pages_node(doc, doc.array({ref(4), integer(0), ref(40)})));
    const auto& catalog = catalog_with_pages(doc, ref(2));
    SafetyLimits limits;
    limits.max_object_count = 3;
    // The root counts as one and each of its three kids as one, giving 4 against a limit of 3.
    // Rooted at node 3, the integer and the dangling reference count too, so that tree also
    // reaches 4 and fits only once the limit is 4.
    auto r = collect_pages(doc, catalog, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PdfError::object_count_exceeded(4, 3));
    EXPECT_EQ(r.error().to_string(), "PDF contains 4 objects, exceeding the 3-object limit");

    auto skipped = collect_pages(doc, *doc.dictionary({{"Pages", ref(3)}}).dictionary, limits);
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error(), PdfError::object_count_exceeded(4, 3));
    limits.max_object_count = 4;
    auto fits = collect_pages(doc, *doc.dictionary({{"Pages", ref(3)}}).dictionary, limits);
    ASSERT_TRUE(fits);
    EXPECT_EQ(*fits, indirect_pages({4}));
}

TEST(CollectPages, DepthLimitCountsTreeLevels) {
    pdf::Document doc;
    add_object(doc, 4, page(doc));
    add_object(doc, 2, pages_node(doc, doc.array({ref(4)})));
    const auto& catalog = catalog_with_pages(doc, ref(2));
    SafetyLimits one;
    one.max_reference_depth = 1;
    // With a limit of 1, the root sits at depth 0 and page 4 at depth 1, which already fails, so a
    // node at depth d needs d below the limit; a limit of 0 rejects even a lone page.
    auto r = collect_pages(doc, catalog, one);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PdfError::reference_depth_exceeded(1));

    // A /Pages value that is itself a page stands at depth 0.
    auto single = collect_pages(doc, *doc.dictionary({{"Pages", ref(4)}}).dictionary, one);
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, indirect_pages({4}));

    SafetyLimits zero;
    zero.max_reference_depth = 0;
    auto none = collect_pages(doc, *doc.dictionary({{"Pages", ref(4)}}).dictionary, zero);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), PdfError::reference_depth_exceeded(0));
}

TEST(CollectPages, VeryDeepTreesNeedNoNativeStack) {
    constexpr uint32_t kLevels = 200000;
    pdf::Document doc;
    // Nodes 10 through 200009 each have one kid, so the page, object 200010, lies at depth 200000:
    // a limit of exactly kLevels rejects it, while the largest size_t accepts it.
    for (uint32_t n = 10; n < 10 + kLevels; ++n) add_object(doc, n, pages_node(doc, doc.array({ref(n + 1)})));
    add_object(doc, 10 + kLevels, page(doc));
    const auto& catalog = catalog_with_pages(doc, ref(10));
    SafetyLimits limits;
    limits.max_reference_depth = std::numeric_limits<size_t>::max();
    auto r = collect_pages(doc, catalog, limits);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, indirect_pages({10 + kLevels}));

    limits.max_reference_depth = kLevels;
    auto too_deep = collect_pages(doc, catalog, limits);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), PdfError::reference_depth_exceeded(kLevels));
}

TEST(CollectPages, UnrecognisedTypeEndsTheRun) {
    pdf::Document doc;
    add_object(doc, 4, page(doc));
    add_object(doc, 5, doc.dictionary({{"Type", doc.string("Page")}}));
    add_object(doc, 6, doc.dictionary({{"Kids", doc.array({ref(4)})}}));
    add_object(doc, 7, doc.dictionary({{"Type", doc.name("Catalog")}}));
    add_object(doc, 2, pages_node(doc, doc.array({ref(4)})));
    finish_document(doc);
    // Object 3 is replaced for each case and the table finished again; a /Type given as a string,
    // a missing /Type and a Catalog /Type each end the whole walk with kBadType, even though page
    // 4 came before them.
    for (uint32_t bad : {5u, 6u, 7u}) {
        add_object(doc, 3, pages_node(doc, doc.array({ref(4), ref(bad), ref(4)})));
        doc.finish_table();
        auto r = collect_pages(doc, *doc.dictionary({{"Pages", ref(3)}}).dictionary, SafetyLimits{});
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().to_string(), std::string("required object has an unexpected type: ") + kBadType);
    }
    // No /Pages at all is an empty list.
    auto empty = collect_pages(doc, *doc.dictionary({{"Type", doc.name("Catalog")}}).dictionary, SafetyLimits{});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(PageEntry, ResolveLooksTheIdUpWithoutFollowingChains) {
    pdf::Document doc;
    add_object(doc, 4, page(doc));
    add_object(doc, 5, doc.stream(page(doc).dictionary, ""));
    add_object(doc, 6, ref(4));
    Object direct = page(doc);
    finish_document(doc);
    // resolve looks up the id and returns the dictionary only when that object is itself a
    // dictionary: a stream, a reference to page 4 and an absent object all give nullptr, while a
    // direct entry returns its own pointer.
    EXPECT_EQ(PageEntry::indirect({4, 0}).resolve(doc), doc.find(4, 0)->dictionary);
    EXPECT_EQ(PageEntry::indirect({5, 0}).resolve(doc), nullptr);
    EXPECT_EQ(PageEntry::indirect({6, 0}).resolve(doc), nullptr);
    EXPECT_EQ(PageEntry::indirect({7, 0}).resolve(doc), nullptr);
    EXPECT_EQ(PageEntry::direct(direct.dictionary).resolve(doc), direct.dictionary);
}

}  // namespace
}  // namespace tessora::core::page_tree
