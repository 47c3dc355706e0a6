#include "features/document_features.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

namespace tessora::document_features {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::finish_document;
using test_support::ref;

TEST(DocumentFeatures, CatalogFlagsCountPresentAndNotNullEntries) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Object>> entries;
        bool lang, acro_form, interactive;
    };
    const Case cases[] = {
        {"none", {}, false, false, false},
        {"direct nulls", {{"Lang", Object::null()}, {"AcroForm", Object::null()}, {"AA", Object::null()}}, false, false, false},
        {"lang", {{"Lang", Object::make_integer(1)}}, true, false, false},
        {"reference to a missing object counts", {{"Lang", ref(99)}, {"OpenAction", ref(98)}}, true, false, true},
        {"acroform is interactive", {{"AcroForm", ref(97)}}, false, true, true},
        {"outlines", {{"Outlines", ref(96)}}, false, false, true},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        std::vector<pdf::DictionaryEntry> entries = {{"Type", doc.name("Catalog")}};
        for (const auto& [key, value] : c.entries) entries.push_back({key, value});
        const Object catalog = add_object(doc, 1, doc.dictionary(entries));
        finish_document(doc, catalog);
        test_support::TestInspection inspection;
        auto summary = inspect(inspection.context(doc));
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->catalog_id, (PdfObjectId{1, 0})) << c.name;
        EXPECT_EQ(summary->has_catalog_lang, c.lang) << c.name;
        EXPECT_EQ(summary->has_acro_form, c.acro_form) << c.name;
        EXPECT_EQ(summary->has_interactive_entries, c.interactive) << c.name;
    }
}

TEST(DocumentFeatures, NoCatalogKeepsOnlyTheCatalogId) {
    pdf::Document doc;
    const Object root = add_object(doc, 1, doc.dictionary({{"Type", doc.name("Pages")}, {"Lang", Object::make_integer(1)}}));
    finish_document(doc, root);
    test_support::TestInspection inspection;
    auto summary = inspect(inspection.context(doc));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->catalog_id, (PdfObjectId{1, 0}));
    EXPECT_FALSE(summary->has_catalog_lang);
}

}  // namespace
}  // namespace tessora::document_features
