// Content drawn again is replayed from the record of its first run: every
// document here must give the same summary with replay on and off, and the
// documents drawing content again must replay some of it.
#include "content/content.h"
#include "content/recorder.h"
#include "content_pdf.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tessora::content {
namespace {

using test_content::LoadedPdf;
using test_content::load;

// One page: its content streams (one object each, a /Contents array when
// more than one) and its page dictionary entries besides /Contents.
struct PageSpec {
    std::vector<std::string> contents;
    std::string entries;
};

// Catalog 1, pages 2, page i at 10 + 4i with its content streams from
// 11 + 4i; `shared` adds the objects the pages share (from 100 on).
test_support::PdfWriter pages_document(const std::vector<PageSpec>& pages, const std::string& pages_entries,
                               const std::function<void(test_support::PdfWriter&)>& shared) {
    test_support::PdfWriter w;
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 4 * i) + " 0 R ";
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                        pages_entries + " >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        const uint32_t page = uint32_t(10 + 4 * i);
        std::string contents = "[";
        for (size_t s = 0; s < pages[i].contents.size(); ++s) {
            const uint32_t stream = page + 1 + uint32_t(s);
            if (pages[i].contents[s].rfind("@", 0) == 0) {
                contents += pages[i].contents[s].substr(1) + " ";  // a stream of `shared`, by reference
                continue;
            }
            w.add_stream(stream, "", pages[i].contents[s]);
            contents += std::to_string(stream) + " 0 R ";
        }
        w.add_object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents " + contents + "] " +
                               pages[i].entries + " >>");
    }
    if (shared) shared(w);
    w.finish_table("/Root 1 0 R");
    return w;
}

struct ReplayCase {
    const char* name;
    std::vector<PageSpec> pages;
    std::string pages_entries;
    std::function<void(test_support::PdfWriter&)> shared;
    bool replays = true;  // some content is drawn again in a context seen before
    SafetyLimits limits = {};
    // (page index, MCID) pairs whose structure element carries a language.
    std::vector<std::pair<size_t, int64_t>> languages = {};
    // How many replays there are, where that is what the case shows.
    std::optional<size_t> replay_count = std::nullopt;
};

const std::string kFormResources = "/Resources << /XObject << /Fm 100 0 R >> >>";
const std::string kLetterhead =
    "q 0.5 g 0 0 m 9 9 l S 1 0 0 rg 0 0 1 1 re f BT /F1 12 Tf (Letterhead) Tj 3 Tr (hidden) Tj ET "
    "/CS0 cs 1 sc /Sh sh Foo /Perceptual ri /Odd ri /GS gs Q";

void letterhead(test_support::PdfWriter& w) {
    w.add_stream(100, "/Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F1 101 0 R >> "
                      "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 1] >> >> "
                      "/ExtGState << /GS << /CA 0.5 >> >> >>",
                 kLetterhead);
    w.add_object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
}

std::vector<PageSpec> repeat(PageSpec page, size_t count) { return std::vector<PageSpec>(count, page); }

std::string repeated(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += text;
    return out;
}

// Content drawn again under another font in force: a run that never read
// the font it started with records the same under any font, and replays;
// one that read it does not. The third font shows no text of its own, so a
// replay it should not have leaves its font use without the form's text.
const std::string kThreeFontsResources =
    "/Resources << /Font << /F1 101 0 R /F2 102 0 R /F3 103 0 R /T3 110 0 R /T4 111 0 R >> "
    "/XObject << /Fm 100 0 R /In 105 0 R /Out 106 0 R >> >>";
const std::string kUnderThreeFonts =
    "BT /F1 1 Tf (a) Tj ET /Fm Do BT /F2 1 Tf (b) Tj ET /Fm Do BT /F3 1 Tf ET /Fm Do";

