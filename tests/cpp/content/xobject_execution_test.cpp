// XObject invocations: uses per resource key with their contexts, forms run
// with their own resources under the cycle guard, images with their colour
// spaces, masks and alternates, and the bounds on hostile nesting.
#include "content/interpreter.h"
#include "content/summary_recorder.h"
#include "content_pdf.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tessora::content {
namespace {

using namespace test_content;

std::string uses(const ContentExecutionSummary& s) {
    std::string out;
    for (const auto& [key, use] : s.xobject_uses) {
        out += key_text(key) + " x" + std::to_string(use.uses);
        if (use.invoked_by_do) out += " do";
        if (use.used_as_appearance) out += " appearance";
        if (use.used_as_alternate) out += " alternate";
        if (use.used_as_mask) out += " mask";
        if (use.used_as_smask) out += " smask";
        out += "\n";
    }
    for (const auto& [id, form] : s.form_xobject_uses)
        out += "form " + id_text(id) + " x" + std::to_string(form.uses) + (form.has_mcid ? " mcid" : "") + "\n";
    for (const SelectedColourSpace& selected : s.selected_colour_spaces)
        out += selected.location + " = " + object_text(selected.colour_space) + "\n";
    for (uint64_t page : s.transparent_pages) out += "transparent page " + std::to_string(page) + "\n";
    append_findings(out, "untagged", s.untagged_content);
    append_findings(out, "inherited", s.inherited_page_resources);
    return out;
}

// Page 3 with XObjects /Im (10), /Im2 (11), /F (20), /G (21) and /Dir (a
// direct dictionary) and the colour space /CS1; each object given as
// "dictionary|data" is a stream.
LoadedPdf xobject_page(const std::string& content, const std::vector<std::pair<int, std::string>>& objects) {
    const std::string resources =
        "/Resources << /XObject << /Im 10 0 R /Im2 11 0 R /F 20 0 R /G 21 0 R /Dir << /Subtype /Image >> >>"
        " /Font << /P1 30 0 R >> /ColorSpace << /CS1 [/ICCBased 31 0 R] >> >>";
    return load(page_document(content, resources, [&](test_support::PdfWriter& w) {
        w.add_object(30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        w.add_stream(31, "/N 3", "profile");
        for (const auto& [number, text] : objects) {
            const size_t bar = text.find('|');
            if (bar == std::string::npos) w.add_object(number, text);
            else w.add_stream(number, text.substr(0, bar), text.substr(bar + 1));
        }
    }));
}

TEST(XObjectExecution, InvocationsAndWhatTheyRecord) {
    struct Case {
        std::string name;
        std::string content;
        std::vector<std::pair<int, std::string>> objects;
        std::string expected;
    };
    const std::string image = "/Subtype /Image /ColorSpace /CS1|x";
    const std::vector<Case> cases = {
        {"one image drawn three times", "/Artifact BMC /Im Do /Im Do /Im Do EMC", {{10, image}},
         "10 0 x3 do\npage 1/XObject /Im = [/ICCBased 31 0 R]\n"},
        {"an untagged image carries its own id", "/Im Do", {{10, "/Subtype /Image /ImageMask true|x"}},
         "10 0 x1 do\n"
         "untagged: [10 0] page 1/XObject /Im contains image XObject that is neither /Artifact nor tagged real content\n"},
        {"a direct image is keyed by its dictionary", "/Artifact BMC /Dir Do EMC", {}, "direct 0 x1 do\n"},
        {"an image drawn and used as a soft mask", "/Artifact BMC /Im Do /Im2 Do EMC",
         {{10, "/Subtype /Image /ImageMask true|x"}, {11, "/Subtype /Image /SMask 10 0 R /ImageMask false|x"}},
         "10 0 x2 do smask\n11 0 x1 do\ntransparent page 1\n"},
        {"masks record no colour space; a colour-key mask is recorded by its array", "/Artifact BMC /Im2 Do EMC",
         {{10, image}, {11, "/Subtype /Image /Mask [1 2] /SMask 10 0 R|x"}},
         "10 0 x1 smask\n11 0 x1 do\ndirect 0 x1 mask\ntransparent page 1\n"},
        {"/SMask /None is recorded and marks the page", "/Artifact BMC /Im Do EMC",
         {{10, "/Subtype /Image /SMask /None|x"}},
         "10 0 x1 do\ndirect 0 x1 smask\ntransparent page 1\n"},
        {"a null /SMask is recorded but marks nothing", "/Artifact BMC /Im Do EMC",
         {{10, "/Subtype /Image /SMask 12 0 R|x"}, {12, "null"}},
         "10 0 x1 do\n12 0 x1 smask\n"},
        {"alternates keep their positions", "/Artifact BMC /Im Do EMC",
         {{10, "/Subtype /Image /Alternates [<< /Image 11 0 R >> 7 << /Image 12 0 R >>]|x"},
          {11, image}, {12, image}},
         "10 0 x1 do\n11 0 x1 alternate\n12 0 x1 alternate\n"
         "page 1/XObject /Im/Alternate 0 = [/ICCBased 31 0 R]\npage 1/XObject /Im/Alternate 2 = [/ICCBased 31 0 R]\n"},
        {"no subtype, a missing entry, a dangling reference", "/G Do /Missing Do /Im Do", {{21, "<< >>"}}, "21 0 x1 do\n"},
        {"a form with its own resources", "/F Do",
         {{20, "/Subtype /Form /Resources << /ColorSpace << /CS1 /DeviceGray >> >>|/Artifact BMC /CS1 cs EMC"}},
         "20 0 x1 do\nform 20 0 x1\npage 1/XObject /F/cs = /DeviceGray\n"},
        {"a form without resources looks names up in the page's", "/F Do",
         {{20, "/Subtype /Form|/Artifact BMC /CS1 cs EMC"}},
         "20 0 x1 do\nform 20 0 x1\npage 1/XObject /F/cs = [/ICCBased 31 0 R]\n"
         "inherited: [20 0] page 1/XObject /F refers to resources inherited from its page: /CS1\n"},
        {"a form's transparency group and its colour space", "/F Do",
         {{20, "/Subtype /Form /Group << /S /Transparency /CS /CS1 >>|"}},
         "20 0 x1 do\nform 20 0 x1\npage 1/XObject /F/Group = [/ICCBased 31 0 R]\ntransparent page 1\n"},
        {"a form that invokes itself runs once", "/F Do",
         {{20, "/Subtype /Form /Resources << /XObject << /Self 20 0 R >> >>|0 g /Self Do"}},
         "20 0 x2 do\nform 20 0 x2\npage 1/XObject /F/DefaultGray = /DeviceGray\n"},
        {"a form drawn twice holding tagged content", "/F Do /F Do",
         {{20, "/Subtype /Form|/P <</MCID 0>> BDC EMC"}}, "20 0 x2 do\nform 20 0 x2 mcid\n"},
        {"tagged content in a nested form marks both forms", "/F Do",
         {{20, "/Subtype /Form /Resources << /XObject << /G 21 0 R >> >>|/G Do"}, {21, "/Subtype /Form|/P <</MCID 0>> BDC EMC"}},
         "20 0 x1 do\n21 0 x1 do\nform 20 0 x1 mcid\nform 21 0 x1 mcid\n"},
        {"a form runs inside the invoker's marked content", "/P <</MCID 0>> BDC /F Do EMC",
         {{20, "/Subtype /Form|0 0 1 1 re f"}}, "20 0 x1 do\nform 20 0 x1\n"},
        {"an EMC in a form closes the invoker's sequence", "/P <</MCID 0>> BDC /F Do 0 0 1 1 re f",
         {{20, "/Subtype /Form|EMC"}},
         "20 0 x1 do\nform 20 0 x1\n"
         "untagged: [4 0] page 1 contains path painting that is neither /Artifact nor tagged real content\n"},
        {"a form starts from the invoker's graphics state with a stack of its own", "/F Do 0 0 1 1 re f",
         {{20, "/Subtype /Form|/Artifact BMC 0 g Q Q EMC"}},
         "20 0 x1 do\nform 20 0 x1\npage 1/XObject /F/DefaultGray = /DeviceGray\n"
         "untagged: [4 0] page 1 contains path painting that is neither /Artifact nor tagged real content\n"},
    };
    for (const Case& c : cases) {
        const LoadedPdf pdf = xobject_page(c.content, c.objects);
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
        EXPECT_EQ(uses(*summary), c.expected) << c.name;
    }
}

TEST(XObjectExecution, AppearanceStreamsRunAsForms) {
    pdf::Document doc;
    pdf::Object appearance = test_support::add_object(
        doc, 5,
        doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Subtype", doc.name("Image")}}),
                   doc.store_bytes("0 g")));
    pdf::Object direct_form = doc.stream(
        doc.make_dictionary(std::vector<pdf::DictionaryEntry>{{"Subtype", doc.name("Form")}}), doc.store_bytes("0 G"));
    test_support::finish_document(doc);
    test_support::TestInspection inspection;
    InspectionContext context = inspection.context(doc);
    SummaryRecorder recorder({});
    ContentInterpreter interpreter(context, recorder);
    const NestedContext nested = interpreter.nested_context();
    const ContentResources resources;
    ResourceLookup lookup(interpreter.resolver(), resources);
    const std::string location = "page 1/annotation 0/appearance /N";
    const ExecutionFrame frame{resources, lookup, location, std::nullopt, 0, false};
    ExecutionState state;
    ASSERT_TRUE(execute_xobject(nested, frame, state, appearance, XObjectContext::Appearance, location));
    // A direct form has no id: no form use, no cycle guard entry.
    ASSERT_TRUE(execute_xobject(nested, frame, state, direct_form, XObjectContext::Do, location + "/XObject /D"));
    EXPECT_EQ(uses(recorder.take()),
              "5 0 x1 appearance\ndirect 0 x1 do\nform 5 0 x1\n" + location +
                  "/DefaultGray = /DeviceGray\n" + location + "/XObject /D/DefaultGray = /DeviceGray\n");
    EXPECT_EQ(nested.running.size(), 0u);
    EXPECT_TRUE(nested.form_path.empty());
}

TEST(XObjectExecution, ADirectXObjectIsOneEntryWhereverItIsDrawn) {
    // Two pages share the resources: /X#81 and /X#80, names that read
    // alike, and form /Fm drawing both with the same resources. /X#81 is
    // drawn first everywhere; each dictionary is one entry, its uses counted
    // together, numbered by its first use, whether the form and the second
    // page run again or replay.
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>");
    w.add_object(3, "<< /XObject << /X#80 << /Subtype /Image /Width 80 >> /X#81 << /Subtype /Image /Width 81 >>"
                    " /Fm 7 0 R >> >>");
    w.add_stream(4, "", "/Artifact BMC /X#81 Do /X#80 Do /Fm Do EMC");
    w.add_object(5, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents 4 0 R >>");
    w.add_object(6, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents 4 0 R >>");
    w.add_stream(7, "/Subtype /Form /Resources 3 0 R", "/X#81 Do /X#80 Do /X#81 Do");
    w.finish_table("/Root 1 0 R");
    const LoadedPdf pdf = load(w);
    for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
        auto summary = execute(pdf, {}, {}, replay);
        ASSERT_TRUE(summary) << summary.error().to_string();
        std::string widths;
        for (const auto& [key, use] : summary->xobject_uses) {
            const pdf::Object* width = use.object.as_dictionary()->find("Width");
            widths += key_text(key) + " /Width " + (width ? object_text(*width) : "-") + "\n";
        }
        EXPECT_EQ(uses(*summary), "7 0 x2 do\ndirect 0 x6 do\ndirect 1 x4 do\nform 7 0 x2\n");
        EXPECT_EQ(widths, "7 0 /Width -\ndirect 0 /Width 81\ndirect 1 /Width 80\n");
    }
}

// `count` forms 100, 101, ...: form i's content is `body` with each "{next}"
// naming form i + 1 (the last one draws nothing).
void add_form_chain(test_support::PdfWriter& w, int count, const std::string& body) {
    for (int i = 0; i < count; ++i) {
        const int number = 100 + i;
        if (i + 1 == count) {
            w.add_stream(number, "/Subtype /Form", "0 0 1 1 re f");
            continue;
        }
        w.add_stream(number, "/Subtype /Form /Resources << /XObject << /N " + std::to_string(number + 1) + " 0 R >> >>",
                     body);
    }
}

TEST(XObjectExecution, HostileNestingEndsInALimit) {
    // 10,000 distinct forms each drawing the next: the depth limit.
    LoadedPdf chain = load(page_document("/N Do", "/Resources << /XObject << /N 100 0 R >> >>",
                                         [](test_support::PdfWriter& w) { add_form_chain(w, 10000, "/N Do"); }));
    EXPECT_EQ(execute(chain).error(), PdfError::reference_depth_exceeded(256));

    // 40 forms each drawing the next twice: 2^40 runs if nothing bounded the
    // repeated work. Each form runs once and its second use replays; run
    // again instead, the step budget ends it.
    LoadedPdf diamond = load(page_document("/N Do", "/Resources << /XObject << /N 100 0 R >> >>",
                                           [](test_support::PdfWriter& w) { add_form_chain(w, 40, "/N Do /N Do"); }));
    auto replayed = execute(diamond);
    ASSERT_TRUE(replayed) << replayed.error().to_string();
    EXPECT_EQ(replayed->form_xobject_uses.at({120, 0}).uses, uint32_t(1) << 20);
    // Use counts stop at their largest value rather than wrap.
    EXPECT_EQ(replayed->form_xobject_uses.at({139, 0}).uses, UINT32_MAX);
    auto spent = execute(diamond, {}, {}, ContentReplay::Off);
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error().kind, PdfError::Kind::ObjectCountExceeded);

    // Images each masking with the next twice, a mask on its own chain.
    LoadedPdf masks = load(page_document("/Artifact BMC /N Do EMC", "/Resources << /XObject << /N 100 0 R >> >>",
                                         [](test_support::PdfWriter& w) {
                                             for (int i = 0; i < 100; ++i)
                                                 w.add_stream(100 + i,
                                                              "/Subtype /Image /Mask " + std::to_string(101 + i) +
                                                                  " 0 R /SMask " + std::to_string(101 + i) + " 0 R",
                                                              "x");
                                             w.add_stream(200, "/Subtype /Image", "x");
                                         }));
    auto walked = execute(masks);
    ASSERT_TRUE(walked) << walked.error().to_string();
    EXPECT_EQ(walked->xobject_uses.size(), 101u);
    EXPECT_EQ(walked->xobject_uses.at(ResourceKey::object({150, 0})).uses, 2u);
    EXPECT_TRUE(walked->xobject_uses.at(ResourceKey::object({150, 0})).used_as_smask);

    LoadedPdf cyclic = load(page_document("/N Do", "/Resources << /XObject << /N 100 0 R >> >>", [](test_support::PdfWriter& w) {
        w.add_stream(100, "/Subtype /Image /SMask 101 0 R", "x");
        w.add_stream(101, "/Subtype /Image /Mask 100 0 R", "x");
    }));
    EXPECT_EQ(execute(cyclic).error(), PdfError::reference_depth_exceeded(256));
}

// An image's mask chain continues the depth of the content that draws it: a
// chain of `images` drawn from inside `forms` nested forms reaches depth
// forms + images - 1, which must not pass the limit.
TEST(XObjectExecution, AMaskChainCountsFromTheDepthOfItsContent) {
    struct Case {
        int forms;
        int images;
        bool within;
    };
    const Case cases[] = {
        {0, 7, true}, {0, 8, false}, {2, 5, true}, {2, 6, false}, {6, 1, true}, {6, 2, false},
    };
    SafetyLimits limits;
    limits.max_reference_depth = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forms << " forms, " << c.images << " images");
        const auto first_image = [](int forms) { return forms == 0 ? 200 : 100; };
        LoadedPdf pdf = load(page_document(
            "/N Do", "/Resources << /XObject << /N " + std::to_string(first_image(c.forms)) + " 0 R >> >>",
            [&](test_support::PdfWriter& w) {
                for (int i = 0; i < c.forms; ++i) {
                    const int next = i + 1 < c.forms ? 101 + i : 200;
                    w.add_stream(100 + i,
                                 "/Subtype /Form /Resources << /XObject << /N " + std::to_string(next) + " 0 R >> >>",
                                 "/N Do");
                }
                for (int i = 0; i < c.images; ++i) {
                    const std::string mask = i + 1 < c.images ? " /SMask " + std::to_string(201 + i) + " 0 R" : "";
                    w.add_stream(200 + i, "/Subtype /Image" + mask, "x");
                }
            }));
        auto result = execute(pdf, limits);
        if (c.within) {
            ASSERT_TRUE(result) << result.error().to_string();
            EXPECT_EQ(result->xobject_uses.size(), size_t(c.forms + c.images));
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), PdfError::reference_depth_exceeded(6));
        }
    }
}

