/*
 * Tests the annotation inspector by building small PDFs with the fixture's with_pages and
 * LoadedPdf, then running inspect with a flag that says whether the catalog has a language. Each
 * test then compares either the set of summary lists that hold findings or the exact RuleFailure
 * records. one_annotation and findings_for put annotation 5 on a single page with a fixed
 * structure tree, so the table-driven cases change only that annotation's entries. The later tests
 * build several pages to check page and annotation labels, object ids, crop box inheritance, how
 * many findings a list keeps, shared button appearances, broken structure trees, and the safety
 * limits that annotations share with the forms and actions inspectors.
 */
#include "features/annotations.h"

#include "features/actions.h"
#include "features/forms.h"
#include "interactive_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace tessora::features::annotations {
namespace {

using interactive_test::LoadedPdf;
using interactive_test::messages;
using interactive_test::with_pages;

// Gives the names, taken from kAnnotationSummaryLists, of those summary lists that hold at least
// one finding; table rows state their expectations as these names.
std::set<std::string> lists_with_findings(const AnnotationSummary& summary) {
    return interactive_test::lists_with_findings<AnnotationSummary>(summary, kAnnotationSummaryLists);
}

// One page with the Tabs it needs, and annotation 5 written with `entries`;
// an appearance stream 30, a structure tree whose parent tree maps key 0 to
// a Span element 20, key 1 to an Annot element 21 with /Alt, key 2 to a Link
// element 22 with /Lang.
LoadedPdf one_annotation(const std::string& entries, const std::string& catalog_entries = "") {
    // The page carries /Tabs /S, so no page_tabs finding joins the results of a case.
    std::map<uint32_t, std::string> objects = with_pages({"/Tabs /S /Annots [5 0 R]"},
                                                         "/StructTreeRoot 9 0 R " + catalog_entries);
    // Annotation 5 is written direct from the case's entries, so a missing /Subtype or /F is the
    // case's own choice.
    objects[5] = "<< /Type /Annot " + entries + " >>";
    objects[9] = "<< /Type /StructTreeRoot /ParentTree << /Nums [0 20 0 R 1 21 0 R 2 22 0 R] >> >>";
    objects[20] = "<< /S /Span >>";
    objects[21] = "<< /S /Annot /Alt (a stamp) >>";
    objects[22] = "<< /S /Link /Lang (en) >>";
    // 40 is a button field and 41 a text field; widget cases point their /Parent at one of them to
    // pick which appearance rule applies.
    objects[40] = "<< /FT /Btn >>";
    objects[41] = "<< /FT /Tx >>";
    // Object 30 is a form XObject stream with an empty body; /AP << /N 30 0 R >> refers to it as a
    // valid normal appearance.
    return LoadedPdf(objects, {{30, {"/Subtype /Form /BBox [0 0 1 1]", ""}}});
}

// has_catalog_lang defaults to true, so language findings appear only in cases that turn it off.
std::set<std::string> findings_for(const std::string& entries, bool has_catalog_lang = true) {
    LoadedPdf pdf = one_annotation(entries);
    auto summary = inspect(pdf.context(), has_catalog_lang);
    EXPECT_TRUE(summary) << entries;
    // A failed inspection gives {"error"}, so the row's set comparison also fails and names the
    // entries that caused it.
    return summary ? lists_with_findings(*summary) : std::set<std::string>{"error"};
}

// What an otherwise faultless, printable, tagged annotation adds to its own checks.
constexpr const char* kFine = "/F 4 /Rect [10 10 20 20] /StructParent 1 /AP << /N 30 0 R >> ";

// Flag values are sums of bits: 6 is 4+2, 5 is 4+1 and 36 is 4+32. Each adds a bit to 4 and fails
// both profiles, while 292 is 4+32+256 and fails both.
TEST(Annotations, SubtypesAndFlags) {
    struct Case {
        std::string entries;
        std::set<std::string> expected;
    };
    // /Polygon is forbidden only under PDF/A-1 and /Projection under both profiles. A missing
    // /Subtype, or one given as a string such as (Text), counts as forbidden, and a missing
    // subtype also needs /AP. A /Popup without /F fails only PDF/A-1; a /Text without /F also gets
    // flags_present. A real 4.0 counts as absent, and -4 fails both profiles.
    const Case cases[] = {
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [10 10 20 20] /AP << /N 30 0 R >>", {}},
        {"/Subtype /Polygon /F 4 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"subtype_pdfa1"}},
        {"/Subtype /Projection /F 4 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>",
         {"subtype_pdfa1", "subtype_pdfa2"}},
        {"/F 4 /StructParent 1 /Rect [1 1 2 2]", {"subtype_pdfa1", "subtype_pdfa2", "ap_required"}},
        {"/Subtype (Text) /F 4 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>",
         {"subtype_pdfa1", "subtype_pdfa2"}},
        {"/Subtype /Popup /StructParent 1 /Rect [1 1 2 2]", {"flags_pdfa1"}},
        {"/Subtype /Text /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"flags_present", "flags_pdfa1"}},
        {"/Subtype /Text /F 6 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"flags_pdfa1", "flags_pdfa2"}},
        {"/Subtype /Text /F 5 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"flags_pdfa1", "flags_pdfa2"}},
        {"/Subtype /Text /F 36 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"flags_pdfa1", "flags_pdfa2"}},
        // ToggleNoView exists since PDF 1.5: only PDF/A-2 and PDF/A-3 forbid it.
        {"/Subtype /Text /F 260 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"flags_pdfa2"}},
        {"/Subtype /Text /F 292 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"flags_pdfa1", "flags_pdfa2"}},
        {"/Subtype /Text /F 4.0 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>",
         {"flags_present", "flags_pdfa1"}},
        {"/Subtype /Text /F -4 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R >>",
         {"flags_pdfa1", "flags_pdfa2"}},
    };
    // Each failing row streams its entries so the case can be found.
    for (const Case& c : cases) EXPECT_EQ(findings_for(c.entries), c.expected) << c.entries;
}

// Opacity, colour and appearance rules, each isolated by starting from a faultless text annotation
// or a minimal link, popup or widget.
TEST(Annotations, OpacityColourAndAppearance) {
    struct Case {
        std::string extra;
        std::set<std::string> expected;
    };
    const std::string text = std::string("/Subtype /Text ") + kFine;
    // /CA counts as full opacity whether written as 1 or 1.0, and a string (1) is not judged as
    // opacity at all. An empty /C array, or a /C that is no array, gives a color finding even when
    // /IC is present. A zero-area /Rect such as [100 100 100 100] needs no /AP, but a height of 20
    // does. A /D entry or an empty /AP gives ap_entries, while an /AP that refers to stream 30
    // passes. An /N subdictionary is wrong for a text annotation or a widget of text field 41. For
    // button field 40 it must hold only streams, so /On 7 fails.
    const Case cases[] = {
        {text + "/CA 1.0", {}},
        {text + "/CA 1", {}},
        {text + "/CA 0.99", {"opacity"}},
        {text + "/CA (1)", {}},
        {text + "/C []", {"color"}},
        {text + "/C 0 /IC [1 0 0]", {"color"}},
        {"/Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 2 /Contents (go)", {}},
        {"/Subtype /Popup /F 4 /Rect [1 1 2 2] /StructParent 1", {}},
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [100 100 100 100]", {}},
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [100 100 100 120]", {"ap_required"}},
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [1 1 2 2] /AP << /N 30 0 R /D 30 0 R >>", {"ap_entries"}},
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [1 1 2 2] /AP << >>", {"ap_entries"}},
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [1 1 2 2] /AP 30 0 R", {}},
        {"/Subtype /Text /F 4 /StructParent 1 /Rect [1 1 2 2] /AP << /N << /On 30 0 R >> >>", {"normal_appearance"}},
        {"/Subtype /Widget /Parent 40 0 R /F 4 /Rect [1 1 2 2] /AP << /N << /On 30 0 R /Off 30 0 R >> >>", {}},
        {"/Subtype /Widget /Parent 40 0 R /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >>", {"widget_button_appearance"}},
        {"/Subtype /Widget /Parent 40 0 R /F 4 /Rect [1 1 2 2] /AP << /N << /On 7 >> >>",
         {"widget_button_appearance"}},
        {"/Subtype /Widget /Parent 41 0 R /F 4 /Rect [1 1 2 2] /AP << /N << /On 30 0 R >> >>", {"normal_appearance"}},
    };
    // Each failing row streams its entries so the case can be found.
    for (const Case& c : cases) EXPECT_EQ(findings_for(c.extra), c.expected) << c.extra;
}

// Parent tree keys point to a Span (0), an Annot with /Alt (1) and a Link with /Lang (2); key 7 is
// absent.
TEST(Annotations, AccessibilityTagging) {
    struct Case {
        std::string entries;
        bool has_catalog_lang;
        std::set<std::string> expected;
    };
    // A hidden link (F 6) and a link whose /Rect reaches x 700 get no tagging findings. A link
    // under the Span gets link_tag, and an empty /Contents gives link_contents. The Link element's
    // /Lang covers a missing catalog language. An untagged TrapNet fails trapnet, annot_tag and
    // contents_alt, but once tagged under the Annot element it keeps only trapnet. A PrinterMark
    // passes untagged and fails when tagged. A text note under key 7 has no element at all. Under
    // key 1, (x) without any language gives contents_language, while null /Contents is not judged.
    const Case cases[] = {
        {"/Subtype /Link /F 6 /Rect [1 1 2 2] /StructParent 0", true, {"flags_pdfa1", "flags_pdfa2"}},
        {"/Subtype /Link /F 4 /Rect [1 1 700 2] /StructParent 0", true, {}},
        {"/Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 0", true, {"link_tag", "link_contents"}},
        {"/Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 2 /Contents ()", true, {"link_contents"}},
        {"/Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 2 /Contents (x)", false, {}},
        {"/Subtype /TrapNet /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >>", true, {"trapnet", "annot_tag", "contents_alt"}},
        {"/Subtype /TrapNet /F 6 /Rect [1 1 2 2] /AP << /N 30 0 R >>", true, {"flags_pdfa1", "flags_pdfa2"}},
        {"/Subtype /TrapNet /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> /StructParent 1", true, {"trapnet"}},
        {"/Subtype /PrinterMark /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >>", true, {}},
        {"/Subtype /PrinterMark /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> /StructParent 0", true, {"printer_mark"}},
        {"/Subtype /Text /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> /StructParent 0 /Contents (note)", true,
         {"annot_tag"}},
        {"/Subtype /Text /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> /StructParent 7", true,
         {"annot_tag", "contents_alt"}},
        {"/Subtype /Text /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> /StructParent 1 /Contents (x)", false,
         {"contents_language"}},
        {"/Subtype /Text /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> /StructParent 1 /Contents null", false, {}},
        {"/Subtype /Widget /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >>", true, {}},
    };
    // Each row also sets whether the catalog declares /Lang, which the language rules read.
    for (const Case& c : cases) EXPECT_EQ(findings_for(c.entries, c.has_catalog_lang), c.expected) << c.entries;
}

// Pages are counted from 1 and annotations from 0 within their page's /Annots, and the null entry
// still takes index 0 on page 3. Repeats are not judged again, so 50 at index 1 on page 3 yields
// nothing new.
TEST(Annotations, LabelsIdsAndTheSharedWalk) {
    // 50 and 51 have a forbidden subtype, the direct ones lack an appearance:
    // each list's compact record then names the annotations it is about.
    const std::string faulty = "<< /Subtype /Projection /F 4 /Rect [1 1 2 2] /StructParent 1 /AP << /N 30 0 R >> >>";
    const std::string text = "<< /Subtype /Text /F 4 /Rect [1 1 2 2] /StructParent 1 >>";
    // Page 2 has an empty /Annots and so needs no /Tabs, while page 3's /Tabs /R is not /S.
    std::map<uint32_t, std::string> objects =
        with_pages({"/Tabs /S /Annots [50 0 R]", "/Annots []",
                    "/Tabs /R /Annots [null 50 0 R 51 0 R " + text + " " + text + "]"},
                   "/StructTreeRoot 9 0 R");
    // Page 3 is object 5; annotation 50 is met first on page 1 and skipped on page 3.
    objects[50] = faulty;
    objects[51] = faulty;
    // Only parent tree key 1 exists, pointing to an Annot element with /Alt, so the tagging rules
    // pass and only the subtype and appearance faults remain.
    objects[9] = "<< /ParentTree << /Nums [1 21 0 R] >> >>";
    objects[21] = "<< /S /Annot /Alt (x) >>";
    LoadedPdf pdf(objects, {{30, {"/Subtype /Form /BBox [0 0 1 1]", ""}}});
    auto summary = inspect(pdf.context(), true);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->page_tabs,
              (std::vector<RuleFailure>{{PdfObjectId{5, 0}, "page 3 has annotations but no /Tabs /S entry"}}));
    EXPECT_EQ(summary->subtype_pdfa2,
              (std::vector<RuleFailure>{
                  {PdfObjectId{50, 0}, "annotation 0 on page 1 has a missing or forbidden /Subtype"},
                  {PdfObjectId{51, 0}, "annotation 2 on page 3 has a missing or forbidden /Subtype"},
              }));
    // Direct annotations have no object number, so their findings carry std::nullopt and only the
    // message tells them apart.
    EXPECT_EQ(summary->ap_required,
              (std::vector<RuleFailure>{
                  {std::nullopt, "annotation 3 on page 3 has no required /AP appearance dictionary"},
                  {std::nullopt, "annotation 4 on page 3 has no required /AP appearance dictionary"},
              }));
}

// Each of the four pages carries one link 190 units wide that is not tagged.
TEST(Annotations, EachPageMeasuresItsAnnotationsAgainstItsOwnCropBox) {
    // Pages 1 and 3 inherit a small crop box that their link leaves; pages 2
    // and 4 hold theirs whole, so only those are held to the tagging rules.
    const std::string annots = "/Annots [<< /Subtype /Link /F 4 /Rect [10 10 200 20] >>]";
    std::map<uint32_t, std::string> objects = with_pages({annots, annots, annots, annots});
    // A middle Pages node 10 under node 2 holds the pages at objects 3 and 5 and gives them a 100
    // by 100 crop box, which each link, running to x 200, leaves.
    objects[10] = "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 5 0 R] /Count 2 /CropBox [0 0 100 100] >>";
    objects[3] = "<< /Type /Page /Parent 10 0 R /MediaBox [0 0 612 792] " + annots + " >>";
    objects[5] = "<< /Type /Page /Parent 10 0 R /MediaBox [0 0 612 792] " + annots + " >>";
    LoadedPdf pdf(objects);
    auto summary = inspect(pdf.context(), true);
    ASSERT_TRUE(summary);
    // Only pages 2 and 4 are reported, so the pages at objects 3 and 5 are pages 1 and 3 in
    // document order.
    EXPECT_EQ(messages(summary->link_tag),
              (std::vector<std::string>{"annotation 0 on page 2 is not nested within a Link structure element",
                                        "annotation 0 on page 4 is not nested within a Link structure element"}));
}

// Page 1 holds five direct faulty links and page 2 one more by reference, so six annotations fail
// link_contents.
TEST(Annotations, ListsKeepTheFirstFindingAndTheFirstUnlikeIt) {
    // Five faulty links: the rules read only the first finding and whether
    // all are alike, so the third and later ones are not kept.
    std::string annots;
    for (int i = 0; i < 5; ++i) annots += "<< /Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 0 >> ";
    std::map<uint32_t, std::string> objects = with_pages({"/Tabs /S /Annots [" + annots + "]", "/Annots [50 0 R]"});
    objects[50] = "<< /Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 0 >>";
    LoadedPdf pdf(objects);
    auto summary = inspect(pdf.context(), true);
    ASSERT_TRUE(summary);
    // Only annotation 0 and annotation 1 are kept, and their messages differ by index; page 2's
    // link is faulty too but is not recorded.
    EXPECT_EQ(summary->link_contents,
              (std::vector<RuleFailure>{
                  {std::nullopt, "annotation 0 on page 1 does not include a non-empty /Contents alternate description"},
                  {std::nullopt, "annotation 1 on page 1 does not include a non-empty /Contents alternate description"},
              }));
    // Page 2 is object 4 and lacks /Tabs /S.
    EXPECT_EQ(summary->page_tabs,
              (std::vector<RuleFailure>{{PdfObjectId{4, 0}, "page 2 has annotations but no /Tabs /S entry"}}));
}

// Three button widgets share normal appearance dictionary 40. << /Off 7 >> holds a non-stream,
// while << /On 30 0 R >> refers to the appearance stream.
TEST(Annotations, ButtonsSharingOneNormalAppearanceAreEachJudged) {
    for (const std::string& normal : {std::string("<< /Off 7 >>"), std::string("<< /On 30 0 R >>")}) {
        std::map<uint32_t, std::string> objects = with_pages({"/Tabs /S /Annots [50 0 R 51 0 R 52 0 R]"});
        for (uint32_t widget = 50; widget < 53; ++widget)
            objects[widget] = "<< /Subtype /Widget /FT /Btn /F 4 /Rect [1 1 2 2] /AP << /N 40 0 R >> >>";
        objects[40] = normal;
        LoadedPdf pdf(objects, {{30, {"/Subtype /Form /BBox [0 0 1 1]", ""}}});
        auto summary = inspect(pdf.context(), true);
        ASSERT_TRUE(summary);
        // The second and third widgets read the cached answer; the compact
        // record shows the second was judged by it all the same.
        const std::vector<std::string> judged = {
            "annotation 0 on page 1 is a button Widget whose normal appearance is not a nonempty subdictionary",
            "annotation 1 on page 1 is a button Widget whose normal appearance is not a nonempty subdictionary"};
        // Only two of the three faulty widgets are listed, because a list keeps the first finding
        // and the first unlike it.
        EXPECT_EQ(messages(summary->widget_button_appearance),
                  normal.find("30 0 R") == std::string::npos ? judged : std::vector<std::string>{})
            << normal;
    }
}

// The four catalogs cover these cases: no structure tree, a root that dangles, a parent tree that
// dangles, and a parent tree entry that dangles. Each must yield a link_tag finding, not a failed
// inspection.
TEST(Annotations, MissingStructureParentsAndBrokenTreesAreNoErrors) {
    // Parent trees whose entries dangle, and catalogs without a structure tree.
    for (const std::string& catalog : {std::string(""), std::string("/StructTreeRoot 99 0 R"),
                                       std::string("/StructTreeRoot << /ParentTree 98 0 R >>"),
                                       std::string("/StructTreeRoot << /ParentTree << /Nums [0 97 0 R] >> >>")}) {
        std::map<uint32_t, std::string> objects = with_pages({"/Tabs /S /Annots [5 0 R]"}, catalog);
        objects[5] = "<< /Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 0 /Contents (go) >>";
        LoadedPdf pdf(objects);
        auto summary = inspect(pdf.context(), true);
        ASSERT_TRUE(summary) << catalog;
        EXPECT_EQ(messages(summary->link_tag),
                  std::vector<std::string>{"annotation 0 on page 1 is not nested within a Link structure element"})
            << catalog;
    }
}

// Parent tree nodes 10 and 11 list each other as kids, so looking up key 3 follows references
// until the depth limit stops it.
TEST(Annotations, ParentTreeLimitEndsTheInspection) {
    std::map<uint32_t, std::string> objects = with_pages({"/Tabs /S /Annots [5 0 R]"}, "/StructTreeRoot 9 0 R");
    objects[5] = "<< /Subtype /Link /F 4 /Rect [1 1 2 2] /StructParent 3 >>";
    objects[9] = "<< /ParentTree 10 0 R >>";
    objects[10] = "<< /Kids [11 0 R] >>";
    objects[11] = "<< /Kids [10 0 R] >>";
    LoadedPdf pdf(objects);
    auto summary = inspect(pdf.context(), true);
    ASSERT_FALSE(summary);
    // The error carries the default SafetyLimits depth, since LoadedPdf is built with no limits of
    // its own.
    EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(SafetyLimits{}.max_reference_depth));
}

// Turns a Result into its error or nullopt, so inspectors with different summary types fit one
// Check signature.
template <typename Summary>
std::optional<PdfError> error_of(const Result<Summary, PdfError>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// With 20 pages and 100 widgets each there are 2,000 visits; everything after the first page's 100
// is a repeat.
TEST(Annotations, OneAnnotsArraySharedByManyPagesIsChargedForItsRepeats) {
    // 20 pages share one array of 100 direct widgets: 1,900 repeated visits
    // against a budget of 1,000, while each page alone stays within it.
    std::vector<std::string> pages(20, "/Annots 50 0 R");
    std::map<uint32_t, std::string> objects = with_pages(pages);
    std::string annots;
    // Each widget carries an /A action, so the forms and actions inspectors also walk every entry.
    for (int i = 0; i < 100; ++i) annots += "<< /Subtype /Widget /Rect [1 1 2 2] /A << /S /GoTo >> >> ";
    objects[50] = "[" + annots + "]";
    SafetyLimits limits;
    limits.max_object_count = 1000;
    using Check = std::function<std::optional<PdfError>(const InspectionContext&)>;
    const std::pair<const char*, Check> inspectors[] = {
        {"annotations", [](const InspectionContext& c) { return error_of(inspect(c, true)); }},
        {"forms", [](const InspectionContext& c) { return error_of(features::forms::inspect(c)); }},
        {"actions", [](const InspectionContext& c) { return error_of(features::actions::inspect(c)); }},
    };
    for (const auto& [name, check] : inspectors) {
        // Each inspector gets a new LoadedPdf with the 1,000-object budget.
        LoadedPdf pdf(objects, {}, limits);
        const std::optional<PdfError> error = check(pdf.context());
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind, PdfError::Kind::ObjectCountExceeded) << name;
        // The same array on one page is 100 visits, well within the budget, which shows that the
        // repeats across pages tripped it.
        std::map<uint32_t, std::string> single = with_pages({"/Annots 50 0 R"});
        single[50] = objects[50];
        LoadedPdf one_page(single, {}, limits);
        EXPECT_FALSE(check(one_page.context())) << name;
    }
}

}  // namespace
}  // namespace tessora::features::annotations
