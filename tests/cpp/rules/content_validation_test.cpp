// Whole validations of tiny PDF/A documents whose only fault is in their page
// content: the content findings reach the report through the rule rows.
#include "rules/validation.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessora {
namespace {

using enum ValidationProfile;

// Builds the XMP packet for object 4: a dc:title with one x-default item and a pdfaid schema whose
// part is `part` and whose conformance letter is always B, whatever profile the caller tests. Only
// the lines the filter in the test below keeps are compared, so the letter is never part of the
// comparison.
std::string identification_xmp(std::string_view part) {
    return std::string("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                       "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                       " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
                       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Content</rdf:li></rdf:Alt></dc:title>"
                       "<pdfaid:part>") +
           std::string(part) +
           "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
           "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Builds a bare 128-byte ICC header for object 6. Byte 3 set to 128 makes the big-endian size
// field at offsets 0 to 3 equal the string's 128 bytes, and byte 8 is the major version. The
// device class, colour space and signature go at offsets 12, 16 and 36, and every other byte stays
// zero.
std::string srgb_profile_header() {
    std::string p(128, '\0');
    p[3] = char(128);
    p[8] = 2;
    p[9] = 0x10;
    p.replace(12, 4, "mntr");
    p.replace(16, 4, "RGB ");
    p.replace(36, 4, "acsp");
    return p;
}

// A PDF/A document of one page whose content stream (object 7) holds
// `content`; the page has empty resources of its own unless `inherited`, when
// the page tree gives it a graphics state /GS1.
std::shared_ptr<const std::string> pdfa_with_content(std::string_view part, std::string_view content,
                                                     bool inherited = false) {
    // The %PDF-1.4 header is followed by a comment line whose four bytes are all above 127.
    test_support::PdfWriter w("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Object numbers are fixed: 1 catalog, 2 page tree, 3 page, 4 metadata, 5 output intent, 6 ICC
    // profile, 7 content, 8 graphics state. Findings tied to the content stream therefore show "[7
    // 0]".
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [5 0 R] /Metadata 4 0 R >>");
    // With `inherited`, the page tree node carries the resources, mapping /GS1 to object 8, and
    // the page itself has none.
    w.add_object(2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") +
                        (inherited ? "/Resources << /ExtGState << /GS1 8 0 R >> >> >>" : ">>"));
    // Without `inherited`, the page has an empty /Resources of its own, so no resource name used
    // in the content is defined anywhere.
    w.add_object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] ") +
                        (inherited ? "" : "/Resources << >> ") + "/Contents 7 0 R >>");
    // Object 8 is written in both variants; only the inherited variant refers to it.
    w.add_object(8, "<< /Type /ExtGState >>");
    w.add_stream(4, "/Type /Metadata /Subtype /XML", identification_xmp(part));
    w.add_object(5, "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>");
    // /N 3 gives the three components of the RGB colour space named in the header.
    w.add_stream(6, "/N 3", srgb_profile_header());
    // The content stream has no filter, so `content` is stored exactly as written.
    w.add_stream(7, "", content);
    // A classic cross-reference table closes the file, with a trailer naming the catalog and two
    // equal identifiers.
    w.finish_table("/Root 1 0 R /ID [<0123456789ABCDEF> <0123456789ABCDEF>]");
    return w.shared();
}

// Renders each failure as one line, "rule [number generation] message", with "-" in the brackets
// when the failure carries no object id. For example: "PDFA1B-INTEGER-RANGE-001 [7 0] page 1/m
// ...". Every line, the last included, ends in '\n'.
std::string failures(const ValidationReport& report) {
    std::string out;
    for (const ValidationFailure& f : report.failures) {
        out += f.rule_id + " [" +
               (f.object_id ? std::to_string(f.object_id->object_number) + " " + std::to_string(f.object_id->generation)
                            : std::string("-")) +
               "] " + f.message + "\n";
    }
    return out;
}

// Each case validates a one-page document whose only variable part is its content stream. It keeps
// the report lines written by content rules and compares them, in report order, with the expected
// text. An empty expectation means no content finding at all.
TEST(ContentValidation, ContentFindingsReachTheReport) {
    struct Case {
        std::string name;
        ValidationProfile profile;
        std::string content;
        std::string expected;
        // The page has its own empty resources unless a case sets this.
        bool inherited = false;
    };
    const std::vector<Case> cases = {
        {"clean content", PdfA1b, "0 g 0 0 10 10 re f", ""},
        {"integer operand", PdfA1b, "0 g 2147483648 0 m",
         "PDFA1B-INTEGER-RANGE-001 [7 0] page 1/m contains integer value 2147483648 outside the PDF/A range\n"},
        {"real operands differ: no object", PdfA1b, "0 g 40000.5 w 50000.5 w",
         "PDFA1B-REAL-RANGE-001 [-] page 1/w contains real value 40000.5 outside the PDF/A-1 range\n"},
        {"long name", PdfA2b, "/" + std::string(200, 'x') + " gs",
         "PDFA2B-NAME-LENGTH-001 [7 0] page 1 contains a name of 200 bytes, exceeding the 127-byte limit\n"},
        {"tiny real under PDF/A-2: an operator word too", PdfA2b, "1e-39 w",
         "PDFA2B-CONTENT-OPERATOR-001 [-] content uses operators not defined by PDF 1.4: page 1: 1e-39\n"
         "PDFA2B-REAL-MINIMUM-001 [7 0] a real number is nonzero but closer to zero than the PDF/A-2/3 minimum\n"},
        {"operators outside PDF 1.4", PdfA1b, "Foo BX Bar EX Foo",
         "PDFA1B-CONTENT-OPERATOR-001 [-] content uses operators not defined by PDF 1.4: page 1: Bar; page 1: Foo\n"},
        {"q without spaces is one word", PdfA1b, std::string(3, 'q') + " " + std::string(3, 'Q'),
         "PDFA1B-CONTENT-OPERATOR-001 [-] content uses operators not defined by PDF 1.4: page 1: QQQ; page 1: qqq\n"},
        {"graphics-state nesting", PdfA1b, "0 g " + [] {
             // Thirty q operators followed by thirty Q: the saves and restores balance, so the
             // nesting depth is the only thing at fault.
             std::string s;
             for (int i = 0; i < 30; ++i) s += "q ";
             for (int i = 0; i < 30; ++i) s += "Q ";
             return s;
         }(),
         "PDFA1B-GRAPHICS-STATE-NESTING-001 [-] page 1 reaches graphics-state nesting depth 29\n"},
        {"LZW inline image", PdfA1b, "BI /F /LZW ID x EI",
         "PDFA1B-INLINE-IMAGE-LZW-001 [-] page 1/inline image declares the forbidden LZW inline-image filter\n"},
        {"interpolated inline image", PdfA1b, "BI /I true ID x EI",
         "PDFA1B-IMAGE-INTERPOLATE-001 [-] page 1/inline image sets the forbidden true inline-image interpolation "
         "flag\n"},
        {"inherited resources under PDF/A-2", PdfA2b, "/GS1 gs",
         "PDFA2B-CONTENT-RESOURCES-001 [7 0] page 1 refers to resources inherited from its page: /GS1\n", true},
        {"inherited resources under PDF/A-1", PdfA1b, "/GS1 gs", "", true},
        // PDF/A-1 judges the single-precision operands, PDF/A-2 and PDF/A-3
        // the written reals in double precision.
        {"real beyond the range under PDF/A-1", PdfA1b, "0 g 340390000000000000000000000000000000000.0 w",
         "PDFA1B-REAL-RANGE-001 [7 0] page 1/w contains real value inf outside the PDF/A-1 range\n"},
        {"negative real beyond the range under PDF/A-1", PdfA1b, "0 g -340390000000000000000000000000000000000.0 w",
         "PDFA1B-REAL-RANGE-001 [7 0] page 1/w contains real value -inf outside the PDF/A-1 range\n"},
        {"real past single precision under PDF/A-1", PdfA1b, "0 g 340290000000000000000000000000000000000.0 w",
         "PDFA1B-REAL-RANGE-001 [7 0] page 1/w contains real value inf outside the PDF/A-1 range\n"},
        {"real beyond the range under PDF/A-2", PdfA2b, "0 g 340390000000000000000000000000000000000.0 w",
         "PDFA2B-REAL-RANGE-001 [7 0] page 1 contains real value 340390000000000000000000000000000000000 outside the "
         "PDF/A-2/3 range\n"},
        {"negative real beyond the range under PDF/A-3", PdfA3u, "0 g -340390000000000000000000000000000000000.0 w",
         "PDFA3U-REAL-RANGE-001 [7 0] page 1 contains real value -340390000000000000000000000000000000000 outside the "
         "PDF/A-2/3 range\n"},
        {"negative real beyond the range under PDF/A-2", PdfA2b, "0 g -340390000000000000000000000000000000000.0 w",
         "PDFA2B-REAL-RANGE-001 [7 0] page 1 contains real value -340390000000000000000000000000000000000 outside the "
         "PDF/A-2/3 range\n"},
        {"real past single precision under PDF/A-2", PdfA2b, "0 g 340290000000000000000000000000000000000.0 w", ""},
        {"real past single precision under PDF/A-3", PdfA3u, "0 g 340290000000000000000000000000000000000.0 w", ""},
        {"real beyond the range under PDF/A-3", PdfA3u, "0 g 340390000000000000000000000000000000000.0 w",
         "PDFA3U-REAL-RANGE-001 [7 0] page 1 contains real value 340390000000000000000000000000000000000 outside the "
         "PDF/A-2/3 range\n"},
        {"inline image filter under PDF/A-2", PdfA2b, "BI /F /JPXDecode ID x EI",
         "PDFA2B-INLINE-IMAGE-FILTER-001 [-] page 1/inline image declares a filter that PDF/A-2 and PDF/A-3 do not "
         "permit\n"},
    };
    for (const Case& c : cases) {
        // Maps the profile to the part written into the XMP: PdfA1b gives "1", PdfA3u gives "3",
        // and every other profile, here PdfA2b, gives "2".
        const std::string part = c.profile == PdfA1b ? "1" : c.profile == PdfA3u ? "3" : "2";
        // Runs the whole validation on the built bytes with default SafetyLimits.
        auto report =
            rules::validation::validate_pdf_bytes(pdfa_with_content(part, c.content, c.inherited), c.profile, SafetyLimits{});
        // An error instead of a report stops the test at that case and prints the case name.
        ASSERT_TRUE(report) << c.name << ": " << report.error().to_string();
        std::string found = failures(*report);
        // Rules outside this change may add their own failures; only the
        // content ones are compared here.
        std::string content_lines;
        // Splits the report text into lines, each keeping its '\n'. This relies on failures()
        // ending every line in '\n', so that find always lands inside the text while start is
        // before its end.
        for (size_t start = 0; start < found.size();) {
            size_t end = found.find('\n', start);
            std::string line = found.substr(start, end - start + 1);
            // Content findings name "page 1", except the REAL-MINIMUM one: its message names no
            // page, so it is kept by its rule id.
            if (line.find("page 1") != std::string::npos || line.find("REAL-MINIMUM") != std::string::npos)
                content_lines += line;
            start = end + 1;
        }
        // On a mismatch, the full report text is printed after the case name, so the failures that
        // were filtered out can be seen too.
        EXPECT_EQ(content_lines, c.expected) << c.name << "\n" << found;
    }
}

// A content stream one byte past the decoded-content bound must end the validation with an error,
// not with a report of failures.
TEST(ContentValidation, OversizedContentEndsTheValidation) {
    // The bound also holds the metadata and the output-intent profile, which
    // count towards a total of their own.
    constexpr size_t kBound = 65536;
    // Default limits, with only the decoded-content total lowered.
    SafetyLimits limits;
    limits.max_total_decoded_content_size = kBound;
    // The content alone is 65537 spaces, one byte over the bound, so the breach happens whatever
    // the metadata and profile add.
    auto report = rules::validation::validate_pdf_bytes(pdfa_with_content("1", std::string(kBound + 1, ' ')), PdfA1b, limits);
    ASSERT_FALSE(report);
    // Comparing through to_string checks the exact message, with the bound included.
    EXPECT_EQ(report.error().to_string(), PdfError::total_content_too_large(kBound).to_string());
}

}  // namespace
}  // namespace tessora