// `pages` pages, each drawing `content` (stream 4) with the pages' /XObject
// /N 100 0 R; the form itself is the caller's.
void add_pages_drawing_form_100(test_support::PdfWriter& w, int pages, const std::string& content) {
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(1000 + i) + " 0 R ";
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                        " /Resources << /XObject << /N 100 0 R >> >> >>");
    w.add_stream(4, "", content);
    for (int i = 0; i < pages; ++i) w.add_object(1000 + i, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
}

TEST(XObjectExecution, AFormRunAgainIsChargedByItsSize) {
    // 300 pages draw one form of 5,120 bytes: run again on every page but
    // the first (replay off), each run costs ten steps; replayed, its record
    // is charged instead (one step per 8 entries and 512 bytes of text).
    test_support::PdfWriter w;
    const int pages = 300;
    add_pages_drawing_form_100(w, pages, "/N Do");
    std::string body;
    while (body.size() < 5120) body += "0 0 m 1 1 l S    ";
    body.resize(5120);
    w.add_stream(100, "/Subtype /Form", body);
    w.finish_table("/Root 1 0 R");
    LoadedPdf pdf = load(w);
    size_t used[2] = {};
    for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
        test_support::TestInspection inspection({}, pdf.pages);
        auto summary = execute_content(inspection.context(pdf.document), {}, {replay});
        ASSERT_TRUE(summary) << summary.error().to_string();
        used[replay == ContentReplay::Off] = inspection.budget.used();
    }
    EXPECT_EQ(used[1], 10u * (pages - 1));
    EXPECT_LT(used[0], 2u * pages);
}