// The fonts of kThreeFontsResources, the form /Fm with `form`, /In with
// `inner` and /Out with `outer`; the form's own font is /F9.
std::function<void(test_support::PdfWriter&)> three_fonts(std::string form, std::string inner = "0 0 m S",
                                                          std::string outer = "/In Do") {
    return [=](test_support::PdfWriter& w) {
        const std::string own = "/Subtype /Form /Resources << /Font << /F9 104 0 R >> /XObject << /In 105 0 R >> >>";
        w.add_stream(100, own, form);
        w.add_stream(105, own, inner);
        w.add_stream(106, own, outer);
        for (uint32_t font : {101, 102, 103, 104})
            w.add_object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Font" + std::to_string(font) + " >>");
        // Two Type 3 fonts sharing their glyph procedures; /a shows /b in the
        // font it runs under.
        for (uint32_t font : {110, 111})
            w.add_object(font, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                               "/CharProcs << /a 112 0 R /b 113 0 R >> /Encoding << /Differences [97 /a /b] >> >>");
        w.add_stream(112, "", "0 0 d0 BT (b) Tj ET");
        w.add_stream(113, "", "0 0 d0 0 0 1 1 re f");
    };
}

std::vector<ReplayCase> font_cases() {
    std::vector<ReplayCase> all;
    auto add = [&all](const char* name, std::string page, std::function<void(test_support::PdfWriter&)> shared,
                      size_t replay_count) {
        ReplayCase c{name, {{{std::move(page)}, kThreeFontsResources}}, "", std::move(shared)};
        c.replay_count = replay_count;
        all.push_back(std::move(c));
    };
    add("a form that selects its own font inside q and Q before it shows text", kUnderThreeFonts,
        three_fonts("q BT /F9 1 Tf (x) Tj ET Q 0 0 m S"), 1);
    add("a form that shows text before it selects its own font", kUnderThreeFonts,
        three_fonts("BT (x) Tj /F9 1 Tf (y) Tj ET"), 0);
    add("a form whose Q restores the font it started with before it shows text", kUnderThreeFonts,
        three_fonts("q BT /F9 1 Tf (x) Tj ET Q BT (y) Tj ET"), 0);
    add("a form that loses its font to a selection naming no font before it shows text", kUnderThreeFonts,
        three_fonts("BT /F8 1 Tf (x) Tj ET"), 1);
    add("a form drawing a form that shows text in the font it started with", kUnderThreeFonts,
        three_fonts("/In Do", "BT (x) Tj ET"), 0);
    add("a form drawing, after a font of its own, a form that shows text in it", kUnderThreeFonts,
        three_fonts("BT /F9 1 Tf ET /In Do", "BT (x) Tj ET"), 1);
    add("a form drawing a form that paints a path", kUnderThreeFonts, three_fonts("/In Do"), 1);
    // /Fm's record holds a record of /In made under /F2 at the depth /Out
    // draws it; /Out's first record replays it, and reads the font as it did.
    add("a form whose first record replays a record that read the font",
        "BT /F2 1 Tf ET /Fm Do /Fm Do BT /F1 1 Tf ET /Out Do BT /F2 1 Tf ET /Out Do BT /F3 1 Tf ET /Out Do",
        three_fonts("/In Do", "BT (x) Tj ET"), 1);
    add("text shown with no font in force, then with one", "/Fm Do /Fm Do BT /F1 1 Tf ET /Fm Do",
        three_fonts("BT (x) Tj ET"), 0);
    // /b replays under /T4; /a, which shows text in the font it runs under,
    // does not.
    add("a glyph procedure that two Type 3 fonts share showing text in the font it runs under",
        "BT /T3 1 Tf (a) Tj (a) Tj /T4 1 Tf (a) Tj ET", three_fonts("0 0 m S"), 1);
    // Page content keeps the font in force for the stream after it.
    ReplayCase kept{"shared page content that selects no font, between streams that select one and show text",
                    {},
                    "/Resources << /Font << /F1 101 0 R /F2 102 0 R /F3 103 0 R >> >>",
                    [](test_support::PdfWriter& w) {
                        w.add_stream(100, "", "0 0 m S");
                        for (uint32_t font : {101, 102, 103})
                            w.add_object(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Font" +
                                                   std::to_string(font) + " >>");
                    }};
    for (const char* font : {"/F1", "/F2", "/F3"})
        kept.pages.push_back({{std::string("BT ") + font + " 1 Tf ET", "@100 0 R", "BT (t) Tj ET"}, ""});
    kept.replays = false;
    all.push_back(std::move(kept));
    return all;
}

