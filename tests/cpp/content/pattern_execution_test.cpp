// Content run from content that is not drawn by a page's own stream: tiling
// and shading patterns, annotation appearances, and the colour of Type 3
// glyph procedures.
#include "cpp/content/content_pdf.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::content {
namespace {

using test_content::execute;
using test_content::load;
using test_content::object_text;
using test_content::page_document;

// Every selected colour space, "location: space" one a line.
std::string selections(const ContentExecutionSummary& summary) {
    // Locations chain the resources the run passed through, for example "page 1/Pattern
    // /P0/XObject /Fm0/cs", and the lines follow the order in which spaces were selected.
    std::string out;
    for (const SelectedColourSpace& s : summary.selected_colour_spaces)
        out += s.location + ": " + object_text(s.colour_space) + "\n";
    return out;
}

// Only inherited-resource findings are printed, so the check ignores every other list.
std::string inherited(const ContentExecutionSummary& summary) {
    std::string out;
    test_content::append_findings(out, "inherited", summary.inherited_page_resources);
    return out;
}

// Page resources: pattern P0 (object 20), form Fm0 (21), font F1, a
// DefaultRGB and the colour space CS0.
constexpr std::string_view kResources =
    "/Resources << /Pattern << /P0 20 0 R >> /XObject << /Fm0 21 0 R >> /Font << /F1 9 0 R >>"
    " /ColorSpace << /DefaultRGB /DeviceGray /CS0 /DeviceCMYK >> >>";

// Object 20 is the pattern stream, with the given dictionary entries and content, and object 21
// the form; page content reaches them only as /P0 and /Fm0 through kResources.
test_content::LoadedPdf pattern_page(std::string_view page_content, std::string_view pattern_entries,
                                     std::string_view pattern_content, std::string_view form_content = "") {
    return load(page_document(page_content, kResources, [&](test_support::PdfWriter& w) {
        w.add_object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        w.add_stream(20, pattern_entries, pattern_content);
        w.add_stream(21, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", form_content);
    }));
}

// A coloured tiling pattern with a one-unit cell; the tests add entries after it, such as
// /Resources.
constexpr std::string_view kTiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1";
// Setting /P0 as the colour and filling a rectangle is what runs the pattern's content.
constexpr std::string_view kPaint = "/Pattern cs /P0 scn 0 0 1 1 re f";

// The first entry records both of the pattern's selections, but its own fill of /P0 adds no third
// line and no error, so the cycle is cut when /P0 is met again.
TEST(TilingPatterns, APatternPaintingItselfIsCutAtItsSecondEntry) {
    auto pdf = pattern_page(kPaint, kTiling, "/DeviceGray cs /Pattern cs /P0 scn 0 0 1 1 re f");
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(selections(*summary),
              "page 1/cs: /Pattern\n"
              "page 1/Pattern /P0/cs: /DeviceGray\n"
              "page 1/Pattern /P0/cs: /Pattern\n");
}

TEST(TilingPatterns, AFormPaintingThePatternThatPaintsTheFormIsCut) {
    // The cycle runs P0, then Fm0, then P0 again; only one Fm0 level is recorded inside P0, and
    // the inner /Fm0 Do is cut as well.
    auto pdf = pattern_page(kPaint, kTiling, "/Fm0 Do", "/DeviceGray cs /Pattern cs /P0 scn 0 0 1 1 re f /Fm0 Do");
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(selections(*summary),
              "page 1/cs: /Pattern\n"
              "page 1/Pattern /P0/XObject /Fm0/cs: /DeviceGray\n"
              "page 1/Pattern /P0/XObject /Fm0/cs: /Pattern\n");
    // The same cycle entered from the form.
    auto from_form = pattern_page("/Fm0 Do", kTiling, "/Fm0 Do", kPaint);
    summary = execute(from_form);
    ASSERT_TRUE(summary);
    // Entered from the page's form, P0's content only draws Fm0 again, which is cut, so the form's
    // own /Pattern selection is the only line below the page.
    EXPECT_EQ(selections(*summary), "page 1/XObject /Fm0/cs: /Pattern\n");
}

TEST(TilingPatterns, PageColourSpacesNeverReachPatternContent) {
    // Without resources of its own the pattern finds the page's font, as an
    // inherited use, but neither /CS0 nor the page's DefaultRGB.
    auto pdf = pattern_page("/DeviceRGB cs " + std::string(kPaint), kTiling,
                            "/CS0 cs /DeviceRGB cs BT /F1 1 Tf (x) Tj ET");
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    // The page's /DeviceRGB is recorded as /DeviceGray through its DefaultRGB, while inside the
    // pattern /DeviceRGB stays as it is and /CS0 stays unresolved.
    EXPECT_EQ(selections(*summary),
              "page 1/cs: /DeviceGray\n"
              "page 1/cs: /Pattern\n"
              "page 1/Pattern /P0/cs: /CS0\n"
              "page 1/Pattern /P0/cs: /DeviceRGB\n");
    // The font is still found through the page, and that use is reported against the pattern
    // object 20.
    EXPECT_EQ(inherited(*summary), "inherited: [20 0] page 1/Pattern /P0 refers to resources inherited from its page: /F1\n");

    // Own resources come first.
    auto own = pattern_page(kPaint, std::string(kTiling) + " /Resources << /ColorSpace << /CS0 /DeviceRGB >> >>",
                            "/CS0 cs");
    summary = execute(own);
    ASSERT_TRUE(summary);
    // With its own /ColorSpace, the pattern's /CS0 resolves to /DeviceRGB instead of staying a
    // bare name.
    EXPECT_EQ(selections(*summary), "page 1/cs: /Pattern\npage 1/Pattern /P0/cs: /DeviceRGB\n");
}

// A shading pattern records its shading's colour space at a Shading location and never runs its
// stream: the "/DeviceGray cs" content appears for no case. A shading without /ColorSpace, a
// shading given by name, /PatternType 3, a missing /PatternType and the real 1.0 record nothing.
TEST(Patterns, OnlyTilingStreamsRunAndShadingsRecordTheirSpace) {
    const struct {
        std::string entries;
        std::string expected;  // after the page's own selection
    } cases[] = {
        {"/PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB >>",
         "page 1/Pattern /P0/Shading: /DeviceGray\n"},  // the invoking page's own resources hold DefaultRGB
        {"/PatternType 2 /Shading << /ShadingType 2 /ColorSpace /CS0 >>", "page 1/Pattern /P0/Shading: /DeviceCMYK\n"},
        {"/PatternType 2 /Shading << /ShadingType 2 >>", ""},
        {"/PatternType 2 /Shading /Sh", ""},
        {"/PatternType 3", ""},
        {"/PaintType 1", ""},
        {"/PatternType 1.0", ""},
    };
    for (const auto& c : cases) {
        auto pdf = pattern_page(kPaint, c.entries, "/DeviceGray cs");
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.entries;
        EXPECT_EQ(selections(*summary), "page 1/cs: /Pattern\n" + c.expected) << c.entries;
    }
    // Painted from a form without resources of its own, the page's DefaultRGB is out of reach.
    auto from_form = pattern_page("/Fm0 Do", cases[0].entries, "", kPaint);
    auto summary = execute(from_form);
    ASSERT_TRUE(summary);
    // The form has no resources, yet its /Pattern cs still finds P0; DefaultRGB is not applied
    // there, so /DeviceRGB is recorded as it stands.
    EXPECT_EQ(selections(*summary),
              "page 1/XObject /Fm0/cs: /Pattern\npage 1/XObject /Fm0/Pattern /P0/Shading: /DeviceRGB\n");
}

TEST(Patterns, UncolouredContentPaintsNoPattern) {
    // A glyph procedure opening with d1 selects no colour and runs no pattern.
    auto pdf = load(page_document("BT /T3 1 Tf (a) Tj ET",
                                  "/Resources << /Font << /T3 12 0 R >> /Pattern << /P0 20 0 R >> >>",
                                  [](test_support::PdfWriter& w) {
                                      w.add_object(12, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 13 0 R >>"
                                                       " /Encoding << /Differences [97 /a] >> >>");
                                      // The Differences array maps code 97, the byte of (a), to
                                      // /a, so showing (a) runs this procedure.
                                      w.add_stream(13, "", "0 0 0 0 1 1 d1 /Pattern cs /P0 scn 0 0 1 1 re f");
                                      w.add_stream(20, std::string(kTiling), "/DeviceGray cs");
                                  }));
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    // Neither the glyph's own /Pattern selection nor P0's /DeviceGray is recorded.
    EXPECT_EQ(selections(*summary), "");
}

TEST(Type3GlyphColour, D0GlyphsRecordColourAndD1GlyphsTakeTheTexts) {
    const struct {
        const char* a_procedure;
        const char* expected;
    } cases[] = {
        {"0 0 d0 /DeviceRGB cs", "font object 12 0/CharProc /a/cs: /DeviceRGB\n"},
        {"0 0 0 0 1 1 d1 /DeviceRGB cs", ""},
        {"% metrics\n0 0 0 0 1 1 d1 /DeviceRGB cs", ""},
        {"0 0 0 0 1 nan d1 /DeviceRGB cs", "font object 12 0/CharProc /a/cs: /DeviceRGB\n"},
        // An uncoloured glyph showing a coloured one: the colour is still the text's.
        {"0 0 0 0 1 1 d1 BT /T3 1 Tf (b) Tj ET", ""},
    };
    for (const auto& c : cases) {
        auto pdf = load(page_document("BT /T3 1 Tf (a) Tj ET", "/Resources << /Font << /T3 12 0 R >> >>",
                                      [&](test_support::PdfWriter& w) {
                                          w.add_object(12, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 13 0 R /b 14 0 R >>"
                                                           " /Encoding << /Differences [97 /a /b] >> >>");
                                          w.add_stream(13, "", c.a_procedure);
                                          w.add_stream(14, "", "0 0 d0 /DeviceGray cs");
                                      }));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.a_procedure;
        EXPECT_EQ(selections(*summary), c.expected) << c.a_procedure;
    }
}

TEST(Type3GlyphColour, ImagesInGlyphsAreRecordedButNeverUntagged) {
    auto pdf = load(page_document("BT /T3 1 Tf (a) Tj ET", "/Resources << /Font << /T3 12 0 R >> >>",
                                  [](test_support::PdfWriter& w) {
                                      w.add_object(12, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 13 0 R >>"
                                                       " /Encoding << /Differences [97 /a] >>"
                                                       " /Resources << /XObject << /Im 15 0 R >> >> >>");
                                      // The image is found through the font's own /Resources, not
                                      // the page's.
                                      w.add_stream(13, "", "0 0 d0 /Im Do");
                                      w.add_stream(15, "/Type /XObject /Subtype /Image /Width 1 /Height 1"
                                                       " /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
                                  }));
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->xobject_uses.size(), 1u);
    EXPECT_TRUE(summary->xobject_uses.begin()->second.invoked_by_do);
    EXPECT_EQ(selections(*summary), "font object 12 0/CharProc /a/XObject /Im: /DeviceGray\n");
    // Only the page's own text is untagged.
    std::string untagged;
    test_content::append_findings(untagged, "untagged", summary->untagged_content);
    // Untagged findings exist for the page's (a) Tj, but none of them comes from inside the glyph
    // procedure.
    EXPECT_EQ(untagged.find("CharProc"), std::string::npos) << untagged;
    EXPECT_FALSE(untagged.empty());
}

TEST(Appearances, StateDictionariesRunEachStreamInTheirOrder) {
    auto pdf = load(page_document("", "/Annots [5 0 R]", [](test_support::PdfWriter& w) {
        // /N is a state dictionary: /On and /Off run in order, while the nested /Deep dictionary
        // and the number /Num run nothing. /D is a direct stream.
        w.add_object(5, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1]"
                        " /AP << /N << /On 10 0 R /Off 11 0 R /Deep << /X 10 0 R >> /Num 3 >> /D 11 0 R >> >>");
        w.add_stream(10, "", "/DeviceRGB cs");
        w.add_stream(11, "", "/DeviceGray cs");
    }));
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(selections(*summary),
              "page 1/annotation 0/appearance /N/On/cs: /DeviceRGB\n"
              "page 1/annotation 0/appearance /N/Off/cs: /DeviceGray\n"
              "page 1/annotation 0/appearance /D/cs: /DeviceGray\n");
    for (const auto& [key, use] : summary->xobject_uses) EXPECT_TRUE(use.used_as_appearance);
    // Object 11 runs for both /Off and /D but counts once, since uses are kept per object.
    EXPECT_EQ(summary->xobject_uses.size(), 2u);

    SafetyLimits none;
    none.max_reference_depth = 0;
    // A reference depth limit of 0 ends the run with an error that carries that limit, instead of
    // a summary.
    EXPECT_EQ(execute(pdf, none).error(), PdfError::reference_depth_exceeded(0));
}

}  // namespace
}  // namespace tessora::content
