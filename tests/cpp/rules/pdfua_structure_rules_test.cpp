/*
 * Tests the PDF/UA stage that turns structure, content, form, file-specification and font findings
 * of an InspectionSummary into validation failures. Each test fills a fresh summary through
 * stage() and compares the failures that validate_structure_content_fonts appends. Together the
 * tests pin down which rows are skipped, how several finding lists join into one failure, the
 * order of the failures and which object a failure blames. The last test runs the whole rule
 * driver, so a change to the driver's early exits shows up here.
 */
#include "rules/pdfua_structure_rules.h"

#include "driver_fixtures.h"
#include "rules/profiles.h"
#include "rules/rule_driver.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora {

using inspection::InspectionSummary;
namespace {

using namespace driver_fixtures;
using Ids = std::vector<std::string>;
using Failures = std::vector<ValidationFailure>;

// Catalog object used as the fallback blame in the role-map cases and as the dynamic XFA finding's
// object.
constexpr PdfObjectId kCatalog{1, 0};

// Starts from a default summary, so any field that fill leaves alone keeps its default, and starts
// from an empty list, so the result holds only what this stage appends.
Failures stage(const std::function<void(InspectionSummary&)>& fill) {
    InspectionSummary s;
    fill(s);
    Failures out;
    rules::pdfua_structure_rules::validate_structure_content_fonts(s, out);
    return out;
}

TEST(PdfuaStructureRules, CatalogLangSkipsTheLanguageRowsButNotTheTagRow) {
    // Builds one filler per flag value, each setting the same four finding lists, so the two runs
    // differ only in has_catalog_lang.
    const auto fill = [](bool catalog_lang) {
        return [catalog_lang](InspectionSummary& s) {
            s.document_features.has_catalog_lang = catalog_lang;
            s.document_features.lang_pdfua = {finding(PdfObjectId{3, 0}, "/Lang 'x y' is not a language tag")};
            s.actions.outline_entries = {finding(PdfObjectId{4, 0}, "outline item without language")};
            s.content.text_without_lang = {finding(std::nullopt, "page 1 text without language")};
            s.annotations.contents_language = {finding(PdfObjectId{6, 0}, "annotation contents without language")};
        };
    };
    // With a catalog /Lang only the tag row still reports; the outline, text and annotation rows
    // are skipped.
    EXPECT_EQ(ids(stage(fill(true))), (Ids{"PDFUA1-LANGUAGE-TAG-001"}));
    // Without it all four rows report, in this fixed order, whatever order the fields were set in.
    EXPECT_EQ(ids(stage(fill(false))), (Ids{"PDFUA1-LANGUAGE-TAG-001", "PDFUA1-OUTLINE-LANGUAGE-001",
                                            "PDFUA1-TEXT-LANGUAGE-001", "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001"}));
}

// The tree's /Lang findings and the marked-content ones join into one failure, with the tree's
// list first.
TEST(PdfuaStructureRules, LanguageTagsFromTheTreeComeBeforeMarkedContent) {
    const Failures out = stage([](InspectionSummary& s) {
        s.document_features.lang_pdfua = {finding(PdfObjectId{3, 0}, "structure /Lang")};
        s.content.marked_content_lang_pdfua1 = {finding(PdfObjectId{3, 0}, "marked content /Lang")};
    });
    // Both findings name object 3 0 but their messages differ, so the joined failure keeps no
    // object id and takes the first (tree) message.
    EXPECT_EQ(out, (Failures{{std::nullopt, "PDFUA1-LANGUAGE-TAG-001", "structure /Lang",
                              FailureCategory::Conformance}}));
}

// The first FormXObjectUse field is the reference count shown in the message; a failure needs more
// than one use and the second field set.
TEST(PdfuaStructureRules, SharedFormXObjectsFailOnceEachInObjectOrder) {
    const struct {
        const char* name;
        std::map<PdfObjectId, content::FormXObjectUse> uses;
        Failures expected;
    } cases[] = {
        {"three uses",
         {{PdfObjectId{12, 0}, {3, true}}},
         {{PdfObjectId{12, 0}, "PDFUA1-FORM-STRUCTURE-001",
           "Form XObject (12, 0) contains marked content with MCIDs and is referenced 3 times; its semantic parent "
           "is not unique",
           FailureCategory::Conformance}}},
        {"one use", {{PdfObjectId{12, 0}, {1, true}}}, {}},
        {"no MCID", {{PdfObjectId{12, 0}, {5, false}}}, {}},
    };
    // Each case runs in its own summary, so no form carries over between cases.
    for (const auto& c : cases) {
        EXPECT_EQ(stage([&](InspectionSummary& s) { s.content.form_xobject_uses = c.uses; }), c.expected) << c.name;
    }
    // The map is keyed by PdfObjectId, so 7 0 comes before 30 1 no matter how the entries are
    // written.
    const Failures two = stage([](InspectionSummary& s) {
        s.content.form_xobject_uses = {{PdfObjectId{30, 1}, {2, true}}, {PdfObjectId{7, 0}, {4, true}}};
    });
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].object_id, (PdfObjectId{7, 0}));
    EXPECT_EQ(two[1].object_id, (PdfObjectId{30, 1}));
    // The message spells the id as "(number, generation)".
    EXPECT_NE(two[1].message.find("(30, 1)"), std::string::npos);
}

