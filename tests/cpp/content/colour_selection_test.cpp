// Colour spaces that executed content selects: names looked up in the
// resources, device spaces replaced by their Default resources, base and
// alternate spaces resolved; transparency in graphics states and groups.
#include "content_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::content {
namespace {

using namespace test_content;

// Flattens a summary into one line per selected space in recorded order, then the transparent
// pages, then the overprint findings, so the expected strings check order as well as content. A
// summary with nothing to report gives the empty string.
std::string selections(const ContentExecutionSummary& s) {
    std::string out;
    for (const SelectedColourSpace& selected : s.selected_colour_spaces)
        out += selected.location + " = " + object_text(selected.colour_space) + "\n";
    for (uint64_t page : s.transparent_pages) out += "transparent page " + std::to_string(page) + "\n";
    append_findings(out, "overprint", s.icc_cmyk_overprint);
    return out;
}

// Page 3 whose resources hold the named colour spaces below plus `defaults`.
LoadedPdf colour_page(const std::string& content, const std::string& defaults, const std::string& page_entries = "") {
    // Every case shares these resources: CS0 names a device space, CS1 and CS8 are ICC profiles,
    // Idx is indexed over CS1, Sep has DeviceCMYK as its alternate, Pat has a base, and Ref refers
    // to object 20, which holds the same array as CS1. `defaults` is spliced inside the ColorSpace
    // dictionary, so Default entries can name any of these. page_entries goes after Resources in
    // the page dictionary.
    const std::string resources =
        "/Resources << /ColorSpace << /CS0 /DeviceRGB /CS1 [/ICCBased 9 0 R] /CS8 [/ICCBased 8 0 R]"
        " /Idx [/Indexed /CS1 1 (ab)] /Sep [/Separation /Spot /DeviceCMYK 12 0 R] /Pat [/Pattern /DeviceRGB]"
        " /Ref 20 0 R " + defaults + " >>"
        " /ExtGState << /OP << /OP true /op true /OPM 1 >> >>"
        " /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB >> >> >>";
    // Object 9 backs both CS1 and Ref, so a Default given through either prints the same
    // reference. Objects 8 and 9 differ only in writing /N as 4.0 or as 4, which decides the
    // overprint finding.
    return load(page_document(content, resources + " " + page_entries, [](test_support::PdfWriter& w) {
        w.add_stream(8, "/N 4.0", "profile");
        w.add_stream(9, "/N 4", "profile");
        w.add_object(12, "<< /FunctionType 2 >>");
        w.add_object(20, "[/ICCBased 9 0 R]");
    }));
}

TEST(ColourSelection, SnippetsRecordWhatTheyMeanAndWhere) {
    struct Case {
        std::string name;
        std::string content;
        std::string defaults;
        std::string expected;
    };
    // Profiles print as references to object 9 and are never expanded, so this text appears
    // wherever an ICC space is selected.
    const std::string icc = "[/ICCBased 9 0 R]";
    // Each location names the operator or entry that selected the space. The device operators g
    // and K record under the Default's name even when no Default exists. A Default that names its
    // own device space, directly or through another Default, ends there instead of looping. "CS
    // needs exactly one name" records nothing. Only the profile written with /N 4, and not /N 4.0,
    // with overprint in force yields the overprint line.
    const std::vector<Case> cases = {
        {"abbreviation without a Default", "/G cs", "", "page 1/cs = /DeviceGray\n"},
        {"abbreviation with a Default", "/G CS", "/DefaultGray /CS1", "page 1/CS = " + icc + "\n"},
        {"device operator without a Default", "0.5 g 0 0 0 1 K", "",
         "page 1/DefaultGray = /DeviceGray\npage 1/DefaultCMYK = /DeviceCMYK\n"},
        {"device operator with a Default by reference", "1 0 0 RG", "/DefaultRGB 20 0 R",
         "page 1/DefaultRGB = " + icc + "\n"},
        {"a named device space takes the Default", "/CS0 cs", "/DefaultRGB /CS1", "page 1/cs = " + icc + "\n"},
        {"Indexed base resolved, the profile stays a reference", "/Idx cs", "",
         "page 1/cs = [/Indexed " + icc + " 1 (ab)]\n"},
        {"Separation alternate takes the Default", "/Sep cs", "/DefaultCMYK /Ref",
         "page 1/cs = [/Separation /Spot " + icc + " 12 0 R]\n"},
        {"Separation without a Default stays as stored", "/Sep cs", "",
         "page 1/cs = [/Separation /Spot /DeviceCMYK 12 0 R]\n"},
        {"names no resource defines stay names", "/Pattern cs /Lab CS /Nowhere cs", "",
         "page 1/cs = /Pattern\npage 1/CS = /Lab\npage 1/cs = /Nowhere\n"},
        {"a pattern space keeps its base unresolved", "/Pat cs", "/DefaultRGB /CS1",
         "page 1/cs = [/Pattern /DeviceRGB]\n"},
        {"CS needs exactly one name", "/CS0 /CS1 cs 1 cs", "", ""},
        {"a Default that is its own device space", "1 0 0 rg /RGB cs", "/DefaultRGB /DeviceRGB",
         "page 1/DefaultRGB = /DeviceRGB\npage 1/cs = /DeviceRGB\n"},
        {"a Default built on its own device space", "1 0 0 rg", "/DefaultRGB [/Indexed /DeviceRGB 1 (ab)]",
         "page 1/DefaultRGB = [/Indexed /DeviceRGB 1 (ab)]\n"},
        {"mutual Defaults end at the device space met again", "1 0 0 rg 0 0 0 1 k",
         "/DefaultRGB /DeviceCMYK /DefaultCMYK /DeviceRGB",
         "page 1/DefaultRGB = /DeviceRGB\npage 1/DefaultCMYK = /DeviceCMYK\n"},
        {"inline images, names outliving the content", "BI /CS /RGB ID x EI BI /CS /CS1 ID x EI BI /CS /Unknown ID x EI", "",
         "page 1/inline image = /DeviceRGB\npage 1/inline image = " + icc + "\npage 1/inline image = /Unknown\n"},
        {"a shading's space", "/Sh sh", "/DefaultRGB /CS1", "page 1/Shading /Sh = " + icc + "\n"},
        {"ICC-based CMYK overprinted", "/OP gs /CS1 cs 0 0 1 1 re f", "",
         "page 1/cs = " + icc + "\n"
         "overprint: [-] page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting\n"},
        {"/N 4.0 is no CMYK profile", "/OP gs /CS8 cs 0 0 1 1 re f", "", "page 1/cs = [/ICCBased 8 0 R]\n"},
    };
    // Every case loads a fresh document; a failed run stops the case and prints the run's error.
    for (const Case& c : cases) {
        LoadedPdf pdf = colour_page(c.content, c.defaults);
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
        EXPECT_EQ(selections(*summary), c.expected) << c.name;
    }
}

// Text or a path painted with a colour no operator set paints DeviceGray: a
// DefaultGray in force is selected as 0 g or 0 G would select it there, and
// only where none is does the summary note the initial colour.
TEST(ColourSelection, TheInitialColourIsSelectedAsZeroGWouldSelectIt) {
    // initial_without defaults to empty: with no DefaultGray, painting in the initial colour
    // selects nothing.
    struct Case {
        std::string name;
        std::string initial;   // paints with a colour never set
        std::string set_first; // the same content after 0 g or 0 G
        std::string defaults;
        std::string expected;  // the selections of both, under the Default
        std::string initial_without = "";  // the selections of `initial` without it
    };
    const std::string icc = "[/ICCBased 9 0 R]";
    // In the B case the fill colour is set but the stroke is not, so the stroke paints the initial
    // colour. Without a Default, its 0 g still selects DeviceGray, hence a non-empty
    // initial_without. In the q case, Q restores the state saved before 0 g, so the fill again
    // paints the initial colour.
    const std::vector<Case> cases = {
        {"a stroked path", "0 0 1 1 re S", "0 G 0 0 1 1 re S", "/DefaultGray /CS1",
         "page 1/DefaultGray = " + icc + "\n"},
        {"text shown twice, selected once", "(a) Tj (b) Tj", "0 g (a) Tj (b) Tj", "/DefaultGray /CS1",
         "page 1/DefaultGray = " + icc + "\n"},
        {"the stroke of a path that fills after 0 g", "0 g 0 0 1 1 re B", "0 g 0 G 0 0 1 1 re B", "/DefaultGray /Ref",
         "page 1/DefaultGray = " + icc + "\n", "page 1/DefaultGray = /DeviceGray\n"},
        {"a fill after q 0 g Q", "q 0 g Q 0 0 1 1 re f", "q 0 g Q 0 g 0 0 1 1 re f", "/DefaultGray /CS1",
         "page 1/DefaultGray = " + icc + "\n", "page 1/DefaultGray = /DeviceGray\n"},
        {"a Default built on DeviceGray", "0 0 1 1 re f", "0 g 0 0 1 1 re f",
         "/DefaultGray [/Indexed /DeviceGray 1 (ab)]", "page 1/DefaultGray = [/Indexed /DeviceGray 1 (ab)]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms must select the same records under the Default, and neither counts as using
        // the default colour when a DefaultGray is in force.
        for (const std::string& content : {c.initial, c.set_first}) {
            LoadedPdf pdf = colour_page(content, c.defaults);
            auto summary = execute(pdf);
            ASSERT_TRUE(summary) << content << ": " << summary.error().to_string();
            EXPECT_EQ(selections(*summary), c.expected) << content;
            EXPECT_FALSE(summary->uses_default_colour) << content;
        }
        // Without a DefaultGray the initial colour selects nothing and is
        // noted; 0 g selects DeviceGray.
        LoadedPdf initial = colour_page(c.initial, "");
        auto summary = execute(initial);
        ASSERT_TRUE(summary);
        EXPECT_TRUE(summary->uses_default_colour);
        EXPECT_EQ(selections(*summary), c.initial_without);
        LoadedPdf set_first = colour_page(c.set_first, "");
        summary = execute(set_first);
        ASSERT_TRUE(summary);
        EXPECT_FALSE(summary->uses_default_colour);
        // Even text shown twice selects DeviceGray once, under DefaultGray's location.
        EXPECT_EQ(selections(*summary), "page 1/DefaultGray = /DeviceGray\n");
    }
}

TEST(ColourSelection, RepeatedSelectionsAreKeptOnceAndBuiltOnce) {
    // Every operator selects again; the same space at the same place is one
    // record, and an Indexed space rebuilt around a Default is built once.
    std::string content;
    // 3001 selections collapse to four records, because location and space together form the key:
    // "cs" with the Indexed space and "cs" with the profile stay separate. DefaultRGB never
    // applies, since the Indexed base is an ICC space and not a device one.
    for (int i = 0; i < 1000; ++i) content += "/Idx cs 0 g /G cs ";
    content += "/Idx CS";
    const LoadedPdf pdf = colour_page(content, "/DefaultGray /CS1 /DefaultRGB /CS8");
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(selections(*summary),
              "page 1/cs = [/Indexed [/ICCBased 9 0 R] 1 (ab)]\n"
              "page 1/DefaultGray = [/ICCBased 9 0 R]\n"
              "page 1/cs = [/ICCBased 9 0 R]\n"
              "page 1/CS = [/Indexed [/ICCBased 9 0 R] 1 (ab)]\n");
    const auto& spaces = summary->selected_colour_spaces;
    // The first and last records have different locations but share one array, as the comment
    // above requires of a space built once.
    EXPECT_EQ(spaces.front().colour_space.array, spaces.back().colour_space.array);

    // An Indexed space on a device base that a Default replaces.
    std::string rebuilt;
    // /Rgb is defined through the defaults argument, which lands in the ColorSpace dictionary;
    // DefaultRGB replaces its DeviceRGB base, so 2000 selections yield one record per operator,
    // both holding the same rebuilt array.
    for (int i = 0; i < 1000; ++i) rebuilt += "/Rgb cs /Rgb CS ";
    const LoadedPdf rebuilt_pdf = colour_page(rebuilt, "/Rgb [/Indexed /DeviceRGB 1 (ab)] /DefaultRGB /CS1");
    auto replaced = execute(rebuilt_pdf);
    ASSERT_TRUE(replaced);
    ASSERT_EQ(replaced->selected_colour_spaces.size(), 2u);
    EXPECT_EQ(object_text(replaced->selected_colour_spaces[0].colour_space), "[/Indexed [/ICCBased 9 0 R] 1 (ab)]");
    EXPECT_EQ(replaced->selected_colour_spaces[0].colour_space.array, replaced->selected_colour_spaces[1].colour_space.array);
}

TEST(ColourSelection, PageGroups) {
    struct Case {
        std::string group;
        std::string expected;
    };
    // A transparency group marks the page. A group's /CS is resolved like content names, so the
    // abbreviation /RGB and the resource CS0 both reach DefaultRGB and record under "Group". A
    // non-dictionary group records nothing.
    const std::vector<Case> cases = {
        {"/Group << /S /Transparency >>", "transparent page 1\n"},
        {"/Group << /S /Other /CS /RGB >>", "page 1/Group = " + std::string("[/ICCBased 9 0 R]") + "\n"},
        {"/Group << /S /Transparency /CS /CS0 >>", "page 1/Group = [/ICCBased 9 0 R]\ntransparent page 1\n"},
        {"/Group 5", ""},
    };
    for (const Case& c : cases) {
        const LoadedPdf pdf = colour_page("", "/DefaultRGB /CS1", c.group);
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.group;
        EXPECT_EQ(selections(*summary), c.expected) << c.group;
    }
}

TEST(ColourSelection, NamedDeviceSpacesAreNoInheritedResources) {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The resources sit on the Pages node, so the page only inherits them. /Dev reaches a device
    // name through object 10, which holds /G and is read as DeviceGray, just as CS0 names
    // DeviceRGB directly.
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace << /CS0 /DeviceRGB "
                    "/CS1 [/ICCBased 9 0 R] /Dev 10 0 R >> >> >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    w.add_stream(4, "", "/CS0 cs /Dev CS /CS1 cs");
    w.add_stream(9, "/N 3", "profile");
    w.add_object(10, "/G");
    w.finish_table("/Root 1 0 R");
    const LoadedPdf pdf = load(w);
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->inherited_page_resources.size(), 1u);
    // Only /CS1 is reported, since the two names that resolve to device spaces do not count as
    // inherited resources.
    EXPECT_EQ(summary->inherited_page_resources[0].message,
              "page 1 refers to resources inherited from its page: /CS1");
    EXPECT_EQ(selections(*summary),
              "page 1/cs = /DeviceRGB\npage 1/CS = /DeviceGray\npage 1/cs = [/ICCBased 9 0 R]\n");
}

// Names are their bytes: a device space named /X#80 leaves /X#81 an
// inherited resource, and the message shows names as text, each text once.
TEST(ColourSelection, InheritedNamesAreTheirBytesAndShownAsText) {
    const struct {
        const char* content;
        const char* message;  // empty: no finding
    } cases[] = {
        {"/X#81 cs /X#80 cs", "page 1 refers to resources inherited from its page: /X\xEF\xBF\xBD"},
        {"/X#80 cs", ""},
        {"/X#81 cs /X#82 cs /CS1 cs", "page 1 refers to resources inherited from its page: /CS1, /X\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        test_support::PdfWriter w;
        w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        // Only /X#80 names a device space; the others are profiles that, when used, are reported
        // as inherited.
        w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace << /X#80 /DeviceRGB "
                        "/X#81 [/ICCBased 9 0 R] /X#82 [/ICCBased 9 0 R] /CS1 [/ICCBased 9 0 R] >> >> >>");
        w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
        w.add_stream(4, "", c.content);
        w.add_stream(9, "/N 3", "profile");
        w.finish_table("/Root 1 0 R");
        const LoadedPdf pdf = load(w);
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.content;
        std::string messages;
        // All findings are joined, so the expected text also shows that each case yields at most
        // one message.
        for (const RuleFailure& failure : summary->inherited_page_resources) messages += failure.message;
        EXPECT_EQ(messages, c.message) << c.content;
    }
}

TEST(ColourSelection, CyclesAndDepth) {
    // Names that name each other, and a reference cycle behind a space.
    for (const std::string& defaults : {std::string("/A /B /B /A"), std::string("/A 30 0 R")}) {
        LoadedPdf pdf = load(page_document("/A cs", "/Resources << /ColorSpace << " + defaults + " >> >>",
                                           [](test_support::PdfWriter& w) {
                                               w.add_object(30, "31 0 R");
                                               w.add_object(31, "30 0 R");
                                           }));
        EXPECT_EQ(execute(pdf).error(), PdfError::reference_depth_exceeded(256)) << defaults;
    }
    // A space named after itself is that name, as if no resource defined it,
    // directly or through a reference, in the content's resources or the page's.
    struct SelfNamed {
        std::string content;
        std::string spaces;
        std::string expected;
    };
    const std::vector<SelfNamed> self_named = {
        {"/Pattern cs /CS0 cs /Foo CS", "/Pattern /Pattern /CS0 /DeviceRGB /Foo /Foo",
         "page 1/cs = /Pattern\npage 1/cs = /DeviceRGB\npage 1/CS = /Foo\n"},
        {"/Lab cs", "/Lab 30 0 R", "page 1/cs = /Lab\n"},
        {"/Fm Do", "/Pattern /Pattern",
         "page 1/XObject /Fm/cs = /Pattern\n"},
    };
    for (const SelfNamed& c : self_named) {
        LoadedPdf pdf = load(page_document(c.content,
                                           "/Resources << /ColorSpace << " + c.spaces + " >> /XObject << /Fm 31 0 R >> >>",
                                           [](test_support::PdfWriter& w) {
                                               w.add_object(30, "/Lab");
                                               w.add_stream(31, "/Subtype /Form", "/Pattern cs");
                                           }));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.content << ": " << summary.error().to_string();
        EXPECT_EQ(selections(*summary), c.expected) << c.content;
    }
    // A profile behind a reference cycle ends the run where its space is
    // first selected, by any selection, whether or not anything is painted.
    for (const std::string& content : {std::string("/X cs"), std::string("BI /CS /X ID x EI"), std::string("0 g /X CS")}) {
        LoadedPdf pdf = load(page_document(content, "/Resources << /ColorSpace << /X [/ICCBased 30 0 R] >> >>",
                                           [](test_support::PdfWriter& w) {
                                               w.add_object(30, "31 0 R");
                                               w.add_object(31, "30 0 R");
                                           }));
        EXPECT_EQ(execute(pdf).error(), PdfError::reference_depth_exceeded(256)) << content;
    }
    // The same behind the Defaults: a device colour operator ends the run
    // where it selects one, and so do painting and text in the initial colour.
    for (const std::string& content : {std::string("1 0 0 rg"), std::string("0.5 G"), std::string("0 0 0 1 k"),
                                       std::string("0 0 1 1 re f"), std::string("q 0 0 1 1 re S Q"),
                                       std::string("BT (a) Tj ET")}) {
        LoadedPdf pdf = load(page_document(content,
                                           "/Resources << /ColorSpace << /DefaultRGB [/ICCBased 30 0 R]"
                                           " /DefaultGray [/ICCBased 30 0 R] /DefaultCMYK [/ICCBased 30 0 R] >> >>",
                                           [](test_support::PdfWriter& w) {
                                               w.add_object(30, "31 0 R");
                                               w.add_object(31, "30 0 R");
                                           }));
        EXPECT_EQ(execute(pdf).error(), PdfError::reference_depth_exceeded(256)) << content;
    }
    // Indexed spaces nested one inside the next: the depth limit decides.
    std::string chain = "/S0 [/Indexed /DeviceRGB 1 (ab)]";
    for (int i = 1; i <= 5; ++i)
        chain += " /S" + std::to_string(i) + " [/Indexed /S" + std::to_string(i - 1) + " 1 (ab)]";
    LoadedPdf nested = load(page_document("/S5 cs", "/Resources << /ColorSpace << " + chain + " >> >>"));
    SafetyLimits limits;
    // Each name and each array element is one level: the innermost device
    // name sits at level 12.
    limits.max_reference_depth = 11;
    // The error reports the limit that was exceeded, not a fixed number.
    EXPECT_EQ(execute(nested, limits).error(), PdfError::reference_depth_exceeded(11));
    limits.max_reference_depth = 12;
    auto summary = execute(nested, limits);
    ASSERT_TRUE(summary);
    EXPECT_EQ(selections(*summary),
              "page 1/cs = [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed [/Indexed /DeviceRGB 1 (ab)] 1 (ab)] 1 "
              "(ab)] 1 (ab)] 1 (ab)] 1 (ab)]\n");
    // Far beyond the native cap, whatever depth the caller allows.
    std::string deep = "/S0 /DeviceRGB";
    for (int i = 1; i <= 3000; ++i) deep += " /S" + std::to_string(i) + " /S" + std::to_string(i - 1);
    LoadedPdf far = load(page_document("/S3000 cs", "/Resources << /ColorSpace << " + deep + " >> >>"));
    limits.max_reference_depth = 1000000;
    // Each of 3000 names refers to the previous one. The run stops at the native cap long before
    // the allowed million levels, yet the error still reports the caller's limit.
    EXPECT_EQ(execute(far, limits).error(), PdfError::reference_depth_exceeded(1000000));
}

TEST(Transparency, GraphicsStatesThatIntroduceIt) {
    struct Case {
        std::string extgstate;
        bool transparent;
    };
    // A CA or ca below 1 introduces transparency, while 1, an out-of-range 2 or a string does not.
    // An SMask introduces it unless it is /None or a reference to object 40, which the document
    // lacks; object 30 exists, even though it holds null. Blend-mode names compare exactly, so
    // /normal counts as a mode other than Normal, while a blend mode given as an array does not
    // count.
    const std::vector<Case> cases = {
        {"/CA 0.999", true}, {"/CA 1", false},  {"/CA 2", false},          {"/CA (0.5)", false},
        {"/ca 0", true},     {"/ca 1.0", false}, {"/SMask /None", false},   {"/SMask 30 0 R", true},
        {"/SMask << /S /Luminosity >>", true},   {"/SMask 40 0 R", false},  {"/BM /Normal", false},
        {"/BM /Compatible", false},              {"/BM /Multiply", true},   {"/BM /normal", true},
        {"/BM [/Multiply]", false},              {"", false},
    };
    for (const Case& c : cases) {
        LoadedPdf pdf = load(page_document("/T gs", "/Resources << /ExtGState << /T << " + c.extgstate + " >> >> >>",
                                           [](test_support::PdfWriter& w) { w.add_object(30, "null"); }));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.extgstate;
        EXPECT_EQ(summary->transparent_pages.contains(1), c.transparent) << c.extgstate;
    }
}

}  // namespace
}  // namespace tessora::content
