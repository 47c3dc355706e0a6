/*
 * Tests the document features inspector, which reads the document catalog, using documents built
 * with test_support's doc builder. inspect_catalog prepends /Type /Catalog to a case's entries,
 * stores the catalog as object 1, makes it the root and inspects in a fresh context.
 * catalog_fields flattens the catalog-level summary fields into one line, so a table row can state
 * all of them as a single string. Further tests cover which entries count as present, a root that
 * is no catalog, the order of language findings, and the reference depth limit.
 */
#include "features/document_features.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tessora::features::document_features {
namespace {

using pdf::Object;
using test_support::add_object;
using test_support::boolean;
using test_support::finish_document;
using test_support::integer;
using test_support::ref;

using CatalogEntries = std::vector<pdf::DictionaryEntry>;

// Case lambdas run first and may add their own objects; the catalog is always object 1, and limits
// defaults to SafetyLimits{}.
Result<DocumentFeatureSummary, PdfError> inspect_catalog(pdf::Document& doc, CatalogEntries entries,
                                                         SafetyLimits limits = {}) {
    entries.insert(entries.begin(), {"Type", doc.name("Catalog")});
    finish_document(doc, add_object(doc, 1, doc.dictionary(entries)));
    return test_support::inspect_in_fresh_context(doc, inspect, limits);
}

// Gives "1" for true, "0" for false and "-" when unset, so /Marked true with /Suspects false
// prints as "10".
std::string optional_text(const std::optional<bool>& value) { return value ? (*value ? "1" : "0") : "-"; }
// Only the object number is printed; the generation is left out.
std::string id_text(const std::optional<PdfObjectId>& id) {
    return id ? std::to_string(id->object_number) : std::string("-");
}

// The catalog-level fields of a summary on one line, so that a table row can
// state all of them at once.
std::string catalog_fields(const DocumentFeatureSummary& s) {
    // Reads as "mark <id> dict|none <marked><suspects>", so an empty catalog gives "mark - none
    // --".
    std::string out = "mark " + id_text(s.mark_info_id) + (s.has_mark_info ? " dict " : " none ") +
                      optional_text(s.marked) + optional_text(s.suspects);
    out += " | vp " + id_text(s.viewer_preferences_id) + (s.has_viewer_preferences ? " dict " : " none ") +
           optional_text(s.display_doc_title);
    out += " | root " + id_text(s.struct_tree_root_id) + (s.has_struct_tree_root ? " has" : " no") +
           (s.struct_tree_root_complete ? " complete" : "");
    // Names are appended only for flags that are set, after the " |" separator.
    auto flag = [&out](bool set, const char* name) {
        if (set) out += std::string(" ") + name;
    };
    out += " |";
    flag(s.has_embedded_files, "embedded");
    flag(s.has_optional_content, "oc");
    flag(!s.catalog_requirements.empty(), "requirements");
    flag(!s.alternate_presentations.empty(), "alternates");
    flag(!s.catalog_needs_rendering.empty(), "rendering");
    flag(!s.acro_form_xfa.empty(), "xfa");
    return out;
}

// The line for a catalog that sets nothing; it ends at "no |" because no flag names follow.
constexpr const char* kNothing = "mark - none -- | vp - none - | root - no |";

TEST(DocumentFeatures, CatalogEntriesFillTheSummary) {
    struct Case {
        const char* name;
        std::function<CatalogEntries(pdf::Document&)> catalog;
        std::string expected;
    };
    // Mark info given direct has no id ("-") but is read ("10"). A /Marked given by reference is
    // resolved to "1-", an integer 1 is no boolean, and a stream keeps only its id 5. A structure
    // root that dangles or is an array counts as "has" but not "complete".
    const Case cases[] = {
        {"empty catalog", [](pdf::Document&) { return CatalogEntries{}; }, kNothing},
        {"direct mark info",
         [](pdf::Document& d) {
             return CatalogEntries{{"MarkInfo", d.dictionary({{"Marked", boolean(true)}, {"Suspects", boolean(false)}})}};
         },
         "mark - dict 10 | vp - none - | root - no |"},
        {"indirect mark info, /Marked through a reference",
         [](pdf::Document& d) {
             add_object(d, 6, boolean(true));
             return CatalogEntries{{"MarkInfo", add_object(d, 5, d.dictionary({{"Marked", ref(6)}}))}};
         },
         "mark 5 dict 1- | vp - none - | root - no |"},
        {"/Marked 1 is not a boolean",
         [](pdf::Document& d) { return CatalogEntries{{"MarkInfo", d.dictionary({{"Marked", integer(1)}})}}; },
         "mark - dict -- | vp - none - | root - no |"},
        {"mark info stream keeps only its id",
         [](pdf::Document& d) {
             const pdf::Dictionary* dict = d.make_dictionary(CatalogEntries{{"Marked", boolean(true)}});
             return CatalogEntries{{"MarkInfo", add_object(d, 5, d.stream(dict, ""))}};
         },
         "mark 5 none -- | vp - none - | root - no |"},
        {"viewer preferences",
         [](pdf::Document& d) {
             return CatalogEntries{
                 {"ViewerPreferences", add_object(d, 7, d.dictionary({{"DisplayDocTitle", boolean(true)}}))}};
         },
         "mark - none -- | vp 7 dict 1 | root - no |"},
        {"null structure tree root",
         [](pdf::Document&) { return CatalogEntries{{"StructTreeRoot", Object::null()}}; }, kNothing},
        {"dangling structure tree root",
         [](pdf::Document&) { return CatalogEntries{{"StructTreeRoot", ref(40)}}; },
         "mark - none -- | vp - none - | root 40 has |"},
        {"structure tree root that is an array",
         [](pdf::Document& d) { return CatalogEntries{{"StructTreeRoot", d.array({})}}; },
         "mark - none -- | vp - none - | root - has |"},
        {"structure tree root dictionary",
         [](pdf::Document& d) {
             return CatalogEntries{{"StructTreeRoot", add_object(d, 8, d.dictionary({{"Type", d.name("StructTreeRoot")}}))}};
         },
         "mark - none -- | vp - none - | root 8 has complete |"},
        {"requirements, null ones ignored",
         [](pdf::Document&) { return CatalogEntries{{"Requirements", ref(50)}, {"OCProperties", Object::null()}}; },
         "mark - none -- | vp - none - | root - no | requirements"},
        {"names with embedded files and alternate presentations",
         [](pdf::Document& d) {
             return CatalogEntries{{"Names", d.dictionary({{"EmbeddedFiles", ref(60)}, {"AlternatePresentations", ref(61)}})},
                                   {"OCProperties", ref(62)}};
         },
         "mark - none -- | vp - none - | root - no | embedded oc alternates"},
        {"names as a stream is no name dictionary",
         [](pdf::Document& d) {
             const pdf::Dictionary* dict = d.make_dictionary(CatalogEntries{{"AlternatePresentations", ref(61)}});
             return CatalogEntries{{"Names", d.stream(dict, "")}};
         },
         kNothing},
        {"NeedsRendering false", [](pdf::Document&) { return CatalogEntries{{"NeedsRendering", boolean(false)}}; },
         kNothing},
        {"NeedsRendering true", [](pdf::Document&) { return CatalogEntries{{"NeedsRendering", boolean(true)}}; },
         "mark - none -- | vp - none - | root - no | rendering"},
        {"NeedsRendering integer", [](pdf::Document&) { return CatalogEntries{{"NeedsRendering", integer(0)}}; },
         "mark - none -- | vp - none - | root - no | rendering"},
        {"NeedsRendering reference to false",
         [](pdf::Document& d) { return CatalogEntries{{"NeedsRendering", add_object(d, 9, boolean(false))}}; },
         "mark - none -- | vp - none - | root - no | rendering"},
        {"AcroForm stream with /XFA",
         [](pdf::Document& d) {
             const pdf::Dictionary* dict = d.make_dictionary(CatalogEntries{{"XFA", ref(70)}});
             return CatalogEntries{{"AcroForm", add_object(d, 10, d.stream(dict, ""))}};
         },
         "mark - none -- | vp - none - | root - no | xfa"},
        {"AcroForm with null /XFA",
         [](pdf::Document& d) { return CatalogEntries{{"AcroForm", d.dictionary({{"XFA", Object::null()}})}}; },
         kNothing},
    };
    // Each case gets its own Document, so object numbers such as 5 can be reused across rows.
    for (const Case& c : cases) {
        pdf::Document doc;
        CatalogEntries entries = c.catalog(doc);
        auto summary = inspect_catalog(doc, entries);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(catalog_fields(*summary), c.expected) << c.name;
        EXPECT_EQ(summary->catalog_id, (PdfObjectId{1, 0})) << c.name;
        // Whatever it finds, each of these four lists names catalog 1 with a fixed message, even
        // when the entry sits in the Names dictionary.
        const std::pair<const std::vector<RuleFailure>*, const char*> messages[] = {
            {&summary->catalog_requirements, "document catalog contains /Requirements"},
            {&summary->alternate_presentations, "document name dictionary contains /AlternatePresentations"},
            {&summary->catalog_needs_rendering, "document catalog contains a non-false /NeedsRendering value"},
            {&summary->acro_form_xfa, "the catalog AcroForm contains /XFA"},
        };
        for (const auto& [list, message] : messages)
            for (const RuleFailure& finding : *list)
                EXPECT_EQ(finding, (RuleFailure{PdfObjectId{1, 0}, message})) << c.name;
    }
}

// A direct null does not count as present, while a reference counts even when its object is
// missing. /Lang is counted whatever its type, here integer 1. /AcroForm, /OpenAction and
// /Outlines each mark the catalog as interactive.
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
        CatalogEntries entries;
        for (const auto& [key, value] : c.entries) entries.push_back({key, value});
        auto summary = inspect_catalog(doc, entries);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->catalog_id, (PdfObjectId{1, 0})) << c.name;
        EXPECT_EQ(summary->has_catalog_lang, c.lang) << c.name;
        EXPECT_EQ(summary->has_acro_form, c.acro_form) << c.name;
        EXPECT_EQ(summary->has_interactive_entries, c.interactive) << c.name;
    }
}

