/*
 * Runs the form inspection on small PDFs written as object text. with_pages builds the catalog and
 * page objects around extra catalog or page entries, and LoadedPdf loads them with optional stream
 * bodies and limits. inspect(pdf.context()) then yields a FormSummary. Each case builds its object
 * map afresh and compares one summary list using finding_if, messages or the set of lists that
 * fired. The checks covered are /NeedAppearances, dynamic XFA and its decoded-size limit, field
 * /TU language, and widget appearance, tagging and /TU or /Alt.
 */
#include "features/forms.h"

#include "interactive_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace tessora::features::forms {
namespace {

using interactive_test::finding_if;
using interactive_test::LoadedPdf;
using interactive_test::messages;
using interactive_test::StreamText;
using interactive_test::with_pages;

// Returns the names of the summary lists that hold any finding, so a widget case can state exactly
// which checks fire and that no other does.
std::set<std::string> lists_with_findings(const FormSummary& summary) {
    return interactive_test::lists_with_findings<FormSummary>(summary, kFormSummaryLists);
}

TEST(Forms, NeedAppearances) {
    struct Case {
        std::string value;
        bool reported;
    };
    // Only false, null and a dangling reference stay silent. A string, an integer and a reference
    // that resolves to true (object 7) are all reported.
    const Case cases[] = {{"false", false}, {"true", true}, {"(true)", true}, {"null", false},
                          {"99 0 R", false}, {"1", true}, {"7 0 R", true}};
    for (const Case& c : cases) {
        std::map<uint32_t, std::string> objects = with_pages({}, "/AcroForm 5 0 R");
        // Object 5 is the AcroForm, and it is what the finding names.
        objects[5] = "<< /Fields [] /NeedAppearances " + c.value + " >>";
        objects[7] = "true";
        LoadedPdf pdf(objects);
        auto summary = inspect(pdf.context());
        ASSERT_TRUE(summary) << c.value;
        EXPECT_EQ(summary->need_appearances,
                  finding_if(c.reported, {PdfObjectId{5, 0},
                                          "the catalog AcroForm has /NeedAppearances true or a non-boolean value"}))
            << c.value;
    }
}

// Wraps the inner text in a <config> root element.
std::string config_packet(const std::string& inner) { return "<config>" + inner + "</config>"; }

TEST(Forms, DynamicXfa) {
    const std::string dynamic = config_packet("<acrobat><dynamicRender>required</dynamicRender></acrobat>");
    const std::string fixed = config_packet("<acrobat><dynamicRender>forbidden</dynamicRender></acrobat>");
    // 129 levels of <a> put dynamicRender past a depth of 128, where it must no longer be found.
    std::string deep;
    for (int i = 0; i < 129; ++i) deep += "<a>";
    deep += "<dynamicRender>required</dynamicRender>";
    for (int i = 0; i < 129; ++i) deep += "</a>";
    struct Case {
        const char* name;
        std::string xfa;
        // Stream bodies keyed by object number, each with its dictionary entries.
        std::map<uint32_t, StreamText> streams;
        bool dynamic;
    };
    // The cases show that a stream is dynamic only when its packet has a dynamicRender element
    // whose whole text is exactly required. The packet must be well formed and UTF-8, have no
    // document type declaration, and be at most 128 levels deep. A namespace prefix is accepted,
    // and a FlateDecode body is decoded first. In an array, a stream after a (config) name decides
    // alone; otherwise every packet stream counts, and a stream sitting where a name belongs is
    // not a packet.
    const Case cases[] = {
        {"one dynamic stream", "10 0 R", {{10, {"", dynamic}}}, true},
        {"one static stream", "10 0 R", {{10, {"", fixed}}}, false},
        {"white space around the word", "10 0 R",
         {{10, {"", config_packet("<dynamicRender> required </dynamicRender>")}}}, false},
        {"another word", "10 0 R", {{10, {"", config_packet("<dynamicRender>requires</dynamicRender>")}}}, false},
        {"an element before the text", "10 0 R",
         {{10, {"", config_packet("<dynamicRender><x/>required</dynamicRender>")}}}, false},
        {"a namespace prefix", "10 0 R",
         {{10,
           {"", "<x:config xmlns:x=\"http://www.xfa.org/schema/xci/3.0/\"><x:dynamicRender>required</x:dynamicRender>"
                "</x:config>"}}},
         true},
        {"compressed", "10 0 R", {{10, {"/Filter /FlateDecode", test_support::flate_compress(dynamic)}}}, true},
        {"a document type declaration", "10 0 R",
         {{10,
           {"", "<!DOCTYPE config [<!ENTITY r \"required\">]>" +
                    config_packet("<dynamicRender>&r;</dynamicRender>")}}},
         false},
        {"nested deeper than 128", "10 0 R", {{10, {"", deep}}}, false},
        {"not well formed", "10 0 R", {{10, {"", "<config><dynamicRender>required</config>"}}}, false},
        {"not UTF-8", "10 0 R",
         {{10, {"", config_packet("<dynamicRender>required</dynamicRender><a>\xff</a>")}}}, false},
        {"undecodable", "10 0 R", {{10, {"/Filter /FlateDecode", dynamic}}}, false},
        {"the config packet decides", "[(preamble) 11 0 R (config) 10 0 R (template) 12 0 R]",
         {{10, {"", fixed}}, {11, {"", dynamic}}, {12, {"", dynamic}}}, false},
        {"the config packet is dynamic", "[(preamble) 11 0 R (config) 10 0 R (template) 12 0 R]",
         {{10, {"", dynamic}}, {11, {"", fixed}}, {12, {"", fixed}}}, true},
        {"without config every packet counts", "[(template) 12 0 R]", {{12, {"", dynamic}}}, true},
        {"a config mark that is no stream", "[(config) (text) (template) 12 0 R]", {{12, {"", dynamic}}}, true},
        {"a config name as the last element", "[(template) 12 0 R (config)]", {{12, {"", dynamic}}}, true},
        {"a stream at an even position is no packet", "[12 0 R (x)]", {{12, {"", dynamic}}}, false},
        {"neither stream nor array", "(text)", {}, false},
    };
    for (const Case& c : cases) {
        std::map<uint32_t, std::string> objects = with_pages({}, "/AcroForm 5 0 R");
        objects[5] = "<< /Fields [] /XFA " + c.xfa + " >>";
        LoadedPdf pdf(objects, c.streams);
        auto summary = inspect(pdf.context());
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(summary->dynamic_xfa,
                  finding_if(c.dynamic, {PdfObjectId{5, 0}, "the catalog AcroForm contains dynamic XFA"}))
            << c.name;
    }
}

TEST(Forms, XfaPacketBeyondTheDecodedSizeLimitEndsTheRun) {
    SafetyLimits limits;
    // The limit is 64 bytes, and the packet below is 64 spaces plus the config tags, so it exceeds
    // the limit.
    limits.max_decoded_stream_size = 64;
    const std::string packet = config_packet(std::string(64, ' '));
    // Both a single stream and an array entry must end the inspection with xfa_too_large rather
    // than a finding.
    for (const std::string& xfa : {std::string("10 0 R"), std::string("[(config) 10 0 R]")}) {
        std::map<uint32_t, std::string> objects = with_pages({}, "/AcroForm << /XFA " + xfa + " >>");
        LoadedPdf pdf(objects, {{10, {"", packet}}}, limits);
        auto summary = inspect(pdf.context());
        ASSERT_FALSE(summary) << xfa;
        EXPECT_EQ(summary.error(), PdfError::xfa_too_large(64)) << xfa;
    }
    // Exactly at the limit still decodes.
    std::map<uint32_t, std::string> objects = with_pages({}, "/AcroForm << /XFA 10 0 R >>");
    // A body of exactly 64 bytes is accepted.
    LoadedPdf pdf(objects, {{10, {"", std::string(64, ' ')}}}, limits);
    EXPECT_TRUE(inspect(pdf.context()));
}

TEST(Forms, FieldDescriptionLanguage) {
    struct Case {
        std::string catalog_entries;
        std::string field;
        bool reported;
    };
    // A /TU is reported unless the catalog has /Lang or the field's structure element does. A null
    // or absent /TU is never reported.
    const Case cases[] = {
        {"", "<< /T (name) /TU (Your name) >>", true},
        {"/Lang (en)", "<< /T (name) /TU (Your name) >>", false},
        {"", "<< /T (name) /TU (Your name) /StructParent 0 >>", false},
        {"", "<< /T (name) /TU (Your name) /StructParent 1 >>", true},
        {"", "<< /T (name) /TU null >>", false},
        {"", "<< /T (name) >>", false},
    };
    for (const Case& c : cases) {
        std::map<uint32_t, std::string> objects =
            with_pages({}, "/AcroForm << /Fields [40 0 R] >> /StructTreeRoot 9 0 R " + c.catalog_entries);
        // Structure parents 0 and 1 map to Form elements 20, which has /Lang, and 21, which has
        // none.
        objects[9] = "<< /ParentTree << /Nums [0 20 0 R 1 21 0 R] >> >>";
        objects[20] = "<< /S /Form /Lang (de) >>";
        objects[21] = "<< /S /Form >>";
        objects[40] = c.field;
        LoadedPdf pdf(objects);
        auto summary = inspect(pdf.context());
        ASSERT_TRUE(summary) << c.field;
        // Field 0 is the field's index in /Fields, and the finding names object 40.
        EXPECT_EQ(summary->form_field_tu_language,
                  finding_if(c.reported, {PdfObjectId{40, 0},
                                          "AcroForm field 0 has /TU without an associated structure or catalog /Lang"}))
            << c.field;
    }
}

TEST(Forms, Widgets) {
    struct Case {
        std::string widget;
        std::set<std::string> expected;
    };
    // 20 is a Form element with /Alt, 21 a Form element without, 22 a Span.
    const std::string fine = "/Subtype /Widget /F 4 /Rect [1 1 2 2] /AP << /N 30 0 R >> ";
    // With a /Parent, the parent field's /TU decides. A string there is enough, while a missing or
    // non-string one is reported even if the widget has its own /TU. An empty /TU counts as none.
    // A non-dictionary /AP, or no /AP on a nonzero /Rect, is an appearance finding.
    const Case cases[] = {
        {fine + "/StructParent 0", {}},
        {fine + "/StructParent 1 /Parent 41 0 R", {}},
        {fine + "/StructParent 1", {"form_field_tu_alt"}},
        {fine + "/StructParent 2 /TU (x)", {"widget_form_tag"}},
        {fine + "/StructParent 1 /TU (Own) /Parent 42 0 R", {"form_field_tu_alt"}},
        {fine + "/StructParent 1 /TU (Own)", {}},
        {fine + "/StructParent 1 /TU ()", {"form_field_tu_alt"}},
        {fine + "/StructParent 1 /Parent 43 0 R", {"form_field_tu_alt"}},
        {fine, {"widget_form_tag", "form_field_tu_alt"}},
        {"/Subtype /Widget /F 2 /Rect [1 1 2 2]", {"widget_appearance"}},
        {"/Subtype /Widget /F 4 /Rect [1 1 2 2] /StructParent 0 /AP 30 0 R", {"widget_appearance"}},
        {"/Subtype /Widget /F 4 /Rect [0 0 0 0] /StructParent 0", {}},
        {"/Subtype /Widget /F 4 /Rect [1 1 700 2]", {"widget_appearance"}},
        {"/Subtype /Link /F 4 /Rect [1 1 2 2]", {}},
    };
    for (const Case& c : cases) {
        std::map<uint32_t, std::string> objects = with_pages({"/Annots [5 0 R]"}, "/StructTreeRoot 9 0 R");
        objects[5] = "<< " + c.widget + " >>";
        objects[9] = "<< /ParentTree << /Nums [0 20 0 R 1 21 0 R 2 22 0 R] >> >>";
        objects[20] = "<< /S /Form /Alt (Name) >>";
        objects[21] = "<< /S /Form >>";
        objects[22] = "<< /S /Span >>";
        objects[41] = "<< /FT /Tx /TU (Name) >>";
        objects[42] = "<< /FT /Tx >>";
        objects[43] = "<< /FT /Tx /TU 7 >>";
        // Object 30 is the appearance stream that /AP /N names.
        LoadedPdf pdf(objects, {{30, {"/Subtype /Form /BBox [0 0 1 1]", ""}}});
        auto summary = inspect(pdf.context());
        ASSERT_TRUE(summary) << c.widget;
        EXPECT_EQ(lists_with_findings(*summary), c.expected) << c.widget;
    }
}

TEST(Forms, WidgetMessagesNumberAsTheAnnotationWalk) {
    // The index counts every /Annots entry, null included, so the direct widget is annotation 2.
    // Object 5 reappearing on page 2 is not reported again.
    std::map<uint32_t, std::string> objects =
        with_pages({"/Annots [5 0 R]", "/Annots [null 5 0 R << /Subtype /Widget /Rect [1 1 2 2] >>]"});
    objects[5] = "<< /Subtype /Widget /Rect [1 1 2 2] >>";
    LoadedPdf pdf(objects);
    auto summary = inspect(pdf.context());
    ASSERT_TRUE(summary);
    // A direct annotation has no object id, hence std::nullopt.
    EXPECT_EQ(summary->widget_appearance,
              (std::vector<RuleFailure>{
                  {PdfObjectId{5, 0}, "Widget annotation 0 on page 1 has no appearance dictionary"},
                  {std::nullopt, "Widget annotation 2 on page 2 has no appearance dictionary"}}));
    EXPECT_EQ(messages(summary->widget_form_tag),
              (std::vector<std::string>{
                  "Widget annotation 0 on page 1 is not nested within a Form structure element",
                  "Widget annotation 2 on page 2 is not nested within a Form structure element"}));
}

}  // namespace
}  // namespace tessora::features::forms
