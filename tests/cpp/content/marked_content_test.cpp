// Marked content in executed content: what is tagged, what is an artifact,
// which text and Span sequences have a language, and the language tags of
// property lists.
#include "content_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::content {
namespace {

using namespace test_content;

// Joins ten finding lists under fixed labels, so one string comparison checks all of them; an
// expected "" requires every list to be empty.
std::string tagging_digest(const ContentExecutionSummary& s) {
    std::string out;
    append_findings(out, "untagged", s.untagged_content);
    append_findings(out, "artifact in tagged", s.artifact_inside_tagged);
    append_findings(out, "tagged in artifact", s.tagged_inside_artifact);
    append_findings(out, "text", s.text_without_lang);
    append_findings(out, "span actual", s.span_actual_text_without_lang);
    append_findings(out, "span alt", s.span_alt_without_lang);
    append_findings(out, "span e", s.span_e_without_lang);
    append_findings(out, "lang a1", s.marked_content_lang_pdfa1);
    append_findings(out, "lang a2", s.marked_content_lang_pdfa2);
    append_findings(out, "lang ua", s.marked_content_lang_pdfua1);
    return out;
}

// /En carries a direct /Lang, /Ref names object 12, whose /Lang is a reference, and /AltRef holds
// /Alt by reference and /E directly; /Sh lets the sh operator paint.
constexpr std::string_view kResources =
    "/Resources << /Font << /F1 10 0 R >> /Properties << /En << /Lang (en) >> /Ref 12 0 R /AltRef << /Alt 7 0 R /E (e) >> >>"
    " /Shading << /Sh << /ShadingType 2 >> >> >>";

// Object 13's string (xx-) is the /Lang that the /Ref case expects to fail all three language
// checks, while object 7 supplies a string /Alt.
LoadedPdf snippet_page(const std::string& content) {
    return load(page_document(content, kResources, [](test_support::PdfWriter& w) {
        w.add_object(7, "(alternate text)");
        w.add_object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        w.add_object(12, "<< /MCID 4 /Lang 13 0 R >>");
        w.add_object(13, "(xx-)");
    }));
}

TEST(MarkedContent, TaggingAndLanguageOfSnippets) {
    struct Case {
        std::string name;
        std::string content;
        std::string expected;
    };
    // Shared by every case whose only finding is a path painted outside both tagged content and
    // /Artifact.
    const std::string untagged_path = "untagged: [4 0] page 1 contains path painting that is neither /Artifact nor tagged real content\n";
    // The tag stack is only changed by BDC or BMC with a property list carrying an integer /MCID,
    // or by /Artifact; DP and an EMC with nothing open push and pop nothing. The last case shows
    // that repeats of a finding kind are kept compact: three fills and two text shows leave one
    // path line, one text line and one language line.
    const std::vector<Case> cases = {
        {"tagged painting", "/P <</MCID 0>> BDC 0 0 10 10 re f EMC", ""},
        {"painting outside marked content", "0 0 10 10 re f", untagged_path},
        {"painting after EMC", "/P <</MCID 0>> BDC EMC 0 0 10 10 re f", untagged_path},
        {"an EMC on an empty stack removes nothing", "EMC /Artifact BMC EMC EMC 0 0 1 1 re f", untagged_path},
        {"BDC without MCID does not tag", "/P << >> BDC 0 0 1 1 re S EMC",
         "untagged: [4 0] page 1 contains path painting that is neither /Artifact nor tagged real content\n"},
        {"an MCID that is no integer does not tag", "/P <</MCID 1.0>> BDC 0 0 1 1 re f EMC", untagged_path},
        {"artifact painting", "/Artifact BMC 0 0 10 10 re f EMC", ""},
        {"each painted kind", "(a) Tj BI /Sh sh",
         "untagged: [4 0] page 1 contains text that is neither /Artifact nor tagged real content\n"
         "untagged: [4 0] page 1 contains inline image that is neither /Artifact nor tagged real content\n"
         "text: [4 0] page 1 text has no local, inherited, or catalog /Lang\n"},
        {"tagged inside an artifact", "/Artifact BMC /P <</MCID 1>> BDC EMC EMC",
         "tagged in artifact: [4 0] page 1 contains tagged content inside /Artifact marked content\n"},
        {"artifact inside tagged content, once however deep",
         "/P <</MCID 1>> BDC /Q <</MCID 2>> BDC /Artifact BMC EMC EMC EMC",
         "artifact in tagged: [4 0] page 1 contains /Artifact marked content inside tagged content\n"},
        {"a DP artifact inside tagged content", "/P <</MCID 1>> BDC /Artifact <<>> DP EMC",
         "artifact in tagged: [4 0] page 1 contains /Artifact marked content inside tagged content\n"},
        {"a DP pushes nothing", "/P <</MCID 1>> DP 0 0 1 1 re f", untagged_path},
        {"BDC without operands is ignored", "BDC 0 0 1 1 re f", untagged_path},
        {"Span /ActualText without a language", "/Span <</ActualText (x) /MCID 0>> BDC EMC",
         "span actual: [4 0] page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang\n"},
        {"Span /ActualText with its own /Lang", "/Span <</ActualText (x) /Lang (en)>> BDC EMC", ""},
        {"Span inside a sequence with /Lang", "/P <</Lang (en)>> BDC /Span <</ActualText (x)>> BDC EMC EMC", ""},
        {"Span /Alt through a reference, /E direct", "/Span /AltRef BDC EMC",
         "span alt: [4 0] page 1 Span marked content /Alt has no local, inherited, or catalog /Lang\n"
         "span e: [4 0] page 1 Span marked content /E has no local, inherited, or catalog /Lang\n"},
        {"Span /Alt that is no string", "/Span <</Alt 5>> BDC EMC", ""},
        {"another tag with /ActualText", "/P <</ActualText (x)>> BDC EMC", ""},
        {"text inside a sequence with /Lang", "/Span /En BDC /P <</MCID 0>> BDC (a) Tj EMC EMC", ""},
        {"tagged text without a language", "/P <</MCID 0>> BDC (a) Tj EMC",
         "text: [4 0] page 1 text has no local, inherited, or catalog /Lang\n"},
        {"empty text needs no language", "/P <</MCID 0>> BDC () Tj EMC", ""},
        {"a valid tag in a property list", "/P <</Lang (en-US)>> BDC EMC", ""},
        {"an empty tag fails only PDF/UA-1", "/P <</Lang ()>> BDC EMC",
         "lang ua: [-] page 1 marked-content property list /Lang is not an RFC 1766 language identifier\n"},
        {"a digit subtag fails only PDF/A-1", "/P <</Lang (de-1996)>> DP",
         "lang a1: [-] page 1 marked-content property list /Lang is not an RFC 1766 language identifier\n"},
        {"a named property list, /Lang by reference", "/P /Ref BDC EMC",
         "lang a1: [-] page 1 marked-content property list /Lang is not an RFC 1766 language identifier\n"
         "lang a2: [-] page 1 marked-content property list /Lang is not an RFC 1766 language identifier\n"
         "lang ua: [-] page 1 marked-content property list /Lang is not an RFC 1766 language identifier\n"},
        {"an unknown property name is no property list", "/Span /Missing BDC 0 0 1 1 re f EMC", untagged_path},
        {"findings kept compact: first and first unlike", "0 0 1 1 re f 0 0 1 1 re f (a) Tj 0 0 1 1 re f (b) Tj",
         untagged_path +
             "untagged: [4 0] page 1 contains text that is neither /Artifact nor tagged real content\n"
             "text: [4 0] page 1 text has no local, inherited, or catalog /Lang\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a freshly built document. ASSERT stops at the first failed run and prints
        // the error, since there is no summary to digest.
        LoadedPdf pdf = snippet_page(c.content);
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
        EXPECT_EQ(tagging_digest(*summary), c.expected) << c.name;
    }
}

TEST(MarkedContent, LanguageFromTheStructureTree) {
    // The structure tree gives marked content 4 of page 3 a language.
    const MarkedContentReferences references = {{PdfObjectId{3, 0}, 4}};
    struct Case {
        std::string content;
        std::string expected;
    };
    const std::string no_text_lang = "text: [4 0] page 1 text has no local, inherited, or catalog /Lang\n";
    const std::vector<Case> cases = {
        {"/P <</MCID 4>> BDC (b) Tj EMC", ""},
        {"/P <</MCID 4>> BDC /Span <</ActualText (y)>> BDC (b) Tj EMC EMC", ""},
        // A Span's own MCID names the element whose language it takes.
        {"/Span <</MCID 4 /ActualText (y)>> BDC EMC", ""},
        {"/P <</MCID 0>> BDC (a) Tj EMC", no_text_lang},
        {"/Span <</MCID 0 /ActualText (x)>> BDC EMC",
         "span actual: [4 0] page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang\n"},
    };
    for (const Case& c : cases) {
        // Every case is prefixed with an empty artifact sequence, which adds no finding of its
        // own; the default limits are passed as {} so the references can be given third.
        auto summary = execute(snippet_page("/Artifact BMC EMC " + c.content), {}, references);
        ASSERT_TRUE(summary) << c.content;
        EXPECT_EQ(tagging_digest(*summary), c.expected) << c.content;
    }
    // Pairs of another page give this page no language.
    const MarkedContentReferences other_page = {{PdfObjectId{9, 0}, 4}};
    // The same MCID 4 under another page's object gives no language, so the text finding comes
    // back.
    auto elsewhere = execute(snippet_page("/P <</MCID 4>> BDC (b) Tj EMC"), {}, other_page);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(tagging_digest(*elsewhere), no_text_lang);
}

TEST(MarkedContent, ResolutionErrorOfThePropertiesEndsTheRun) {
    // Objects 20 and 21 refer to each other, so resolving /Properties never reaches a dictionary.
    LoadedPdf pdf = load(page_document("/P /Loop BDC EMC", "/Resources << /Properties 20 0 R >>", [](test_support::PdfWriter& w) {
        w.add_object(20, "21 0 R");
        w.add_object(21, "20 0 R");
    }));
    // The run ends with an error instead of a summary; with the default limits the error carries
    // 256, as the limit it reports.
    EXPECT_EQ(execute(pdf).error(), PdfError::reference_depth_exceeded(256));
}

}  // namespace
}  // namespace tessora::content