TEST(DocumentFeatures, NoCatalogKeepsOnlyTheCatalogId) {
    // The catalog holds /Lang and /MarkInfo, so any field that came back set would show it had
    // been read.
    for (const bool direct_root : {false, true}) {
        pdf::Document doc;
        // A marked catalog with a /Type other than Catalog, or a real catalog
        // given directly in the trailer: neither is read.
        const Object catalog = doc.dictionary({{"Type", doc.name(direct_root ? "Catalog" : "Pages")},
                                               {"Lang", integer(1)},
                                               {"MarkInfo", doc.dictionary({{"Marked", boolean(true)}})}});
        finish_document(doc, direct_root ? catalog : add_object(doc, 1, catalog));
        auto summary = test_support::inspect_in_fresh_context(doc, inspect);
        ASSERT_TRUE(summary);
        DocumentFeatureSummary expected;
        // A wrong /Type still leaves the root's id as catalog_id, while a direct root has no id
        // and so yields a summary that is entirely default.
        if (!direct_root) expected.catalog_id = PdfObjectId{1, 0};
        EXPECT_EQ(*summary, expected) << direct_root;
    }
}

TEST(DocumentFeatures, CatalogLanguageFindingsFollowThoseOfTheStructureElements) {
    pdf::Document doc;
    // Element 3 has an empty /Lang and sits under a root at object 2, while the catalog's own
    // /Lang is "1x".
    const Object element = add_object(
        doc, 3, doc.dictionary({{"S", doc.name("P")}, {"Lang", doc.string("")}}));
    const Object root = add_object(doc, 2, doc.dictionary({{"K", element}}));
    auto summary = inspect_catalog(doc, {{"StructTreeRoot", root}, {"Lang", doc.string("1x")}});
    ASSERT_TRUE(summary);
    // The empty tag fails only the PDF/UA-1 grammar; "1x" fails all three.
    const std::string element_message = "structure element /Lang is not an RFC 1766 language identifier";
    const std::string catalog_message = "document catalog /Lang is not an RFC 1766 language identifier";
    const std::vector<RuleFailure> catalog_only = {{PdfObjectId{1, 0}, catalog_message}};
    EXPECT_EQ(summary->lang_pdfa1, catalog_only);
    EXPECT_EQ(summary->lang_pdfa2, catalog_only);
    // PDF/UA lists the element's finding before the catalog's.
    EXPECT_EQ(summary->lang_pdfua,
              (std::vector<RuleFailure>{{PdfObjectId{3, 0}, element_message}, {PdfObjectId{1, 0}, catalog_message}}));
}

// Objects 10 to 19 each refer to the next and only 20 is a dictionary, so reaching it takes ten
// references against a limit of 4.
TEST(DocumentFeatures, OverLongReferenceChainsEndTheInspection) {
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    // Each of these catalog keys is followed through the chain and must end the inspection with
    // the depth error.
    for (const char* key : {"MarkInfo", "ViewerPreferences", "StructTreeRoot", "Names", "AcroForm"}) {
        pdf::Document doc;
        for (uint32_t n = 10; n < 20; ++n) add_object(doc, n, ref(n + 1));
        add_object(doc, 20, doc.dictionary({}));
        auto summary = inspect_catalog(doc, {{key, ref(10)}}, limits);
        ASSERT_FALSE(summary) << key;
        EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(4)) << key;
    }
}

}  // namespace
}  // namespace tessora::features::document_features