std::vector<ReplayCase> cases() {
    std::vector<ReplayCase> all;
    for (size_t pages : {1, 2, 3})
        all.push_back({"a form drawn on every page, each page with resources of its own",
                       repeat({{"/Fm Do /Fm Do"}, kFormResources}, pages), "", letterhead});
    all.push_back({"a form looking up a colour space and a Default space in differing page resources",
                   {{{"/Fm Do"}, "/Resources << /XObject << /Fm 100 0 R >> /ColorSpace << /CS0 /DeviceRGB >> >>"},
                    {{"/Fm Do"}, "/Resources << /XObject << /Fm 100 0 R >> /ColorSpace << /CS0 /DeviceGray "
                                 "/DefaultRGB /DeviceGray >> >>"},
                    {{"/Fm Do"}, "/Resources << /XObject << /Fm 100 0 R >> /ColorSpace << /CS0 /DeviceRGB >> >>"},
                    {{"/Fm Do /Fm Do"}, kFormResources}},
                   "",
                   letterhead});
    all.push_back({"a form drawn in differing graphics states and marked content",
                   {{{"/Fm Do 2 Tr /Fm Do q 1 0 0 1 0 0 cm /Fm Do Q /Artifact BMC /Fm Do EMC /P <</MCID 0>> BDC "
                      "/Fm Do EMC /GS0 gs /Fm Do"},
                     "/Resources << /XObject << /Fm 100 0 R >> /ExtGState << /GS0 << /OP true /OPM 1 >> >> >>"}},
                   "",
                   letterhead});
    // Page content shared by pages replays where each stream of a page's
    // /Contents array is read on its own: with stream 102, whose string
    // never closes, the streams joined do not read as one.
    all.push_back({"content shared by pages that inherit one resource dictionary, streams read one by one",
                   repeat({{"@100 0 R", "@100 0 R", "BT (after) Tj ET", "@102 0 R"}, ""}, 3),
                   "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "", "/F1 9 Tf 2 Tr 0 0 1 rg q q");
                       w.add_stream(102, "", "(");
                   }});
    all.push_back({"shared content that leaves a direct font selected for the next stream, streams read one by one",
                   repeat({{"@100 0 R", "BT (a) Tj ET", "@102 0 R"}, ""}, 3),
                   "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "", "BT ET /F1 9 Tf");
                       w.add_stream(102, "", "(");
                   }});
    all.push_back({"shared content that selects the second of two direct fonts for the next stream, streams read "
                   "one by one",
                   repeat({{"@100 0 R", "BT (a) Tj ET", "@102 0 R"}, ""}, 3),
                   "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
                   "/F10 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "", "BT /F1 9 Tf (x) Tj ET /F10 9 Tf");
                       w.add_stream(102, "", "(");
                   }});
    all.push_back({"a form with direct fonts and graphics states of its own, one font named with a marker's bytes",
                   repeat({{"/Fm Do /Fm Do /Fm Do"}, kFormResources}, 2),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /Font << "
                                         "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                                         "/F10 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> "
                                         "/#FF1#FF << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >> "
                                         "/ExtGState << /G1 << /CA 0.5 >> /G10 << /TR /Identity >> >> >>",
                                    "BT /F1 1 Tf (a) Tj /F10 1 Tf (b) Tj /#FF1#FF 1 Tf (c) Tj ET /G1 gs /G10 gs");
                   }});
    all.push_back({"marked content with MCIDs in a form, on pages whose structure differs",
                   repeat({{"/P <</MCID 0>> BDC /Fm Do EMC /Fm Do /Fm Do"}, kFormResources}, 3),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /Font << /F1 101 0 R >> >>",
                                    "/Span <</MCID 1 /ActualText (x) /Lang (en)>> BDC BT /F1 1 Tf (a) Tj ET EMC "
                                    "/Span <</MCID 2 /Alt (y)>> BDC EMC /Artifact BMC /P <</MCID 3>> BDC EMC EMC "
                                    "BT /F1 1 Tf (b) Tj ET 0 0 m S");
                       w.add_object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
                   },
                   true,
                   {},
                   {{0, 2}, {1, 0}, {2, 1}}});
    // Content recorded while the structure was asked replays on another page
    // where it answers alike for each MCID: here it gives MCID 0 no language
    // anywhere, a language on every page, and one on the first page only.
    const auto tagged_form = [](test_support::PdfWriter& w) {
        w.add_stream(100, "/Subtype /Form /Resources << /Font << /F1 101 0 R >> >>",
                     "/P <</MCID 0>> BDC BT /F1 1 Tf (a) Tj ET EMC /Span <</MCID 1 /Alt (y)>> BDC EMC");
        w.add_object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    };
    for (const auto& [name, languages, replay_count] :
         std::vector<std::tuple<const char*, std::vector<std::pair<size_t, int64_t>>, size_t>>{
             {"a form with MCIDs on pages whose structure gives none a language", {}, 1},
             {"a form with MCIDs on pages whose structure gives each a language", {{0, 0}, {1, 0}, {2, 0}}, 1},
             {"a form with MCIDs on pages whose structure gives one a language on the first page only",
              {{0, 0}},
              1}}) {
        ReplayCase c{name, repeat({{"/Fm Do"}, kFormResources}, 3), "", tagged_form, true, {}, languages};
        c.replay_count = replay_count;
        all.push_back(std::move(c));
    }
    all.push_back({"tagged content that every page's /Contents shares, on pages whose structure differs",
                   repeat({{"@100 0 R"}, ""}, 4),
                   "/Resources << /Font << /F1 101 0 R >> >>",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "", "/P <</MCID 0>> BDC BT /F1 1 Tf (a) Tj ET EMC /Artifact BMC 0 0 m S EMC");
                       w.add_object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
                   },
                   true,
                   {},
                   {{2, 0}},
                   1});
    all.push_back({"forms drawing each other, one of them running when drawn again at the same depth",
                   repeat({{"/W Do /B Do /W Do"}, "/Resources << /XObject << /W 102 0 R /B 101 0 R >> >>"}, 2),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(102, "/Subtype /Form /Resources << /XObject << /A 100 0 R >> >>", "/A Do");
                       w.add_stream(100, "/Subtype /Form /Resources << /XObject << /B 101 0 R >> >>", "/B Do /B Do");
                       w.add_stream(101, "/Subtype /Form /Resources << /XObject << /A 100 0 R >> >> /Group << /S /Transparency >>",
                                    "/A Do 0 0 m S");
                   }});
    all.push_back({"deep graphics-state nesting, inline images and a transparency group in a form",
                   repeat({{"q q /Fm Do Q Q /Fm Do"}, kFormResources}, 2),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Group << /S /Transparency /CS /DeviceRGB >>",
                                    repeated("q ", 30) + "BI /W 1 /H 1 /CS /RGB /BPC 8 /F /LZW /I true /Intent /Odd ID xyz EI " +
                                        repeated("Q ", 30) + "99999999999 0 m 1.0e-40 0 l (" +
                                        std::string(40000, 'x') + ") Tj");
                   }});
    // Kept without their bytes once read: drawn again in new contexts, they
    // add their inline images, and their facts where balanced, each time.
    all.push_back({"forms that never run, one unbalanced, one with a hexadecimal string the reader refuses",
                   repeat({{"/U Do /P BMC /U Do EMC /N Do q 1 g /N Do Q"},
                           "/Resources << /XObject << /U 100 0 R /N 101 0 R >> >>"},
                          3),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form",
                                    "BI /W 1 /H 1 /CS /RGB /BPC 8 /F /LZW ID xyz EI 1.0e-40 w (open");
                       w.add_stream(101, "/Subtype /Form",
                                    "BI /W 1 /H 1 /CS /CMYK /BPC 8 /I true ID xyz EI 99999999999 0 m (" +
                                        std::string(40000, 'x') + ") Tj <41G2> Tj");
                   },
                   false});
    all.push_back({"a tiling pattern and Type 3 glyphs shown on several pages",
                   repeat({{"/Pattern cs /P0 scn 0 0 1 1 re f BT /T3 1 Tf (abab) Tj ET"},
                           "/Resources << /Pattern << /P0 100 0 R >> /Font << /T3 102 0 R >> >>"},
                          3),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                                         "/Resources << /XObject << /Im 101 0 R >> >>",
                                    "/DeviceCMYK cs 0 0 0 1 sc 0 0 1 1 re f /Im Do");
                       w.add_stream(101, "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                         "/SMask 103 0 R",
                                    "x");
                       w.add_object(102, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 104 0 R /b 105 0 R >> "
                                         "/Encoding << /Differences [97 /a /b] >> >>");
                       w.add_stream(103, "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
                       w.add_stream(104, "", "0 0 0 0 1 1 d1 0 0 1 1 re f");
                       w.add_stream(105, "", "0 0 d0 1 0 0 rg 0 0 1 1 re f");
                   }});
    for (ReplayCase c : font_cases()) all.push_back(std::move(c));
    all.push_back({"a form showing Type 0 text invisibly, drawn again, before its page renders that text",
                   repeat({{"/Fm Do /Fm Do /Fm Do BT /T0 1 Tf (ab) Tj (ab) Tj ET"},
                           "/Resources << /XObject << /Fm 100 0 R >> /Font << /T0 101 0 R >> >>"},
                          2),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /Font << /T0 101 0 R >> >>",
                                    "BT /T0 1 Tf 3 Tr (ab) Tj (cd) Tj 0 Tr (cd) Tj ET");
                       w.add_object(101, "<< /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >>");
                   }});
    // The summary reads a Type 0 font's Identity text as shown, a record
    // keeps it whole: merged, the record's text is read in the order shown,
    // pairs across operations of odd lengths, and decides there which text a
    // structure element's /ActualText covers (MCID 5 on every page).
    all.push_back({"a form showing Identity text of odd lengths in marked content that structure covers",
                   repeat({{"/P <</MCID 4>> BDC /Fm Do EMC /Fm Do BT /T0 1 Tf (c) Tj ET /Fm Do"},
                           "/Resources << /XObject << /Fm 100 0 R >> /Font << /T0 101 0 R >> >>"},
                          3),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /Font << /T0 101 0 R >> >>",
                                    "BT /T0 1 Tf (a) Tj [(bc) 2 (d)] TJ /P <</MCID 5>> BDC (ef) Tj <0000> Tj EMC "
                                    "3 Tr <00> Tj 0 Tr (g) Tj ET");
                       w.add_object(101, "<< /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >>");
                       for (uint32_t page : {10, 14, 18})
                           w.add_object(page + 92, "<< /Type /StructElem /S /Span /ActualText (x) /Pg " +
                                                       std::to_string(page) + " 0 R /K 5 >>");
                   }});
    // Drawn again and again, a form's Identity text is read into the
    // summary's sets once for each end of the rendered sequence it starts
    // from and, where structure decides which of its text /ActualText
    // covers, for each page: here its rendered text is of an odd length, the
    // text between draws moves the sequence's end, and MCID 5, which the
    // form is drawn in, is covered on the first page only.
    all.push_back({"a form showing Identity text of an odd length drawn many times, covered on one page",
                   repeat({{"/P <</MCID 5>> BDC /Fm Do /Fm Do /Fm Do EMC BT /T0 1 Tf (x) Tj ET "
                            "/P <</MCID 5>> BDC /Fm Do /Fm Do BT /T0 1 Tf (yz) Tj ET /Fm Do /Fm Do EMC"},
                           "/Resources << /XObject << /Fm 100 0 R >> /Font << /T0 101 0 R >> >>"},
                          3),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /Font << /T0 101 0 R >> >>",
                                    "BT /T0 1 Tf (a) Tj (bc) Tj ET");
                       w.add_object(101, "<< /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >>");
                       w.add_object(102, "<< /Type /StructElem /S /Span /ActualText (x) /Pg 10 0 R /K 5 >>");
                   }});
    // A form drawing another many times: the outer record's text renders
    // the inner one's texts again and again, each read once for each end of
    // the sequence it starts from.
    all.push_back({"a form drawing a form of Identity text many times between texts of odd lengths",
                   repeat({{"/Out Do /Out Do BT /T0 1 Tf (x) Tj ET /Out Do"},
                           "/Resources << /XObject << /Out 102 0 R >> /Font << /T0 101 0 R >> >>"},
                          2),
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /Font << /T0 101 0 R >> >>",
                                    "BT /T0 1 Tf (ab) Tj (c) Tj ET");
                       w.add_object(101, "<< /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >>");
                       w.add_stream(102, "/Subtype /Form /Resources << /XObject << /In 100 0 R >> "
                                         "/Font << /T0 101 0 R >> >>",
                                    "/In Do /In Do /In Do BT /T0 1 Tf (d) Tj ET /In Do BT /T0 1 Tf (e) Tj ET /In Do");
                   }});
    all.push_back({"a form drawn deeper on a later page than the depth limit allows",
                   {{{"/Fm Do"}, "/Resources << /XObject << /Fm 100 0 R /W 101 0 R >> >>"},
                    {{"/W Do"}, "/Resources << /XObject << /Fm 100 0 R /W 101 0 R >> >>"}},
                   "",
                   [](test_support::PdfWriter& w) {
                       w.add_stream(100, "/Subtype /Form /Resources << /XObject << /G 102 0 R >> >>", "/G Do");
                       w.add_stream(101, "/Subtype /Form /Resources << /XObject << /Fm 100 0 R >> >>", "/Fm Do");
                       w.add_stream(102, "/Subtype /Form", "0 0 m S");
                   },
                   false,
                   [] {
                       SafetyLimits limits;
                       limits.max_reference_depth = 2;
                       return limits;
                   }()});
    return all;
}