TEST(XObjectExecution, ManyPagesSharingFormsStayFarFromTheBudget) {
    // 2,000 pages draw form 100, which draws form 101 twice, which draws 102.
    test_support::PdfWriter w;
    const int pages = 2000;
    add_pages_drawing_form_100(w, pages, "/Artifact BMC /N Do EMC");
    add_form_chain(w, 3, "/N Do /N Do");
    w.finish_table("/Root 1 0 R");
    LoadedPdf pdf = load(w);
    for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
        test_support::TestInspection inspection({}, pdf.pages);
        auto summary = execute_content(inspection.context(pdf.document), {}, {replay});
        ASSERT_TRUE(summary) << summary.error().to_string();
        EXPECT_EQ(summary->form_xobject_uses.at({101, 0}).uses, 2u * pages);
        if (replay == ContentReplay::On) {
            // Every start after the first replays a record, charged by its size.
            EXPECT_LT(inspection.budget.used(), 4u * pages);
        } else {
            // Only starts made by repeated runs are charged: on page 1 the
            // second run of 101 starts 102 twice; on every later page 100
            // starts 101 twice and each run of 101 starts 102 twice.
            EXPECT_EQ(inspection.budget.used(), 2u + 6u * (pages - 1));
        }
        EXPECT_LT(inspection.budget.used() * 50, SafetyLimits{}.max_object_count);
    }
}

