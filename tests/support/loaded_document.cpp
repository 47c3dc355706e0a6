/*
 * Turns a writer's bytes into a document through the reader and collects the pages its catalog
 * lists. These helpers let tests check the reader's view of the written file.
 */
#include "support/loaded_document.h"

#include "core/catalog.h"
#include "pdf/reader.h"

#include <gtest/gtest.h>

#include <utility>

namespace tessora::test_support {

pdf::Document load_written(const test_support::PdfWriter& writer) {
    auto loaded = pdf::load(writer.shared());
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error().message);
    // The expectation above has already recorded the failure.
    if (!loaded) return {};
    return std::move(*loaded);
}

std::optional<std::vector<core::page_tree::PageEntry>> catalog_pages(const pdf::Document& document,
                                                                     const SafetyLimits& limits) {
    auto catalog = core::catalog::resolve_catalog(document, limits);
    // Both a failed resolve and a catalog that resolves to nothing give no pages.
    if (!catalog || !*catalog) return std::nullopt;
    auto pages = core::page_tree::collect_pages(document, *(*catalog)->dictionary, limits);
    if (!pages) return std::nullopt;
    return std::move(*pages);
}

}  // namespace tessora::test_support