TEST(ContentReplay, RecordsWhatRunningRecords) {
    for (const ReplayCase& c : cases()) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.pages.size()) + " page(s)");
        const LoadedPdf pdf = load(pages_document(c.pages, c.pages_entries, c.shared));
        MarkedContentReferences languages;
        for (const auto& [page, mcid] : c.languages) languages.insert({*pdf.pages.at(page).object_id(), mcid});
        size_t replays = 0;
        auto replayed = test_support::inspect_in_fresh_context(
            pdf.document,
            [&](const InspectionContext& context) {
                return execute_content(context, languages, {ContentReplay::On, &replays});
            },
            c.limits, pdf.pages);
        auto ran = test_content::execute(pdf, c.limits, languages, ContentReplay::Off);
        ASSERT_EQ(replayed.has_value(), ran.has_value());
        if (!ran) {
            EXPECT_EQ(replayed.error(), ran.error());
            continue;
        }
        EXPECT_TRUE(*replayed == *ran);
        EXPECT_EQ(replayed->font_uses, ran->font_uses);
        EXPECT_EQ(replayed->selected_colour_spaces, ran->selected_colour_spaces);
        EXPECT_EQ(replayed->untagged_content, ran->untagged_content);
        if (c.replays && c.pages.size() > 1) {
            EXPECT_GT(replays, 0u);
        }
        if (c.replay_count) {
            EXPECT_EQ(replays, *c.replay_count);
        }
    }
}

