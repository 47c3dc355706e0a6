/*
 * Checks how the rows in rules::feature_rules turn inspector summaries into ValidationFailure
 * rows, one profile at a time. Each test fills only the summary lists it needs and calls a
 * validate_* function, which appends rows to an output vector. It then compares those rows, their
 * rule ids, object ids and messages, in order. Several tests pin down joined rows that read two
 * finding lists as one: such a row quotes the first finding's message and keeps an object id only
 * when all findings of both lists are alike. A generated sweep checks that compacted lists yield
 * the same rows as full ones.
 */
#include "rules/feature_rules.h"

#include "core/compact_findings.h"

#include "driver_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessora {
namespace {

using enum ValidationProfile;
using namespace driver_fixtures;
using Ids = std::vector<std::string>;
using Failures = std::vector<ValidationFailure>;

// Fixed object ids shared by the tests; kCatalog is also what catalog_id is set to wherever a row
// falls back to blaming the catalog.
constexpr PdfObjectId kCatalog{1, 0};
constexpr PdfObjectId kObj4{4, 0};
constexpr PdfObjectId kObj7{7, 0};

// Builds an expected row; every row compared in this file carries FailureCategory::Conformance, so
// only the id, rule and message vary between expectations.
ValidationFailure failure(std::optional<PdfObjectId> id, std::string rule, std::string message) {
    return {id, std::move(rule), std::move(message), FailureCategory::Conformance};
}

// Under PdfA1b the OPI and bits-per-component lists report under their own rule ids and
// jpx_channels yields nothing; under PdfA2u the same form_opi finding reports under the form
// PostScript rule and the JPEG 2000 channel list is read.
TEST(XObjectRules, ProfileGroupsChooseListsAndIdentifiers) {
    content::xobject::XObjectSummary x;
    x.form_opi = {finding(kObj4, "form has OPI")};
    x.image_bpc_pdfa1 = {finding(kObj7, "16 bits")};
    x.jpx_channels = {finding(kObj7, "channels")};
    const struct {
        ValidationProfile profile;
        Failures expected;
    } cases[] = {
        {PdfA1b,
         {failure(kObj4, "PDFA1B-XOBJECT-OPI-001", "form has OPI"), failure(kObj7, "PDFA1B-IMAGE-BPC-001", "16 bits")}},
        // The form's /OPI counts as PostScript; the PDF/A-1 depth list is not read.
        {PdfA2u,
         {failure(kObj4, "PDFA1B-FORM-POSTSCRIPT-001", "form has OPI"),
          failure(kObj7, "PDFA1B-JPEG2000-CHANNELS-001", "channels")}},
    };
    // Every case reads the same summary, so any difference in the rows comes from the profile
    // alone; the profile name labels a failing case.
    for (const auto& c : cases) {
        Failures out;
        rules::feature_rules::validate_xobjects(c.profile, x, out);
        EXPECT_EQ(out, c.expected) << profile_display_name(c.profile);
    }
}

// form_opi and form_postscript feed one row: with identical findings it keeps kObj4, but once the
// PostScript list names kObj7 with another message the id is dropped while the message stays the
// first list's opi.
TEST(XObjectRules, FormOpiThenPostScriptAggregateAsOneList) {
    content::xobject::XObjectSummary x;
    x.form_opi = {finding(kObj4, "opi")};
    x.form_postscript = {finding(kObj4, "opi")};
    Failures same;
    rules::feature_rules::validate_xobjects(PdfA3b, x, same);
    EXPECT_EQ(same, (Failures{failure(kObj4, "PDFA1B-FORM-POSTSCRIPT-001", "opi")}));

    // Only the second list changes, so the nullopt id expected below comes from the two lists
    // disagreeing, not from either list alone.
    x.form_postscript = {finding(kObj7, "ps")};
    Failures differ;
    rules::feature_rules::validate_xobjects(PdfA3b, x, differ);
    EXPECT_EQ(differ, (Failures{failure(std::nullopt, "PDFA1B-FORM-POSTSCRIPT-001", "opi")}));
}

// The operator row orders its entries instead of keeping input order: EX on page 2 is given first,
// yet the message reads page 1: BX; page 2: EX. The inline image rows append their own fixed
// wording to the stored location text.
TEST(GraphicsRules, ContentRowsBuildTheirOwnMessages) {
    content::ContentExecutionSummary content;
    content.undefined_operators = {{"EX", "page 2"}, {"BX", "page 1"}};
    content.lzw_inline_image = "page 3 inline image 1";
    content.interpolated_inline_image = "page 4 inline image 2";
    content.icc_cmyk_overprint = {finding(kObj7, "overprint")};
    Failures a1, a2;
    // A default graphics summary and no output colour space leave only the content rows to report.
    rules::feature_rules::validate_graphics(PdfA1b, {}, content, std::nullopt, a1);
    rules::feature_rules::validate_graphics(PdfA2b, {}, content, std::nullopt, a2);
    const Failures common = {
        failure(std::nullopt, "PDFA1B-CONTENT-OPERATOR-001",
                "content uses operators not defined by PDF 1.4: page 1: BX; page 2: EX"),
        failure(std::nullopt, "PDFA1B-INLINE-IMAGE-LZW-001",
                "page 3 inline image 1 declares the forbidden LZW inline-image filter"),
        failure(std::nullopt, "PDFA1B-IMAGE-INTERPOLATE-001",
                "page 4 inline image 2 sets the forbidden true inline-image interpolation flag"),
    };
    EXPECT_EQ(a1, common);
    // Only PdfA2b adds the ICC CMYK overprint row, and it comes first, ahead of the three rows
    // both profiles share.
    Failures expected_a2 = {failure(kObj7, "PDFA1B-ICCBased-CMYK-OVERPRINT-001", "overprint")};
    expected_a2.insert(expected_a2.end(), common.begin(), common.end());
    EXPECT_EQ(a2, expected_a2);
}

// Under PdfA2b the transparency group colour space row fires only when no output colour space is
// given, here the four-character "RGB "; PdfA1b skips that list and reports its own blend mode
// list instead.
TEST(GraphicsRules, GroupColourSpaceOnlyWithoutOutputColourSpace) {
    content::graphics::GraphicsSummary g;
    g.page_transparency_without_group_cs = {finding(std::nullopt, "page 1 has transparency")};
    g.blend_modes_pdfa1 = {finding(kObj4, "blend")};
    const struct {
        ValidationProfile profile;
        std::optional<std::string> output;
        Ids expected;
    } cases[] = {
        {PdfA2b, std::nullopt, {"PDFA1B-TRANSPARENCY-GROUP-CS-001"}},
        {PdfA2b, "RGB ", {}},
        {PdfA1b, std::nullopt, {"PDFA1B-EXTGSTATE-BLEND-MODE-001"}},
    };
    for (const auto& c : cases) {
        Failures out;
        rules::feature_rules::validate_graphics(c.profile, g, {}, c.output, out);
        EXPECT_EQ(ids(out), c.expected) << profile_display_name(c.profile);
    }
}

// Under PdfA1b the annotation /C row passes only with output "RGB ", while CMYK or no output fails
// it; under PdfA2b the row is not read at all, even without an output.
TEST(AnnotationRules, ColourRuleNeedsAnRgbOutputUnderPdfA1Only) {
    features::annotations::AnnotationSummary a;
    a.color = {finding(kObj4, "annotation 1 on page 1 has /C")};
    const struct {
        ValidationProfile profile;
        std::optional<std::string> output;
        bool fails;
    } cases[] = {{PdfA1b, "RGB ", false}, {PdfA1b, "CMYK", true}, {PdfA1b, std::nullopt, true},
                 {PdfA2b, std::nullopt, false}};
    for (const auto& c : cases) {
        Failures out;
        rules::feature_rules::validate_annotations(c.output, c.profile, a, out);
        EXPECT_EQ(out.size(), c.fails ? 1u : 0u) << profile_display_name(c.profile) << " " << c.output.value_or("none");
    }
}

// Under PdfA3a the /A and /AA lists join into one widget action row. It drops the id because the
// findings name kObj4 and kObj7, and it quotes the /A finding. PdfA1a reports each list under its
// own rule with its own id.
TEST(ActionRules, WidgetActionsJoinUnderPdfA2And3) {
    features::actions::ActionSummary s;
    s.widget_action = {finding(kObj4, "widget has /A")};
    s.widget_additional_actions = {finding(kObj7, "widget has /AA")};
    Failures a3, a1;
    rules::feature_rules::validate_actions(PdfA3a, s, a3);
    rules::feature_rules::validate_actions(PdfA1a, s, a1);
    EXPECT_EQ(a3, (Failures{failure(std::nullopt, "PDFA1B-WIDGET-ACTION-001", "widget has /A")}));
    EXPECT_EQ(a1, (Failures{failure(kObj4, "PDFA1B-WIDGET-ACTION-001", "widget has /A"),
                            failure(kObj7, "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", "widget has /AA")}));
}

// Every list of up to three findings drawn from: one finding, another naming
// a second object, another with a second message, one naming no object.
std::vector<std::vector<RuleFailure>> short_finding_lists() {
    // Each kind after the first differs from it in exactly one way, the object, the message, or
    // naming no object, so joined rows meet every mix of alike and unlike findings.
    const RuleFailure kinds[] = {finding(kObj4, "m"), finding(kObj7, "m"), finding(kObj4, "n"),
                                 finding(std::nullopt, "m")};
    // Starts from the single empty list so that empty lists are part of the sweep.
    std::vector<std::vector<RuleFailure>> lists = {{}};
    // Each pass extends only the lists the previous pass added, those in [from, to), by one
    // finding of each kind: 1 + 4 + 16 + 64 gives 85 lists of length zero to three.
    for (size_t from = 0, length = 0; length < 3; ++length) {
        // Taken before appending, so lists added in this pass are not extended again until the
        // next one.
        const size_t to = lists.size();
        for (size_t i = from; i < to; ++i) {
            for (const RuleFailure& kind : kinds) {
                std::vector<RuleFailure> longer = lists[i];
                longer.push_back(kind);
                lists.push_back(std::move(longer));
            }
        }
        from = to;
    }
    return lists;
}

// The list as the inspectors keep it.
std::vector<RuleFailure> compacted(const std::vector<RuleFailure>& full) {
    std::vector<RuleFailure> kept;
    // Feeds the findings one at a time, in their original order, to keep_compact through a lambda
    // that returns the finding.
    for (const RuleFailure& f : full) core::compact_findings::keep_compact(kept, [&] { return f; });
    return kept;
}

// Rows that read two lists as one see the first finding of the pair and
// whether all findings of both are alike exactly as with the full lists,
// also when each list alone is alike but the two differ.
TEST(ActionRules, CompactListsReadAsOneReportWhatTheFullListsWould) {
    // The sweep covers 85 × 85 = 7225 ordered pairs, each under two profiles.
    const auto lists = short_finding_lists();
    ASSERT_EQ(lists.size(), 85u);
    for (const auto& first : lists) {
        for (const auto& second : lists) {
            features::actions::ActionSummary full, compact;
            // The same first list fills both widget_action and the action file specification list,
            // so each pair also drives the action side of validate_pdf_specifications below.
            full.widget_action = full.action_file_spec_ef_entries = first;
            full.widget_additional_actions = second;
            compact.widget_action = compact.action_file_spec_ef_entries = compacted(first);
            compact.widget_additional_actions = compacted(second);
            // PdfA1b reports the widget lists separately and PdfA2b joins them, so both ways of
            // reading are compared.
            for (const ValidationProfile profile : {PdfA1b, PdfA2b}) {
                Failures from_full, from_compact;
                rules::feature_rules::validate_actions(profile, full, from_full);
                rules::feature_rules::validate_actions(profile, compact, from_compact);
                // ASSERT ends the test at the first mismatch, so a broken compaction reports one
                // pair instead of thousands, identified by the two sizes.
                ASSERT_EQ(from_compact, from_full) << first.size() << " then " << second.size();
            }
            // The name tree's file specifications (kept in full) then those of actions.
            Failures from_full, from_compact;
            // Both calls get the same uncompacted tree list, so a mismatch can only come from
            // compacting the action list.
            rules::feature_rules::validate_pdf_specifications(PdfA1b, second, full.action_file_spec_ef_entries,
                                                              from_full);
            rules::feature_rules::validate_pdf_specifications(PdfA1b, second, compact.action_file_spec_ef_entries,
                                                              from_compact);
            ASSERT_EQ(from_compact, from_full) << second.size() << " then " << first.size();
        }
    }
    // The joined record, spelled out: each list alike on its own, unlike across.
    features::actions::ActionSummary s;
    // Each list holds two identical findings before compacting; joined under PdfA2b they differ
    // across lists, kObj4 against kObj7, so the single row carries no object id.
    s.widget_action = compacted({finding(kObj4, "m"), finding(kObj4, "m")});
    s.widget_additional_actions = compacted({finding(kObj7, "m"), finding(kObj7, "m")});
    Failures out;
    rules::feature_rules::validate_actions(PdfA2b, s, out);
    EXPECT_EQ(out, (Failures{failure(std::nullopt, "PDFA1B-WIDGET-ACTION-001", "m")}));
    // Now every finding of both lists is kObj4 with message m, so the joined row keeps kObj4.
    s.widget_additional_actions = compacted({finding(kObj4, "m")});
    out.clear();
    rules::feature_rules::validate_actions(PdfA2b, s, out);
    EXPECT_EQ(out, (Failures{failure(kObj4, "PDFA1B-WIDGET-ACTION-001", "m")}));
}

// The tagged-document row blames the MarkInfo object when it is indirect and the catalog
// otherwise, and it names no object without a catalog id; a /Marked that is not a boolean fails
// just like false.
TEST(TaggedDocumentRule, BlamesMarkInfoWhenIndirectElseTheCatalog) {
    const std::string message = "the document catalog MarkInfo dictionary must contain boolean /Marked true";
    const struct {
        const char* name;
        std::function<void(features::document_features::DocumentFeatureSummary&)> spoil;
        std::optional<ValidationFailure> expected;
    } cases[] = {
        {"indirect, false", [](auto& f) { f.mark_info_id = kObj4; f.marked = false; },
         failure(kObj4, "PDFA1A-TAGGED-DOCUMENT-001", message)},
        {"direct, false", [](auto& f) { f.marked = false; }, failure(kCatalog, "PDFA1A-TAGGED-DOCUMENT-001", message)},
        {"not a boolean", [](auto& f) { f.marked = std::nullopt; },
         failure(kCatalog, "PDFA1A-TAGGED-DOCUMENT-001", message)},
        {"no catalog id", [](auto& f) { f.marked = false; f.catalog_id = std::nullopt; },
         failure(std::nullopt, "PDFA1A-TAGGED-DOCUMENT-001", message)},
        {"marked", [](auto&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case starts from a passing document: the catalog is known, MarkInfo is present and
        // /Marked is true. spoil changes only what the case is about, which is why the marked case
        // expects no row.
        features::document_features::DocumentFeatureSummary f;
        f.catalog_id = kCatalog;
        f.has_mark_info = true;
        f.marked = true;
        c.spoil(f);
        Failures out;
        rules::feature_rules::validate_tagged_document(ValidationProfile::PdfA1a, f, out);
        EXPECT_EQ(out, c.expected ? Failures{*c.expected} : Failures{}) << c.name;
    }
}

// With no struct_tree_root_id, the role map cycle row falls back to the catalog and the standard
// remap row names no object. Once the root is indirect, every structure row is blamed on kObj7,
// including the incomplete-root row.
TEST(StructureTreeRules, StandardRemapBlamesOnlyAnIndirectRoot) {
    features::document_features::DocumentFeatureSummary f;
    f.catalog_id = kCatalog;
    f.has_struct_tree_root = f.struct_tree_root_complete = true;
    f.role_map_cycle = f.role_map_standard_remapped = true;
    Failures direct;
    rules::feature_rules::validate_structure_tree(ValidationProfile::PdfA2a, f, direct);
    EXPECT_EQ(direct, (Failures{
                          failure(kCatalog, "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                  "the StructTreeRoot RoleMap must not contain a circular mapping"),
                          failure(std::nullopt, "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001",
                                  "a standard structure type must not be remapped"),
                      }));

    f.struct_tree_root_id = kObj7;
    // Marking the root incomplete adds the StructTreeRoot row, which comes ahead of the two role
    // map rows.
    f.struct_tree_root_complete = false;
    Failures indirect;
    rules::feature_rules::validate_structure_tree(ValidationProfile::PdfA3a, f, indirect);
    EXPECT_EQ(ids(indirect), (Ids{"PDFA1A-STRUCT-TREE-ROOT-001", "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                  "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001"}));
    // The loop variable shadows the failure helper; only object_id is checked because the rule ids
    // were compared just above.
    for (const auto& failure : indirect) EXPECT_EQ(failure.object_id, kObj7) << failure.rule_id;
}

// PdfA1b reports optional content and embedded files by their presence: the OCProperties row is
// blamed on the catalog, and the finding lists are not read. PdfA2u and PdfA3u do read the lists,
// and both report the F and UF rule twice, once for the document's specs and once for
// action_specs. PdfA2u checks that embedded files are PDF/A, while PdfA3u checks MIME type and
// AFRelationship instead.
TEST(DocumentFeatureRules, ProfilePartsChooseTheirRows) {
    features::document_features::DocumentFeatureSummary f;
    f.catalog_id = kCatalog;
    f.has_optional_content = f.has_embedded_files = true;
    f.optional_content_order = {finding(kObj4, "order")};
    f.file_spec_f_and_uf = {finding(kObj4, "document file spec")};
    f.embedded_file_pdfa = {finding(kObj7, "not PDF/A")};
    f.embedded_file_mime = {finding(kObj7, "no MIME type")};
    f.file_spec_af_relationship = {finding(kObj7, "no AFRelationship")};
    const std::vector<RuleFailure> action_specs = {finding(kObj4, "action file spec")};
    const struct {
        ValidationProfile profile;
        Ids expected;
    } cases[] = {
        {PdfA1b, {"PDFA1B-NAMES-EMBEDDED-FILES-001", "PDFA1B-OPTIONAL-CONTENT-001"}},
        {PdfA2u,
         {"PDFA1B-OPTIONAL-CONTENT-ORDER-001", "PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-FILE-SPEC-F-AND-UF-001",
          "PDFA1B-EMBEDDED-FILE-PDFA-001"}},
        {PdfA3u,
         {"PDFA1B-OPTIONAL-CONTENT-ORDER-001", "PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-FILE-SPEC-F-AND-UF-001",
          "PDFA1B-EMBEDDED-FILE-MIME-001", "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001"}},
    };
    for (const auto& c : cases) {
        Failures out;
        rules::feature_rules::validate_document_features(c.profile, f, action_specs, out);
        EXPECT_EQ(ids(out), c.expected) << profile_display_name(c.profile);
        // The document's own file spec row comes before the action file spec row, at positions 1
        // and 2, right after the optional content order row.
        if (c.profile == PdfA1b) {
            EXPECT_EQ(out[1], failure(kCatalog, "PDFA1B-OPTIONAL-CONTENT-001",
                                      "the document catalog contains an OCProperties entry"));
        } else {
            EXPECT_EQ(out[1].message, "document file spec");
            EXPECT_EQ(out[2].message, "action file spec");
        }
    }
}

// Under PdfA1b the name tree and action lists join into one row: the findings name different
// objects, so the id is dropped and the tree finding's message is kept. PdfA2b does not read these
// lists.
TEST(PdfSpecificationRule, NameTreeThenActionsAsOneFailureUnderPdfA1) {
    const std::vector<RuleFailure> tree = {finding(kObj4, "tree spec has /EF")};
    const std::vector<RuleFailure> actions = {finding(kObj7, "action spec has /EF")};
    Failures a1, a2;
    rules::feature_rules::validate_pdf_specifications(PdfA1b, tree, actions, a1);
    rules::feature_rules::validate_pdf_specifications(PdfA2b, tree, actions, a2);
    EXPECT_EQ(a1, (Failures{failure(std::nullopt, "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "tree spec has /EF")}));
    EXPECT_TRUE(a2.empty());
}

// validate_forms takes no profile; the NeedAppearances row comes before the widget appearance row,
// and each keeps its finding's object id.
TEST(FormRules, SameUnderEveryProfile) {
    features::forms::FormSummary s;
    s.need_appearances = {finding(kCatalog, "NeedAppearances true")};
    s.widget_appearance = {finding(kObj4, "widget without appearance")};
    Failures out;
    rules::feature_rules::validate_forms(s, out);
    EXPECT_EQ(out, (Failures{failure(kCatalog, "PDFA1B-ACROFORM-NEED-APPEARANCES-001", "NeedAppearances true"),
                             failure(kObj4, "PDFA1B-WIDGET-APPEARANCE-001", "widget without appearance")}));
}

}  // namespace
}  // namespace tessora