// The TrueType and Type 1 lists are joined and then sorted, so the Type 1 finding on 5 0 comes
// before the TrueType one on 9 0 and gives the message; the ids differ, so none is kept.
TEST(PdfuaStructureRules, GlyphPresenceSortsTheJoinedList) {
    const Failures out = stage([](InspectionSummary& s) {
        s.fonts.truetype_glyph_presence = {finding(PdfObjectId{9, 0}, "TrueType code 5 has no glyph")};
        s.fonts.type1_glyph_presence = {finding(PdfObjectId{5, 0}, "Type 1 code 7 has no glyph")};
    });
    EXPECT_EQ(out, (Failures{{std::nullopt, "PDFUA1-FONT-GLYPH-PRESENCE-001", "Type 1 code 7 has no glyph",
                              FailureCategory::Conformance}}));
    // A finding without object id sorts first; equal ids sort by message.
    const Failures ties = stage([](InspectionSummary& s) {
        // Two findings on 5 0 that would sort by message, but the Type 1 finding without an id
        // still sorts ahead of both.
        s.fonts.truetype_glyph_presence = {finding(PdfObjectId{5, 0}, "b"), finding(PdfObjectId{5, 0}, "a")};
        s.fonts.type1_glyph_presence = {finding(std::nullopt, "z")};
    });
    ASSERT_EQ(ties.size(), 1u);
    EXPECT_EQ(ties[0].message, "z");
}

// Unlike the glyph lists, these two lists each give their own failure, document first, and each
// keeps its object id.
TEST(PdfuaStructureRules, FileSpecificationsOfTheDocumentThenOfActions) {
    const Failures out = stage([](InspectionSummary& s) {
        s.document_features.file_spec_f_and_uf_non_empty = {finding(PdfObjectId{8, 0}, "document spec")};
        s.actions.action_file_spec_f_and_uf_non_empty = {finding(PdfObjectId{9, 0}, "action spec")};
    });
    EXPECT_EQ(out, (Failures{
                       {PdfObjectId{8, 0}, "PDFUA1-FILE-SPEC-F-AND-UF-001", "document spec", FailureCategory::Conformance},
                       {PdfObjectId{9, 0}, "PDFUA1-FILE-SPEC-F-AND-UF-001", "action spec", FailureCategory::Conformance},
                   }));
}

// The cycle flag blames the StructTreeRoot if known, else the catalog, else no object; the message
// never changes.
TEST(PdfuaStructureRules, RoleMapFlagsBlameTheRootElseTheCatalog) {
    const std::string message = "the StructTreeRoot RoleMap must not contain a circular mapping";
    const struct {
        std::optional<PdfObjectId> root;
        std::optional<PdfObjectId> catalog;
        std::optional<PdfObjectId> blamed;
    } cases[] = {{PdfObjectId{2, 0}, kCatalog, PdfObjectId{2, 0}},
                 {std::nullopt, kCatalog, kCatalog},
                 {std::nullopt, std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        const Failures out = stage([&](InspectionSummary& s) {
            s.document_features.role_map_cycle = true;
            s.document_features.struct_tree_root_id = c.root;
            s.document_features.catalog_id = c.catalog;
        });
        EXPECT_EQ(out, (Failures{{c.blamed, "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", message,
                                  FailureCategory::Conformance}}));
    }
}

TEST(PdfuaStructureRules, UnembeddedFontKeepsItsOwnMessage) {
    const Failures out = stage([](InspectionSummary& s) {
        s.fonts.unembedded_fonts = {finding(PdfObjectId{12, 0}, "font object 12 0 (Helvetica)")};
        s.fonts.unicode_mapping = {finding(PdfObjectId{13, 0}, "Type 3 code 1")};
        // The exemption list matches the mapping list exactly, yet the mapping failure is still
        // expected below.
        s.fonts.unicode_mapping_type3_exempt = s.fonts.unicode_mapping;
    });
    EXPECT_EQ(out, (Failures{
                       {PdfObjectId{12, 0}, "PDFUA1-FONT-EMBEDDING-001", "font object 12 0 (Helvetica)",
                        FailureCategory::Conformance},
                       // No Type 3 exemption on this path.
                       {PdfObjectId{13, 0}, "PDFUA1-FONT-UNICODE-MAPPING-001", "Type 3 code 1",
                        FailureCategory::Conformance},
                   }));
}

// A conforming baseline with a single dynamic XFA finding must report only that rule, and the
// total must still equal the profile's implemented check count.
TEST(PdfuaStructureRules, RunAfterTheLastStopPointOfTheDriver) {
    InspectionSummary s = good_inspections();
    s.forms.dynamic_xfa = {finding(kCatalog, "dynamic XFA")};
    const ValidationReport r =
        rules::rule_driver::validate_document(document_with(pdfua_xmp()), std::move(s), ValidationProfile::PdfUa1, true)
            .value();
    EXPECT_EQ(rule_ids(r), (Ids{"PDFUA1-DYNAMIC-XFA-001"}));
    EXPECT_EQ(r.total, rules::profiles::implemented_check_count(ValidationProfile::PdfUa1));
}

}  // namespace
}  // namespace tessora