TEST(ContentRecorder, TheInterpreterRunsWithARecorderThatRecordsNothing) {
    for (const ReplayCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const LoadedPdf pdf = load(pages_document(c.pages, c.pages_entries, c.shared));
        const std::unique_ptr<ContentRecorder> nothing = null_recorder();
        size_t replays = 0;
        auto ran = test_support::inspect_in_fresh_context(
            pdf.document,
            [&](const InspectionContext& context) {
                return run_content(context, *nothing, OwnedObjects{}, {ContentReplay::On, &replays});
            },
            c.limits, pdf.pages);
        auto recorded = test_content::execute(pdf, c.limits);
        ASSERT_EQ(ran.has_value(), recorded.has_value());
        if (!ran) {
            EXPECT_EQ(ran.error(), recorded.error());
        }
        if (c.replays && c.pages.size() > 1) {
            EXPECT_GT(replays, 0u);
        }
        // This recorder's structure gives no MCID a language: content the
        // case's languages keep from replaying may replay here.
        if (c.replay_count && c.languages.empty()) {
            EXPECT_EQ(replays, *c.replay_count);
        }
    }
}

TEST(ContentReplay, PageContentRunAgainIsChargedByItsSize) {
    // Four pages share one tagged content stream of 5,120 bytes. The second
    // page runs it again to record it, at ten steps; the fourth replays that
    // record, its structure answering as the second page's does; the third,
    // where the structure gives MCID 0 a language, runs it again at ten
    // steps more. Replay off, pages run their content without a charge.
    std::string body;
    while (body.size() < 5120) body += "/P <</MCID 0>> BDC 0 0 m 1 1 l S EMC\n";
    body.resize(5120, ' ');
    const LoadedPdf pdf = load(pages_document(repeat({{"@100 0 R"}, ""}, 4), "",
                                              [&](test_support::PdfWriter& w) { w.add_stream(100, "", body); }));
    for (const auto& [languages_on_third_page, replay, steps] :
         std::vector<std::tuple<bool, ContentReplay, size_t>>{{false, ContentReplay::On, 10},
                                                             {true, ContentReplay::On, 20},
                                                             {true, ContentReplay::Off, 0}}) {
        MarkedContentReferences languages;
        if (languages_on_third_page) languages.insert({*pdf.pages.at(2).object_id(), 0});
        test_support::TestInspection inspection({}, pdf.pages);
        size_t replays = 0;
        auto summary = execute_content(inspection.context(pdf.document), languages, {replay, &replays});
        ASSERT_TRUE(summary) << summary.error().to_string();
        EXPECT_EQ(inspection.budget.used(), steps);
        EXPECT_EQ(replays, replay == ContentReplay::On ? (languages_on_third_page ? 1u : 2u) : 0u);
    }
}

