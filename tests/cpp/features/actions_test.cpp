/*
 * Exercises the action inspection over small documents written as numbered object texts. Each test
 * builds objects, usually through with_pages, which supplies a catalog and one page. It loads them
 * with LoadedPdf under chosen SafetyLimits, runs inspect on the loaded context and compares the
 * ActionSummary lists of RuleFailure values with expected ids and messages. all_findings flattens
 * every list into "list: message" strings, so one case can state all its findings in one vector.
 * The cases cover forbidden or missing action types, named actions, file specifications, media
 * clips, which owners' /AA trigger keys count, the AcroForm field walk, a missing catalog, and the
 * depth and object-count errors.
 */
#include "features/actions.h"

#include "interactive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tessora::features::actions {
namespace {

using interactive_test::LoadedPdf;
using interactive_test::messages;
using interactive_test::with_pages;

// Every finding as "list: message".
std::vector<std::string> all_findings(const ActionSummary& summary) {
    std::vector<std::string> out;
    // Order follows kActionSummaryLists and then each list's own order, so an expected vector must
    // follow it, as with action_type_pdfa1 findings before action_type_pdfa2 ones.
    for (const auto& [name, list] : kActionSummaryLists)
        for (const RuleFailure& finding : summary.*list) out.push_back(std::string(name) + ": " + finding.message);
    return out;
}

Result<ActionSummary, PdfError> inspect_objects(const std::map<uint32_t, std::string>& objects,
                                                SafetyLimits limits = {}) {
    // Limits default to SafetyLimits{}, so most tests run under the standard budget and only the
    // Limits test depends on its values.
    LoadedPdf pdf(objects, {}, limits);
    return inspect(pdf.context());
}

std::vector<std::string> open_action_findings(const std::string& action) {
    // with_pages puts the page at object 3, so destinations such as [3 0 R /Fit] point at it.
    // Objects 10 to 15 are added for every case so an action can reach them by reference. Object
    // 14 is not added here, so the /EF /F 14 0 R target is absent from this map.
    std::map<uint32_t, std::string> objects = with_pages({}, "/OpenAction " + action);
    objects[10] = "<< /S /Launch >>";
    objects[11] = "<< /S /Rendition /R << /S /MR /C 12 0 R >> >>";
    objects[12] = "<< /CT (video/mp4) >>";
    objects[13] = "<< /Type /Filespec /EF << /F 14 0 R >> /F (a.pdf) >>";
    objects[15] = "<< /S /MR /C << /CT null /Alt [] >> >>";
    auto summary = inspect_objects(objects);
    // The case text is streamed so a failure names it. An inspect error then becomes the lone
    // finding "error", so the caller's comparison also fails instead of reading an empty list.
    EXPECT_TRUE(summary) << action;
    return summary ? all_findings(*summary) : std::vector<std::string>{"error"};
}

// Each case puts one action text into /OpenAction and lists the findings expected from it. A bare
// destination array is no action and gives nothing. A dictionary without /S counts the same as a
// forbidden type, and /GoToE is forbidden only under PDF/A-1. /Named is judged by /N, so /Print is
// reported and /NextPage is not. Findings inside /Next name their path: [i] marks an array element
// and a further /Next marks a nested dictionary.
TEST(Actions, ActionTypesNamesFileSpecificationsAndMediaClips) {
    using V = std::vector<std::string>;
    // One message serves both lists and many cases because it names where the action sits, not its
    // type.
    const std::string launch = "catalog /OpenAction has a missing or forbidden /S";
    struct Case {
        std::string action;
        V expected;
    };
    // For media clips, /CT null counts as missing, and /Alt [(en) ()] is reported while /Alt [] is
    // not. The /F of a /GoToE action gives no file-specification finding in these cases.
    const Case cases[] = {
        {"[3 0 R /Fit]", {}},
        {"<< /S /GoTo /D [3 0 R /Fit] >>", {}},
        {"<< /S /Launch >>", {"action_type_pdfa1: " + launch, "action_type_pdfa2: " + launch}},
        {"<< /D [3 0 R /Fit] >>", {"action_type_pdfa1: " + launch, "action_type_pdfa2: " + launch}},
        {"<< /S /GoToE >>", {"action_type_pdfa1: " + launch}},
        {"<< /S /Named /N /Print >>", {"named_action: catalog /OpenAction has a missing or forbidden named action /N"}},
        {"<< /S /Named /N /NextPage >>", {}},
        {"<< /S /URI /Next [10 0 R << /S /JavaScript >>] >>",
         {"action_type_pdfa1: catalog /OpenAction /Next[0] has a missing or forbidden /S",
          "action_type_pdfa1: catalog /OpenAction /Next[1] has a missing or forbidden /S",
          "action_type_pdfa2: catalog /OpenAction /Next[0] has a missing or forbidden /S",
          "action_type_pdfa2: catalog /OpenAction /Next[1] has a missing or forbidden /S"}},
        {"<< /S /GoTo /Next << /S /Thread /Next 10 0 R >> >>",
         {"action_type_pdfa1: catalog /OpenAction /Next /Next has a missing or forbidden /S",
          "action_type_pdfa2: catalog /OpenAction /Next /Next has a missing or forbidden /S"}},
        {"<< /S /GoToR /F << /Type /Filespec /EF << /F 14 0 R >> /F (a.pdf) >> >>",
         {"action_file_spec_ef_entries: catalog /OpenAction /F contains an EF entry",
          "action_file_spec_f_and_uf: catalog /OpenAction /F embedded-file specification is missing /F or /UF",
          "action_file_spec_f_and_uf_non_empty: catalog /OpenAction /F embedded-file specification is missing or "
          "has an empty /F or /UF"}},
        {"<< /S /SubmitForm /F 13 0 R >>",
         {"action_file_spec_ef_entries: catalog /OpenAction /F contains an EF entry",
          "action_file_spec_f_and_uf: catalog /OpenAction /F embedded-file specification is missing /F or /UF"}},
        {"<< /S /GoToR /F << /EF << >> /F (a.pdf) /UF () >> >>",
         {"action_file_spec_ef_entries: catalog /OpenAction /F contains an EF entry",
          "action_file_spec_f_and_uf_non_empty: catalog /OpenAction /F embedded-file specification is missing or "
          "has an empty /F or /UF"}},
        {"<< /S /GoToE /F << /EF << >> >> >>", {"action_type_pdfa1: " + launch}},
        {"<< /S /Rendition /R << /S /MR /C << /CT (video/mp4) /Alt [] >> >> >>",
         {"action_type_pdfa1: " + launch, "action_type_pdfa2: " + launch}},
        {"<< /S /Rendition /R << /S /MR /C << /CT (video/mp4) /Alt [(en) ()] >> >> >>",
         {"action_type_pdfa1: " + launch, "action_type_pdfa2: " + launch,
          "media_clip_alt: catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value"}},
        {"<< /S /Rendition /R << /S /MR /C << /CT null /Alt [(en)] >> >> >>",
         {"action_type_pdfa1: " + launch, "action_type_pdfa2: " + launch,
          "media_clip_ct: catalog /OpenAction media clip is missing /CT",
          "media_clip_alt: catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value"}},
        // One clip behind two renditions is reported once, under the first.
        {"<< /S /Rendition /R << /S /MR /C 12 0 R >> /Next 11 0 R >>",
         {"action_type_pdfa1: " + launch, "action_type_pdfa1: catalog /OpenAction /Next has a missing or forbidden /S",
          "action_type_pdfa2: " + launch, "action_type_pdfa2: catalog /OpenAction /Next has a missing or forbidden /S",
          "media_clip_alt: catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value"}},
        // A clip written directly is reported wherever it is met.
        {"<< /S /Rendition /R 15 0 R /Next << /S /Rendition /R 15 0 R >> >>",
         {"action_type_pdfa1: " + launch, "action_type_pdfa1: catalog /OpenAction /Next has a missing or forbidden /S",
          "action_type_pdfa2: " + launch, "action_type_pdfa2: catalog /OpenAction /Next has a missing or forbidden /S",
          "media_clip_ct: catalog /OpenAction media clip is missing /CT",
          "media_clip_ct: catalog /OpenAction /Next media clip is missing /CT"}},
    };
    // Each case loads a fresh document, so sources met in one case are not remembered in the next.
    for (const Case& c : cases) EXPECT_EQ(open_action_findings(c.action), c.expected) << c.action;
}

// Sources reached twice are reported once: annotation 20 appears twice in /Annots, field 40 lists
// itself among its /Kids, and outline item 32 leads back to 30. The page's /AA /O is object 10,
// already met as /OpenAction, so its finding stays under the catalog label. The catalog's /AA is
// reported even though it resolves to null. Object 41 has no /T, so it is neither a field finding
// nor a widget finding here.
TEST(Actions, EverySourceOnceUnderItsFirstLabel) {
    std::map<uint32_t, std::string> objects = with_pages(
        {"/AA << /O 10 0 R /C << /S /Launch >> >> /Annots [20 0 R 21 0 R 20 0 R]"},
        "/OpenAction 10 0 R /AA 12 0 R /Outlines << /First 30 0 R >> /AcroForm << /Fields [40 0 R] >>");
    objects[10] = "<< /S /Launch >>";
    objects[12] = "null";
    objects[20] = "<< /Subtype /Widget /A << /S /GoTo >> /AA << /E << /S /Sound >> >> >>";
    objects[21] = "<< /Subtype /Link /A << /S /Launch >> >>";
    objects[30] = "<< /Title (one) /A << /S /Movie >> /First 31 0 R /Next 32 0 R >>";
    objects[31] = "<< /Title (one.one) >>";
    objects[32] = "<< /Title (two) /Next 30 0 R >>";
    objects[40] = "<< /T (top) /AA << /K << /S /ImportData >> >> /Kids [41 0 R 42 0 R 40 0 R] >>";
    objects[41] = "<< /Subtype /Widget /AA << /K << /S /Launch >> >> >>";
    objects[42] = "<< /T (kid) /AA << /V << /S /ResetForm >> >> >>";
    auto summary = inspect_objects(objects);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->catalog_additional_actions,
              (std::vector<RuleFailure>{{PdfObjectId{1, 0}, "document catalog contains /AA"}}));
    EXPECT_EQ(summary->page_additional_actions, (std::vector<RuleFailure>{{PdfObjectId{3, 0}, "page 1 contains /AA"}}));
    EXPECT_EQ(summary->widget_action,
              (std::vector<RuleFailure>{{PdfObjectId{20, 0}, "annotation 0 on page 1 is a Widget containing /A"}}));
    EXPECT_EQ(messages(summary->widget_additional_actions),
              std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /AA"});
    EXPECT_EQ(summary->field_additional_actions,
              (std::vector<RuleFailure>{{PdfObjectId{40, 0}, "AcroForm field 0 contains /AA"},
                                        {PdfObjectId{42, 0}, "AcroForm field 0 child 1 contains /AA"}}));
    // outline_entries is kept compact like the action list below: item 30 and its child 31 give
    // the two messages and sibling 32 adds none. The outline action is written directly inside
    // item 30, so its finding below has no object id.
    EXPECT_EQ(messages(summary->outline_entries),
              (std::vector<std::string>{"outline item is an outline entry", "outline item child is an outline entry"}));
    // Kept compact: the first finding and the first that differs.
    EXPECT_EQ(summary->action_type_pdfa1,
              (std::vector<RuleFailure>{{PdfObjectId{10, 0}, "catalog /OpenAction has a missing or forbidden /S"},
                                        {std::nullopt, "outline item /A has a missing or forbidden /S"}}));
}

// Each owner is given, in turn, an /AA holding one of the twenty keys, each mapped to a forbidden
// /Launch. The /S finding is expected only when the key is one of that owner's trigger keys. A key
// that only another owner knows is therefore ignored, as /O on a field or /C on an annotation.
TEST(Actions, TriggerKeysOfEachOwner) {
    struct Owner {
        const char* name;
        std::vector<std::string> keys;
        std::string label;
    };
    const Owner owners[] = {
        {"catalog", {"WC", "WS", "DS", "WP", "DP"}, "catalog /AA"},
        {"page", {"O", "C"}, "page 1 /AA"},
        {"annotation", {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"}, "annotation 0 on page 1 /AA"},
        {"field", {"K", "F", "V", "C"}, "AcroForm field 0 /AA"},
    };
    const std::vector<std::string> every_key = {"WC", "WS", "DS", "WP", "DP", "O",  "C",  "E", "X", "D",
                                                "U",  "Fo", "Bl", "PO", "PC", "PV", "PI", "K", "F", "V"};
    for (const Owner& owner : owners) {
        for (const std::string& key : every_key) {
            const std::string aa = "/AA << /" + key + " << /S /Launch >> >>";
            const std::string owner_name = owner.name;
            // Page and annotation text goes into the page entries, and catalog and field text into
            // the catalog entries. The annotation and the field are written directly inside their
            // arrays, so the labels count each as index 0.
            std::map<uint32_t, std::string> objects =
                with_pages({owner_name == "page" ? aa : owner_name == "annotation" ? "/Annots [<< " + aa + " >>]" : ""},
                           owner_name == "catalog" ? aa
                           : owner_name == "field" ? "/AcroForm << /Fields [<< " + aa + " >>] >>"
                                                   : "");
            auto summary = inspect_objects(objects);
            ASSERT_TRUE(summary);
            const bool triggers = std::find(owner.keys.begin(), owner.keys.end(), key) != owner.keys.end();
            const std::vector<std::string> expected =
                triggers ? std::vector<std::string>{owner.label + " /" + key + " has a missing or forbidden /S"}
                         : std::vector<std::string>{};
            EXPECT_EQ(messages(summary->action_type_pdfa1), expected) << owner.name << " " << key;
        }
    }
}

// The form is reached through an indirect /AcroForm. Field 40's kids 41 (no /T) and 42 (/T null)
// are not taken as child fields, so neither their /AA nor the /Launch inside it is reported. The
// second top-level field has no /T yet counts as field 1. It is written directly, hence no object
// id, and its /K action is a /GoTo, which gives no type finding.
TEST(Actions, FieldWalk) {
    std::map<uint32_t, std::string> objects = with_pages({}, "/AcroForm 5 0 R");
    objects[5] = "<< /Fields [40 0 R << /AA << /K 10 0 R >> >>] >>";
    objects[10] = "<< /S /GoTo >>";
    objects[40] = "<< /Kids [41 0 R 42 0 R] >>";
    objects[41] = "<< /AA << /K << /S /Launch >> >> >>";  // a widget below the top level: not a field
    objects[42] = "<< /T null /AA << /K << /S /Launch >> >> >>";
    auto summary = inspect_objects(objects);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->field_additional_actions,
              (std::vector<RuleFailure>{{std::nullopt, "AcroForm field 1 contains /AA"}}));
    EXPECT_TRUE(summary->action_type_pdfa1.empty());
}

// Object 1 is the only object, once without /Type and once typed /Pages. Neither is taken as a
// catalog, so the forbidden /OpenAction is not read and the result is the default summary, not an
// error.
TEST(Actions, NoCatalogGivesTheEmptySummary) {
    for (const std::string& catalog : {std::string("<< /OpenAction << /S /Launch >> >>"),
                                       std::string("<< /Type /Pages /OpenAction << /S /Launch >> >>")}) {
        auto summary = inspect_objects({{1, catalog}});
        ASSERT_TRUE(summary);
        EXPECT_EQ(*summary, ActionSummary{}) << catalog;
    }
}

// A chain of 100,000 siblings, each with a forbidden action, must finish without the
// reference-depth error, so stepping through /Next to a sibling does not add a level. Both lists
// hold only two messages, the first item and the first sibling, because they are kept compact.
TEST(Actions, LongFlatOutlineIsNoDeeperThanOneLevel) {
    constexpr uint32_t kItems = 100000;
    std::map<uint32_t, std::string> objects = with_pages({}, "/Outlines << /First 100 0 R >>");
    for (uint32_t item = 0; item < kItems; ++item)
        objects[100 + item] = "<< /Title (x) /A << /S /Launch >>" +
                              (item + 1 < kItems ? " /Next " + std::to_string(101 + item) + " 0 R" : std::string()) +
                              " >>";
    auto summary = inspect_objects(objects);
    ASSERT_TRUE(summary);
    EXPECT_EQ(messages(summary->outline_entries),
              (std::vector<std::string>{"outline item is an outline entry",
                                        "outline item sibling is an outline entry"}));
    EXPECT_EQ(messages(summary->action_type_pdfa1),
              (std::vector<std::string>{"outline item /A has a missing or forbidden /S",
                                        "outline item sibling /A has a missing or forbidden /S"}));
}

// Each case must fail with one exact error. A /Next chain or a /First nesting of depth + 2 links
// exceeds the reference depth. In the shared cases, each level's array is reached along two paths,
// doubling the paths at every one of 200 levels. The test expects the object budget to run out,
// reported as one past max_object_count.
TEST(Actions, Limits) {
    const size_t depth = SafetyLimits{}.max_reference_depth;
    struct Case {
        const char* name;
        std::map<uint32_t, std::string> objects;
        PdfError error;
    };
    std::map<uint32_t, std::string> long_chain = with_pages({}, "/OpenAction 100 0 R");
    // Links 100 through 101 + depth each point at the next number; the last target is never added.
    for (uint32_t link = 0; link <= depth + 1; ++link)
        long_chain[100 + link] = "<< /S /GoTo /Next " + std::to_string(101 + link) + " 0 R >>";
    std::map<uint32_t, std::string> deep_outline = with_pages({}, "/Outlines << /First 100 0 R >>");
    for (uint32_t level = 0; level <= depth + 1; ++level)
        deep_outline[100 + level] = "<< /First " + std::to_string(101 + level) + " 0 R >>";
    // Each level's array holds two direct actions whose /Next is the next level's array.
    std::map<uint32_t, std::string> shared_next = with_pages({}, "/OpenAction << /S /GoTo /Next 100 0 R >>");
    for (uint32_t level = 0; level < 200; ++level) {
        const std::string next = std::to_string(101 + level) + " 0 R";
        shared_next[100 + level] = "[<< /S /Launch /Next " + next + " >> << /S /GoTo /Next " + next + " >>]";
    }
    // Level 199 points at object 300, an empty array, which ends the chain.
    shared_next[300] = "[]";
    std::map<uint32_t, std::string> shared_kids = with_pages({}, "/AcroForm << /Fields [<< /Kids 100 0 R >>] >>");
    for (uint32_t level = 0; level < 200; ++level) {
        const std::string next = std::to_string(101 + level) + " 0 R";
        // Both fields of a level carry /T, so they count as child fields and their shared /Kids
        // are walked.
        shared_kids[100 + level] = "[<< /T (a) /Kids " + next + " >> << /T (b) /AA << >> /Kids " + next + " >>]";
    }
    shared_kids[300] = "[]";
    const SafetyLimits limits;
    const Case cases[] = {
        {"a /Next chain longer than the depth", long_chain, PdfError::reference_depth_exceeded(depth)},
        {"an outline nested deeper than the depth", deep_outline, PdfError::reference_depth_exceeded(depth)},
        {"a /Next array shared at every level", shared_next,
         PdfError::object_count_exceeded(limits.max_object_count + 1, limits.max_object_count)},
        {"field /Kids shared at every level", shared_kids,
         PdfError::object_count_exceeded(limits.max_object_count + 1, limits.max_object_count)},
    };
    for (const Case& c : cases) {
        auto summary = inspect_objects(c.objects);
        ASSERT_FALSE(summary) << c.name;
        EXPECT_EQ(summary.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace tessora::features::actions
