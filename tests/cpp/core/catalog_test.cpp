/*
 * Tests resolve_catalog, which follows the trailer's /Root and yields the catalog's id, yields
 * nothing when the target does not qualify, or fails when the reference chain runs too deep. Each
 * case builds a fresh document and finishes it around the chosen root, so no case sees another's
 * objects.
 */
#include "core/catalog.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessora::core::catalog {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::ref;

TEST(ResolveCatalog, OnlyAnIndirectDictionaryTypedCatalogQualifies) {
    // Each case builds its own document; the root's target varies.
    auto run = [](auto build) {
        // The lambda returns the found id, or nullopt when resolution succeeded but found no
        // catalog; a failed resolution trips EXPECT_TRUE and also yields nullopt.
        pdf::Document doc;
        std::optional<Object> root = build(doc);
        finish_document(doc, root);
        auto r = resolve_catalog(doc, SafetyLimits{});
        EXPECT_TRUE(r);
        std::optional<PdfObjectId> id;
        // The dictionary is read while doc is still alive; it lives in doc, which is destroyed
        // when the lambda returns.
        if (r && *r) {
            // The dictionary lives in this document, so check it here.
            EXPECT_TRUE((*r)->dictionary->find("Type")->is_name("Catalog"));
            id = (*r)->id;
        }
        return id;
    };
    auto catalog_dict = [](pdf::Document& doc) { return doc.dictionary({{"Type", doc.name("Catalog")}}); };

    // Object 4 with generation 2 holds the catalog itself, so the id keeps generation 2.
    auto found = run([&](pdf::Document& doc) { return add_object(doc, 4, catalog_dict(doc), 2); });
    EXPECT_EQ(found, (PdfObjectId{4, 2}));

    // Through a chain: the id is the one of the /Root reference itself.
    auto chained = run([&](pdf::Document& doc) {
        add_object(doc, 5, catalog_dict(doc));
        return add_object(doc, 4, ref(5));
    });
    EXPECT_EQ(chained, (PdfObjectId{4, 0}));

    EXPECT_FALSE(run([](pdf::Document&) { return std::nullopt; }));
    EXPECT_FALSE(run([&](pdf::Document& doc) { return catalog_dict(doc); }));  // direct /Root
    EXPECT_FALSE(run([](pdf::Document&) { return ref(9); }));                  // dangling
    EXPECT_FALSE(run([&](pdf::Document& doc) {
        // A stream whose dictionary is a valid catalog dictionary still fails, because only a
        // plain dictionary qualifies.
        return add_object(doc, 4, doc.stream(catalog_dict(doc).dictionary, ""));
    }));
    EXPECT_FALSE(run([&](pdf::Document& doc) {
        return add_object(doc, 4, doc.dictionary({{"Type", doc.name("Pages")}}));
    }));
    EXPECT_FALSE(run([&](pdf::Document& doc) {  // /Type is read as stored
        add_object(doc, 5, doc.name("Catalog"));
        return add_object(doc, 4, doc.dictionary({{"Type", ref(5)}}));
    }));
    // A string holding Catalog is not the name Catalog, so it is rejected.
    EXPECT_FALSE(run([&](pdf::Document& doc) {
        return add_object(doc, 4, doc.dictionary({{"Type", doc.string("Catalog")}}));
    }));
}

// Object 4 refers to itself, so following /Root never ends; under the default limits this becomes
// reference_depth_exceeded(256) rather than a not-found result.
TEST(ResolveCatalog, LoopingRootIsTheDepthError) {
    pdf::Document doc;
    add_object(doc, 4, ref(4));
    finish_document(doc, ref(4));
    auto r = resolve_catalog(doc, SafetyLimits{});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), PdfError::reference_depth_exceeded(256));
}

}  // namespace
}  // namespace tessora::core::catalog