TEST(XObjectExecution, AFormMergedAgainWhereItChangesNothingCostsNoSteps) {
    // 300 pages, each with content of its own, draw one form showing text in
    // 400 Type 0 fonts, each in marked content with an MCID that no page's
    // structure gives a language; in the second case each page shows text of
    // its own before, in a font of its own. Run again on every page but the
    // first (replay off), the form is charged by its size at each run;
    // replayed on every page from the third on, its record changes nothing
    // the first two merges left, and merging it costs nothing.
    const int pages = 300;
    const int fonts = 400;
    for (const std::string page_text : {"", "BT /G 1 Tf (p) Tj ET "}) {
        SCOPED_TRACE(page_text);
        test_support::PdfWriter w;
        std::string kids;
        for (int i = 0; i < pages; ++i) kids += std::to_string(1000 + i) + " 0 R ";
        w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        w.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                            " /Resources << /XObject << /N 100 0 R >> /Font << /G 101 0 R >> >> >>");
        w.add_object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        for (int i = 0; i < pages; ++i) {
            w.add_object(1000 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(2000 + i) + " 0 R >>");
            w.add_stream(2000 + i, "", page_text + "/N Do");
        }
        std::string names;
        std::string body;
        for (int i = 0; i < fonts; ++i) {
            const std::string font = std::to_string(i);
            names += "/F" + font + " " + std::to_string(3000 + i) + " 0 R ";
            w.add_object(3000 + i, "<< /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >>");
            body += "/P <</MCID " + font + ">> BDC BT /F" + font + " 1 Tf <0041> Tj ET EMC\n";
        }
        w.add_stream(100, "/Subtype /Form /Resources << /Font << " + names + ">> >>", body);
        w.finish_table("/Root 1 0 R");
        LoadedPdf pdf = load(w);
        size_t used[2] = {};
        std::optional<ContentExecutionSummary> summaries[2];
        for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
            test_support::TestInspection inspection({}, pdf.pages);
            auto summary = execute_content(inspection.context(pdf.document), {}, {replay});
            ASSERT_TRUE(summary) << summary.error().to_string();
            used[replay == ContentReplay::Off] = inspection.budget.used();
            summaries[replay == ContentReplay::Off] = std::move(*summary);
        }
        EXPECT_TRUE(*summaries[0] == *summaries[1]);
        EXPECT_EQ(summaries[0]->font_uses.size(), size_t(fonts) + (page_text.empty() ? 0 : 1));
        EXPECT_EQ(used[1], body.size() / 512 * (pages - 1));
        // The second page runs the form again to record it, and the third
        // merges the record where the second merge changed the font uses.
        EXPECT_LT(used[0], 3 * body.size() / 512);
    }
}

}  // namespace
}  // namespace tessora::content