TEST(ContentPrefetch, DecodingAheadChangesNothing) {
    // Seventy pages (three batches): small streams, one shared by every
    // tenth page, one over the size decoded ahead, one whose filter fails
    // (its stored bytes run), under totals the pages reach at various points.
    std::vector<PageSpec> pages;
    for (size_t i = 0; i < 70; ++i) {
        PageSpec page{{"0 0 m " + std::to_string(i) + " 0 l S Foo" + std::to_string(i % 3)}, ""};
        if (i % 10 == 0) page.contents.push_back("@100 0 R");
        if (i == 33) page.contents.push_back("@101 0 R");
        if (i == 47) page.contents.push_back("@102 0 R");
        pages.push_back(page);
    }
    const LoadedPdf pdf = load(pages_document(pages, "", [](test_support::PdfWriter& w) {
        w.add_stream(100, "", "q 1 0 0 rg 0 0 1 1 re f Q");
        w.add_stream(101, "", repeated("0 0 m 1 1 l S\n", 120000));
        w.add_stream(102, "/Filter /FlateDecode", "not flate data");
    }));
    // The large stream alone is 1,680,000 bytes; the small ones add about 1,500.
    for (const size_t total : {size_t(100), size_t(1000), size_t(1680500), size_t(1690000), SIZE_MAX}) {
        SCOPED_TRACE(total);
        SafetyLimits limits;
        limits.max_total_decoded_content_size = total;
        auto run = [&](bool prefetch) {
            return test_support::inspect_in_fresh_context(
                pdf.document,
                [&](const InspectionContext& context) {
                    return execute_content(context, {}, {ContentReplay::On, nullptr, prefetch});
                },
                limits, pdf.pages);
        };
        auto ahead = run(true);
        auto in_turn = run(false);
        ASSERT_EQ(ahead.has_value(), in_turn.has_value());
        if (ahead) EXPECT_TRUE(*ahead == *in_turn);
        else EXPECT_EQ(ahead.error(), in_turn.error());
    }
}

}  // namespace
}  // namespace tessora::content
