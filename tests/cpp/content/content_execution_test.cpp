// Page content execution over small documents: snippets of content and the
// summary fields they fill, the page walk, decoding limits and resources.
#include "content/content.h"
#include "content/font_use_store.h"
#include "content_pdf.h"

#include "core/page_tree.h"
#include "pdf/reader.h"
#include "support/doc_builder.h"
#include "support/inspection_context.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessora::content {
namespace {

using test_support::TestInspection;
using namespace test_content;

// The resources every snippet page has: a font by reference and direct ones
// (/F3 a Type 0 font, whose text is kept as shown; /F4 one with an Identity
// CMap, whose text is read as shown into values; /F20 a name that begins
// as /F2 does; two names whose bytes are not UTF-8 and read alike in
// labels), graphics states, and a shading.
constexpr std::string_view kResources =
    "<< /Font << /F1 10 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    " /F3 << /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /UniGB-UCS2-H >>"
    " /F4 << /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >>"
    " /F20 << /Type /Font /Subtype /Type1 /BaseFont /Courier >>"
    " /#C3 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> /#C4 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >>"
    " /ExtGState << /GS1 11 0 R /GS2 << /LW 2 >> /GS3 << /CA 0.5 >> >>"
    " /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB >> >> >>";

// The snippet page: a font (10) and a graphics state (11) besides page 3 and stream 4.
test_support::PdfWriter one_page(std::string_view content, std::string_view page_entries,
                         const std::function<void(test_support::PdfWriter&)>& more = {}) {
    // Every snippet page refers to objects 10 and 11 through kResources, so they are added for
    // each case. `more` runs after them so a test can add further objects, such as forms and
    // structure elements.
    return page_document(content, page_entries, [&](test_support::PdfWriter& w) {
        w.add_object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
        // /CA 0.5 here marks the page transparent wherever /GS1 is used, as the graphics-state
        // case below expects.
        w.add_object(11, "<< /Type /ExtGState /CA 0.5 /OP true /op true /OPM 1 >>");
        if (more) more(w);
    });
}

// Every untagged snippet that paints or shows text fills these two lists, so
// the digest leaves them to the tagging tests (marked_content_test.cpp).
constexpr std::array<std::string_view, 2> kUntaggedSnippetLists{"text_without_lang", "untagged_content"};
// A compile-time check that each skipped name is a real summary list, so renaming a list breaks
// the build instead of silently letting its findings into every digest.
static_assert(std::ranges::all_of(kUntaggedSnippetLists, [](std::string_view name) {
    return std::ranges::any_of(kContentExecutionSummaryLists, [&](const auto& list) { return list.name == name; });
}));

// Writes the low `digits` hex digits of `value`, most significant first. For example 0x41 with 4
// digits gives "0041", and 0x4142 with 2 digits gives "42".
std::string hex_text(unsigned value, int digits) {
    std::string text;
    for (int digit = digits - 1; digit >= 0; --digit) text += "0123456789ABCDEF"[(value >> (4 * digit)) & 0xF];
    return text;
}

// Every filled field of the summary as one line each: "field: value".
std::string digest(const ContentExecutionSummary& s) {
    // The order of lines is fixed: undefined operators, the listed finding lists in table order,
    // inline-image facts, rendering intents, fonts, graphics states, transparent pages, then
    // flags. Expected strings must follow this order.
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    // Expectations list operators in name order, for example "Bar" before "Foo" though Foo came
    // first, and each with one location.
    for (const auto& [op, location] : s.undefined_operators) line("operator " + op + " @ " + location);
    for (const auto& list : kContentExecutionSummaryLists) {
        if (std::ranges::find(kUntaggedSnippetLists, list.name) != kUntaggedSnippetLists.end()) continue;
        // Each finding prints as list name, bracketed object id and message. "[4 0]" is the
        // snippet's content stream and "[-]" a finding with no object.
        for (const RuleFailure& f : s.*list.member)
            line(std::string(list.name) + ": [" + id_text(f.object_id) + "] " + f.message);
    }
    if (s.lzw_inline_image) line("lzw @ " + *s.lzw_inline_image);
    if (s.pdfa2_forbidden_inline_filter) line("forbidden filter @ " + *s.pdfa2_forbidden_inline_filter);
    if (s.interpolated_inline_image) line("interpolated @ " + *s.interpolated_inline_image);
    for (const auto& [intent, location] : s.nonstandard_rendering_intents) line("intent " + intent + " @ " + location);
    // Codes below 0x20 print as "<XX>", so byte 0 reads "<00>". Others print as the byte itself,
    // so the shown set "abc" reads as 'abc'.
    auto codes = [](const ByteCodes& set) {
        std::string text;
        for (uint8_t code : set.codes()) text += code < 0x20 ? "<" + hex_text(code, 2) + ">" : std::string(1, char(code));
        return text;
    };
    for (const FontUse& f : s.font_uses) {
        std::string text = "font " + f.label + " mode " + std::to_string(f.render_mode) + " rendered '" +
                           codes(f.codes.rendered) + "' shown '" + codes(f.codes.shown) + "'";
        // The "outside" part appears only when text inside /ActualText made the two sets differ.
        if (f.codes.outside_actual_text != f.codes.shown) text += " outside '" + codes(f.codes.outside_actual_text) + "'";
        const KeptText* kept = std::get_if<KeptText>(&f.type0_text);
        // For a Type 0 font whose text is kept, "bytes" joins its distinct texts in rendered
        // order, "runs" lists each stored run as bytes@object, and "texts" counts the distinct
        // texts.
        if (f.kind == FontKind::Type0 && kept) {
            std::string runs;
            for (const FontTextRun& r : kept->runs)
                runs += (runs.empty() ? "" : "|") + std::string(kept->bytes(r)) + "@" + id_text(r.object);
            std::string rendered;
            // `rendered` holds indices into `texts`. For example texts {"ab", "cd"} and rendered
            // [0, 0, 1] give 'ababcd', as in "fonts taken in turn" below.
            for (const uint32_t t : kept->rendered) rendered += kept->texts[t];
            text += " bytes '" + rendered + "' runs " + runs + " texts " + std::to_string(kept->texts.size());
        }
        // A font with an Identity CMap reports its byte pairs as ascending 4-digit hex values, a
        // trailing odd byte if any, the pairs outside /ActualText, and whether any operation shows
        // CID 0.
        if (const IdentityText* identity = std::get_if<IdentityText>(&f.type0_text)) {
            auto values = [](const DistinctValues& set) {
                std::string text;
                // `ascending()` sorts the values, so 0x6162 and 0x6364 print as "6162,6364"
                // whatever order they were shown in.
                for (const uint16_t value : set.ascending()) text += (text.empty() ? "" : ",") + hex_text(value, 4);
                return text;
            };
            text += " pairs " + values(identity->rendered_pairs());
            if (identity->rendered_odd_byte()) text += " odd " + hex_text(*identity->rendered_odd_byte(), 2);
            text += " pairs outside " + values(identity->pairs_outside_actual_text());
            if (identity->an_operation_shows_cid_0()) text += " cid 0";
        }
        line(text);
    }
    for (const ExtGStateUse& u : s.extgstate_uses)
        line("gs " + key_text(u.key));
    // Pages are 1-based here, as in "transparent page 1".
    for (uint64_t page : s.transparent_pages) line("transparent page " + std::to_string(page));
    if (s.uses_default_colour) line("default colour");
    if (s.hex_string_odd) line("hex odd");
    if (s.hex_string_invalid) line("hex invalid");
    if (s.has_page_annotations) line("annotations");
    if (s.has_widget_annotations) line("widgets");
    if (s.has_actions) line("actions");
    return out;
}

// Builds floods and nesting runs such as 29 "q " operators.
std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Runs each snippet on a fresh one-page document with kResources and compares its whole digest, so
// an unexpected extra line fails the case as surely as a missing one.
TEST(ContentSnippets, FillTheSummary) {
    // Sixty-four distinct texts shown before the cases that need a font with many.
    std::string many_texts, many_bytes, many_runs;
    // Names t00 to t63, each 3 bytes. Every run entry ends in "|" so the expected runs join
    // straight onto the two runs that follow.
    for (int i = 0; i < 64; ++i) {
        const std::string text = "t" + std::string(1, char('0' + i / 10)) + std::string(1, char('0' + i % 10));
        many_texts += "(" + text + ") Tj ";
        many_bytes += text;
        many_runs += text + "@-|";
    }
    struct Case {
        std::string name;
        std::string content;
        std::string expected;
    };
    // 1e-39 written out: a point, 38 zeros, then 1. The same text is expected back when the number
    // appears in a finding.
    const std::string tiny = "0.000000000000000000000000000000000000001";
    // "default colour" appears only when something is painted or text is shown before any colour
    // is set on the page. 28 nested q pass and the 29th is reported. Undefined operators include
    // words that are not numbers, such as "1e-39" and "1.2.3". A stray closing delimiter or an
    // invalid hex string stops the stream from running, while its number, name and inline-image
    // facts are still reported.
    const std::vector<Case> cases = {
        {"painting after setting colour", "0 g 0 0 10 10 re f", ""},
        {"painting with the initial colour", "0 0 10 10 re f", "default colour\n"},
        {"stroke colour set in the same page", "0 g 0 G 0 0 10 10 re S", ""},
        {"Q restores the colour flag", "q 1 0 0 rg Q 0 0 10 10 re f", "default colour\n"},
        {"Q on an empty stack is ignored", "1 g Q 0 0 10 10 re f", ""},
        {"CS sets the stroke colour", "/DeviceGray CS 0 0 10 10 re S", ""},
        {"paint operator with operands is no paint", "0 0 10 10 re 1 f", ""},
        {"28 nested q", repeat("q ", 28), ""},
        {"29 nested q", repeat("q ", 29), "graphics_state_nesting: [-] page 1 reaches graphics-state nesting depth 29\n"},
        {"each q at the limit adds one, kept compact", repeat("q ", 29) + repeat("Q q ", 500) + "q q",
         "graphics_state_nesting: [-] page 1 reaches graphics-state nesting depth 29\n"
         "graphics_state_nesting: [-] page 1 reaches graphics-state nesting depth 30\n"},
        {"q with operands does nothing", repeat("1 q ", 40), ""},
        {"operators outside PDF 1.4, first location", "Foo BX Foo EX Bar",
         "operator Bar @ page 1\noperator Foo @ page 1\n"},
        {"d0 and d1 are not operators of their own", "0 0 d0 1 0 0 0 10 10 d1", ""},
        {"exponent words are operators", "1e-39 w",
         "operator 1e-39 @ page 1\nreal_minimum: [4 0] page 1 contains nonzero real value " + tiny + " below the PDF/A-2/3 minimum\n"},
        {"no references in content", "0 g 1 0 R", "operator R @ page 1\n"},
        {"+.5 is a number, 1.2.3 an operator", "+.5 w 1.2.3", "operator 1.2.3 @ page 1\n"},
        {"non-UTF-8 operator bytes", "\xFF\xFE", "operator \xEF\xBF\xBD\xEF\xBF\xBD @ page 1\n"},
        {"integer beyond 32 bits", "2147483648 0 m",
         "integer_range: [4 0] page 1/m contains integer value 2147483648 outside the PDF/A range\n"},
        {"integer at the edge", "-2147483648 2147483647 m", ""},
        {"integer beyond 64 bits becomes a real", "99999999999999999999 w",
         "real_range_pdfa1: [4 0] page 1/w contains real value 100000000000000000000 outside the PDF/A-1 range\n"},
        {"real beyond the float range", "1" + std::string(50, '0') + ".0 w",
         "real_range_pdfa1: [4 0] page 1/w contains real value inf outside the PDF/A-1 range\n"
         "real_range_pdfa2: [4 0] page 1 contains real value 1" + std::string(50, '0') + " outside the PDF/A-2/3 range\n"},
        {"real past the float range, inside the PDF/A-2/3 range", "340290000000000000000000000000000000000.0 w",
         "real_range_pdfa1: [4 0] page 1/w contains real value inf outside the PDF/A-1 range\n"},
        {"real in an array operand", "[(a) -32767.5] TJ",
         "real_range_pdfa1: [4 0] page 1/TJ contains real value -32767.5 outside the PDF/A-1 range\ndefault colour\n"},
        {"a breaking number after an array of scalars that breaks nothing", "[(a) 1] 2147483648 TJ",
         "integer_range: [4 0] page 1/TJ contains integer value 2147483648 outside the PDF/A range\ndefault colour\n"},
        {"a breaking number before such an array", "2147483648 [(a) 1] TJ",
         "integer_range: [4 0] page 1/TJ contains integer value 2147483648 outside the PDF/A range\ndefault colour\n"},
        {"a breaking element in the second array of an operation", "[1 2] [3 40000.5] d",
         "real_range_pdfa1: [4 0] page 1/d contains real value 40000.5 outside the PDF/A-1 range\n"},
        {"a long string inside an array of scalars", "0 g [1 (" + std::string(32768, 'x') + ")] TJ",
         "string_length_pdfa2: [4 0] page 1 contains a literal string longer than 32767 bytes\n"
         "string_length_pdfa2: [4 0] page 1/TJ contains a string of 32768 bytes\n"},
        {"long name", "/" + std::string(128, 'n') + " gs",
         "name_length: [4 0] page 1 contains a name of 128 bytes, exceeding the 127-byte limit\n"},
        {"numbers and names inside operand arrays and dictionaries",
         "/P << /" + std::string(129, 'k') + " [1 0." + std::string(39, '0') + "2] >> BDC EMC 0 g [(a) 0." +
             std::string(38, '0') + "1 (b)] TJ /" + std::string(130, 'n') + " gs",
         "real_minimum: [4 0] page 1 contains nonzero real value 0.0" + std::string(38, '0') +
             "2 below the PDF/A-2/3 minimum\n"
             "real_minimum: [4 0] page 1 contains nonzero real value " + tiny + " below the PDF/A-2/3 minimum\n"
             "name_length: [4 0] page 1 contains a name of 129 bytes, exceeding the 127-byte limit\n"
             "name_length: [4 0] page 1 contains a name of 130 bytes, exceeding the 127-byte limit\n"},
        {"inline image data is passed over", "BI ID ( [ << 1e-39 /" + std::string(128, 'n') + " EI 0 0 1 1 re f",
         "default colour\n"},
        {"a stream the decoder refuses still gives its number and name facts", "1e-39 w [/" + std::string(128, 'n') + " Foo] TJ",
         "real_minimum: [4 0] page 1 contains nonzero real value " + tiny + " below the PDF/A-2/3 minimum\n"
             "name_length: [4 0] page 1 contains a name of 128 bytes, exceeding the 127-byte limit\n"},
        {"long literal string", "0 g (" + std::string(32768, 'x') + ") Tj",
         "string_length_pdfa2: [4 0] page 1 contains a literal string longer than 32767 bytes\n"
         "string_length_pdfa2: [4 0] page 1/Tj contains a string of 32768 bytes\n"},
        {"odd hex string", "0 g <A0B> Tj", "hex odd\n"},
        {"hex string: white space and NUL passed over, an odd last digit completed with 0",
         std::string("0 g /F3 12 Tf <41 4\n2\0" "43 4> Tj", 30),
         "font direct font /F3 in page 1 mode 0 rendered '@ABC' shown '@ABC' bytes 'ABC@' runs ABC@@- texts 1\nhex invalid\n"},
        {"invalid hex string: flag set, stream not run", "<A0 G1> Tj Foo", "hex invalid\n"},
        {"dictionary is no hex string", "/P << /A 1 >> BDC EMC", ""},
        {"stray ) stops the decoder", "Foo ) Bar", ""},
        {"braces stop the decoder", "{ Foo }", ""},
        {"a stray > stops the decoder", "Foo > Bar", ""},
        {"a bad #-escape is kept in the name", "/F#G1 12 Tf", ""},
        {"unbalanced: not run, inline images kept", "BI /F /LZW ID x EI Foo (open",
         "lzw @ page 1/inline image\nforbidden filter @ page 1/inline image\n"},
        {"inline image facts", "BI /CS /DeviceRGB /I true /Intent /Bogus ID x EI",
         "interpolated @ page 1/inline image\nintent Bogus @ page 1/inline image\n"},
        {"inline image without EI runs to the end", "BI ID data Foo", ""},
        {"rendering intents", "/Perceptual ri /Bogus ri /Bogus ri", "intent Bogus @ page 1\n"},
        {"font by reference", "0 g /F1 12 Tf (abc) Tj", "font font object 10 0 mode 0 rendered 'abc' shown 'abc'\n"},
        {"invisible first use", "0 g /F1 12 Tf 3 Tr (abc) Tj 0 Tr (d) Tj",
         "font font object 10 0 mode 3 rendered 'd' shown 'abcd'\n"},
        {"direct font and every showing operator", "0 g /F2 12 Tf [(a) 5 (b)] TJ (c) ' 1 2 (d) \"",
         "font direct font /F2 in page 1 mode 0 rendered 'abcd' shown 'abcd'\n"},
        {"a Type 0 font keeps every operation, without its page",
         "0 g /F3 12 Tf [(a) 5 (b)] TJ 3 Tr (c) ' 0 Tr /P <</MCID 2>> BDC 1 2 (d) \" EMC",
         "font direct font /F3 in page 1 mode 0 rendered 'abd' shown 'abcd' bytes 'abd' runs ab@-|c@-|d@- texts 3\n"},
        {"marked content with an MCID", "0 g /F2 12 Tf /P <</MCID 4>> BDC (ab) Tj /Span <</ActualText (x)>> BDC (c) Tj EMC EMC",
         "span_actual_text_without_lang: [4 0] page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang\n"
         "font direct font /F2 in page 1 mode 0 rendered 'abc' shown 'abc' outside 'ab'\n"},
        {"a run equal to an earlier one is kept once", "0 g /F3 12 Tf (a) Tj (b) Tj (a) Tj [(a)] TJ",
         "font direct font /F3 in page 1 mode 0 rendered 'ab' shown 'ab' bytes 'abaa' runs a@-|b@- texts 2\n"},
        {"a Type 0 text shown invisibly, then rendered",
         "0 g /F3 12 Tf 3 Tr (ab) Tj 0 Tr (ab) Tj (ab) Tj",
         "font direct font /F3 in page 1 mode 3 rendered 'ab' shown 'ab' bytes 'abab' runs ab@- texts 1\n"},
        {"equal bytes are kept once for runs of different marked content",
         "0 g /F3 12 Tf (ab) Tj /Span <</ActualText (x)>> BDC (ab) Tj EMC 3 Tr (ab) Tj",
         "span_actual_text_without_lang: [4 0] page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang\n"
         "font direct font /F3 in page 1 mode 0 rendered 'ab' shown 'ab' bytes 'abab' runs ab@-|ab@- "
         "texts 1\n"},
        {"texts alike but for their middle bytes are told apart, shown again in and out of marked content",
         "0 g /F3 12 Tf (aaaaaaaaXbbbbbbbb) Tj (aaaaaaaaYbbbbbbbb) Tj (aaaaaaaaXbbbbbbbb) Tj"
         " /P <</MCID 1>> BDC (aaaaaaaaYbbbbbbbb) Tj EMC (aaaaaaaaYbbbbbbbb) Tj",
         "font direct font /F3 in page 1 mode 0 rendered 'XYab' shown 'XYab' bytes '" +
             repeat("aaaaaaaaXbbbbbbbbaaaaaaaaYbbbbbbbb", 2) + "aaaaaaaaYbbbbbbbb' runs "
             "aaaaaaaaXbbbbbbbb@-|aaaaaaaaYbbbbbbbb@- texts 2\n"},
        // The same after enough texts for the font to keep hints of recent ones.
        {"texts alike but for their middle bytes are told apart once the font keeps hints",
         "0 g /F3 12 Tf " + many_texts + "(aaaaaaaaXbbbbbbbb) Tj (aaaaaaaaYbbbbbbbb) Tj (aaaaaaaaXbbbbbbbb) Tj"
         " /P <</MCID 1>> BDC (aaaaaaaaYbbbbbbbb) Tj EMC (aaaaaaaaYbbbbbbbb) Tj " + many_texts,
         "font direct font /F3 in page 1 mode 0 rendered '0123456789XYabt' shown '0123456789XYabt' bytes '" +
             many_bytes + repeat("aaaaaaaaXbbbbbbbbaaaaaaaaYbbbbbbbb", 2) + "aaaaaaaaYbbbbbbbb" + many_bytes +
             "' runs " + many_runs + "aaaaaaaaXbbbbbbbb@-|aaaaaaaaYbbbbbbbb@- texts 66\n"},
        {"fonts taken in turn keep their own texts",
         "0 g /F3 12 Tf (ab) Tj /F1 12 Tf (c) Tj /F3 12 Tf (ab) Tj (cd) Tj /F1 12 Tf (e) Tj",
         "font direct font /F3 in page 1 mode 0 rendered 'abcd' shown 'abcd' bytes 'ababcd' runs ab@-|cd@- texts 2\n"
         "font font object 10 0 mode 0 rendered 'ce' shown 'ce'\n"},
        // The rendered text is read as one sequence, each operation alone.
        {"a Type 0 font with an Identity CMap reads pairs of its text as shown",
         "0 g /F4 12 Tf (a) Tj [(bc) 5 (d)] TJ 3 Tr (ef) Tj 0 Tr (gh) Tj",
         "font direct font /F4 in page 1 mode 0 rendered 'abcdgh' shown 'abcdefgh' pairs 6162,6364,6768 "
         "pairs outside 6263,6566,6768\n"},
        {"an Identity text after rendered text of an odd number of bytes pairs across operations",
         "0 g /F4 12 Tf (a) Tj /Span <</ActualText (x)>> BDC <0000> Tj EMC [(b) (cd)] TJ",
         "span_actual_text_without_lang: [4 0] page 1 Span marked content /ActualText has no local, inherited, or "
         "catalog /Lang\n"
         "font direct font /F4 in page 1 mode 0 rendered '<00>abcd' shown '<00>abcd' outside 'abcd' "
         "pairs 0062,6100,6364 pairs outside 6263 cid 0\n"},
        {"an odd last rendered byte, and an operation that ends in an odd byte 0",
         "0 g /F4 12 Tf <4100> Tj 3 Tr <00> Tj 0 Tr <42> Tj",
         "font direct font /F4 in page 1 mode 0 rendered '<00>AB' shown '<00>AB' pairs 4100 odd 42 pairs outside 4100 "
         "cid 0\n"},
        {"text without colour", "/F1 12 Tf (a) Tj", "font font object 10 0 mode 0 rendered 'a' shown 'a'\ndefault colour\n"},
        {"empty text records no font", "0 g /F1 12 Tf () Tj", ""},
        {"unknown font deselects", "0 g /F1 12 Tf /Missing 12 Tf (x) Tj", ""},
        {"Tf needs two operands", "0 g /F1 Tf (x) Tj", ""},
        {"q keeps the font", "0 g /F1 12 Tf q /F2 1 Tf Q (x) Tj", "font font object 10 0 mode 0 rendered 'x' shown 'x'\n"},
        {"direct fonts of one dictionary are apart, whatever their names",
         "0 g /F2 12 Tf (a) Tj /F20 12 Tf (b) Tj /F2 12 Tf (c) Tj /#C3 12 Tf (d) Tj /#C4 12 Tf (e) Tj",
         "font direct font /F2 in page 1 mode 0 rendered 'ac' shown 'ac'\n"
         "font direct font /F20 in page 1 mode 0 rendered 'b' shown 'b'\n"
         "font direct font /\xEF\xBF\xBD in page 1 mode 0 rendered 'd' shown 'd'\n"
         "font direct font /\xEF\xBF\xBD in page 1 mode 0 rendered 'e' shown 'e'\n"},
        {"graphics states, equal uses once; /CA 0.5 is transparency", "/GS1 gs /GS1 gs /GS2 gs /Missing gs",
         "gs 11 0\ngs direct 0\ntransparent page 1\n"},
        {"direct graphics states of one dictionary are apart", "/GS2 gs /GS3 gs /GS2 gs",
         "gs direct 0\ngs direct 1\ntransparent page 1\n"},
        {"shading with a colour space", "/Sh1 sh", ""},
    };
    // Each case loads its own document, so no summary state carries from one case to the next.
    for (const Case& c : cases) {
        LoadedPdf pdf = load(one_page(c.content, "/Resources " + std::string(kResources)));
        auto summary = execute(pdf);
        // The case name and the error text are printed so a failed run names its snippet.
        ASSERT_TRUE(summary) << c.name << ": " << summary.error().to_string();
        EXPECT_EQ(digest(*summary), c.expected) << c.name;
    }
}

// Resources sit only on the /Pages node. Page 3 has none and inherits them, which is reported,
// while page 5 has its own empty dictionary.
TEST(ContentResources, InheritedFromThePageTree) {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources " + std::string(kResources) + " >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    // /Missing is found nowhere and so is left out of the inherited names, which are reported as
    // "/F1, /GS1".
    w.add_stream(4, "", "0 g /GS1 gs /F1 1 Tf (a) Tj /Missing gs");
    // Own resources that lack F1: nothing is found and nothing reported.
    w.add_object(5, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 6 0 R >>");
    w.add_stream(6, "", "0 g /F1 1 Tf (b) Tj");
    w.add_object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    w.add_object(11, "<< /Type /ExtGState >>");
    w.finish_table("/Root 1 0 R");
    LoadedPdf pdf = load(w);
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(digest(*summary),
              "inherited_page_resources: [4 0] page 1 refers to resources inherited from its page: /F1, /GS1\n"
              "font font object 10 0 mode 0 rendered 'a' shown 'a'\n"
              "gs 11 0\n");
}

// Text in marked content that a structure element's own /ActualText covers
// is kept as shown but not as shown outside /ActualText; a Type 0 font's
// operation carries the same answer. Page 3 holds MCIDs 4 and 5; object 20
// covers MCID 4.
TEST(ContentSnippets, StructureElementsWithActualTextCoverTheirMarkedContent) {
    // Each font is checked in turn: a simple font (F2), a Type 0 font whose text is kept (F3) and
    // one with an Identity CMap (F4).
    const struct {
        const char* font;
        const char* expected;
    } cases[] = {
        {"F2", "font direct font /F2 in page 1 mode 0 rendered 'abcd' shown 'abcd' outside 'cd'\n"},
        {"F3", "font direct font /F3 in page 1 mode 0 rendered 'abcd' shown 'abcd' outside 'cd' bytes 'abcd' runs "
               "ab@-|cd@- texts 2\n"},
        {"F4", "font direct font /F4 in page 1 mode 0 rendered 'abcd' shown 'abcd' outside 'cd' pairs 6162,6364 "
               "pairs outside 6364\n"},
    };
    for (const auto& c : cases) {
        // MCID 4 holds "ab" and MCID 5 holds "cd", so only "cd" is expected outside /ActualText.
        const std::string content = "0 g /" + std::string(c.font) + " 1 Tf /P <</MCID 4>> BDC (ab) Tj EMC "
                                    "/P <</MCID 5>> BDC (cd) Tj EMC";
        LoadedPdf pdf = load(one_page(content, "/Resources " + std::string(kResources), [](test_support::PdfWriter& w) {
            // A Span on page 3 whose /K is MCID 4 and whose own /ActualText covers that marked
            // content.
            w.add_object(20, "<< /Type /StructElem /S /Span /ActualText (x) /Pg 3 0 R /K 4 >>");
        }));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary);
        EXPECT_EQ(digest(*summary), c.expected);
    }
}

// Past a number of fonts whose text is read as shown, the text of another
// is kept whole; the font checks read the same from either.
TEST(ContentSnippets, IdentityTextPastTheFontsReadAsShownIsKeptWhole) {
    // Two fonts past the cap: the first kMaxIdentityTextFonts are expected to hold IdentityText
    // and the last two KeptText.
    const size_t fonts = FontUseStore::kMaxIdentityTextFonts + 2;
    std::string resources = "/Resources << /Font << ";
    std::string content = "BT ";
    for (size_t i = 0; i < fonts; ++i) {
        resources += "/F" + std::to_string(i) + " << /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >> ";
        content += "/F" + std::to_string(i) + " 1 Tf <0041> Tj ";
    }
    resources += ">> >>";
    auto summary = execute(load(page_document(content + "ET", resources)));
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->font_uses.size(), fonts);
    for (size_t i = 0; i < fonts; ++i) {
        const FontUse& use = summary->font_uses[i];
        EXPECT_TRUE(use.identity_encoding);
        const KeptText* kept = std::get_if<KeptText>(&use.type0_text);
        // The kept form must appear exactly for fonts at index kMaxIdentityTextFonts and beyond.
        EXPECT_EQ(kept == nullptr, i < FontUseStore::kMaxIdentityTextFonts) << i;
        if (kept) {
            // Each font shows <0041> once, so its kept text has one entry.
            EXPECT_EQ(kept->texts.size(), 1u) << i;
        }
    }
}

// Reads pairs of hex digits, so "004142" gives bytes 0x00, 0x41, 0x42. A trailing single digit is
// dropped, and non-hex input throws from std::stoi.
std::string hex_bytes(std::string_view hex) {
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) bytes += char(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

// Past them, text of an even number of bytes shown again after the same
// end of the rendered sequence (the even end, or the same odd byte) is kept
// once: it pairs as it did and leaves the end where it was. Read whole, the
// kept text gives the sets of all of it read as shown.
TEST(ContentSnippets, IdentityTextKeptWholeKeepsTextShownAgainFromTheSameEndOnce) {
    // One past the cap: only the last font keeps its text whole, and every text in `shown` goes to
    // that font, which is still selected.
    const size_t fonts = FontUseStore::kMaxIdentityTextFonts + 1;
    const std::vector<std::string> shown = {"0041", "0041", "41",     "0041", "42",
                                            "0041", "0041", "004142", "0041", "0041"};
    std::string resources = "/Resources << /Font << ";
    std::string content = "BT ";
    for (size_t i = 0; i < fonts; ++i) {
        resources += "/F" + std::to_string(i) + " << /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H >> ";
        content += "/F" + std::to_string(i) + " 1 Tf <0041> Tj ";
    }
    // Each text runs as its own Tj, so odd-length texts such as "41" and "42" move the end of the
    // rendered sequence between operations.
    for (const std::string& text : shown) content += "<" + text + "> Tj ";
    resources += ">> >>";
    auto summary = execute(load(page_document(content + "ET", resources)));
    ASSERT_TRUE(summary);
    const KeptText* kept = std::get_if<KeptText>(&summary->font_uses.back().type0_text);
    ASSERT_NE(kept, nullptr);
    // 0041 after the even end, then after the odd bytes 41 and 42 by turns;
    // 41, 42 and 004142 once each.
    EXPECT_EQ(kept->rendered.size(), 7u);
    // Builds the expected sets by showing the same sequence directly, starting with the <0041>
    // shown when the font was selected.
    IdentityText as_shown;
    as_shown.show(hex_bytes("0041"), true, true);
    for (const std::string& text : shown) as_shown.show(hex_bytes(text), true, true);
    IdentityText read_whole;
    // Rebuilding from the kept text must give equal sets, so keeping repeated text once loses no
    // pairs.
    kept->read_into(read_whole, true);
    EXPECT_TRUE(read_whole == as_shown);
}

// Object 5 is a stream, yet it is expected to block inheritance. The empty digest shows no font
// use and no inherited-resource finding.
TEST(ContentResources, NearestResourcesDecideEvenWhenNotADictionary) {
    // The page's own /Resources is a stream: the parent's are not consulted.
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources " + std::string(kResources) + " >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 5 0 R >>");
    w.add_stream(4, "", "0 g /F1 1 Tf (a) Tj");
    // The stream dictionary has a /Font entry, yet /F1 is not expected to be found through it.
    w.add_stream(5, "/Font << /F1 10 0 R >>", "");
    w.add_object(10, "<< /Type /Font >>");
    w.finish_table("/Root 1 0 R");
    auto summary = execute(load(w));
    ASSERT_TRUE(summary);
    EXPECT_EQ(digest(*summary), "");
}

TEST(ContentResources, EachDirectFontIsOneUseWhereverItIsDrawn) {
    // Two pages share one resource dictionary and one form whose own
    // resources hold direct fonts too, one named with the bytes of a
    // location marker. Each page draws the form three times: the first runs,
    // the second is recorded and placed, the third replays. Each dictionary
    // is one use, labelled where it was first met.
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 7 0 R >>");
    w.add_object(5, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 7 0 R >>");
    w.add_stream(4, "", "0 g /F2 1 Tf (a) Tj /F20 1 Tf (b) Tj /Fm Do /Fm Do /Fm Do");
    w.add_object(7, "<< /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                    " /F20 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> /XObject << /Fm 8 0 R >> >>");
    w.add_stream(8, "/Subtype /Form /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"
                    " /#FF1#FF << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >> >>",
                 "0 g /F1 1 Tf (c) Tj /#FF1#FF 1 Tf (d) Tj");
    w.finish_table("/Root 1 0 R");
    // Replaying a recorded form and running it again must give the same uses, keys and labels.
    for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
        auto summary = execute(load(w), {}, {}, replay);
        ASSERT_TRUE(summary);
        std::vector<std::pair<std::string, std::string>> uses;
        // `key_text` prints direct keys as "direct N", numbered in the order the dictionaries were
        // first met.
        for (const FontUse& use : summary->font_uses) uses.emplace_back(key_text(use.key), use.label);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"direct 0", "direct font /F2 in page 1"},
            {"direct 1", "direct font /F20 in page 1"},
            {"direct 2", "direct font /F1 in page 1/XObject /Fm"},
            {"direct 3", "direct font /\xEF\xBF\xBD" "1\xEF\xBF\xBD in page 1/XObject /Fm"},
        };
        EXPECT_EQ(uses, expected);
    }
}

// The expected order puts /F20 before /F2 because /F20 was shown first. "bce" shows that text from
// the form and from the page after it both reach the same use.
TEST(ContentResources, TextInOneSelectionGoesToTheUseOfTheStoreItIsShownIn) {
    // /F20, selected on the page and shown in the summary first, is shown
    // in a form drawn three times (run, recorded, replayed), whose record
    // files the form's /F1 first, and on the page again after them. Each
    // text goes to /F20's use in the store it is shown in: the record's
    // text not to the record's use at the summary's position of /F20, the
    // page's last text not to the summary's use at the record's position.
    const test_support::PdfWriter w = page_document(
        "0 g /F20 1 Tf (b) Tj /F2 1 Tf (a) Tj /F20 1 Tf /Fm Do /Fm Do /Fm Do (e) Tj",
        "/Resources << /Font << /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
        " /F20 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> /XObject << /Fm 8 0 R >> >>",
        [](test_support::PdfWriter& more) {
            more.add_stream(8, "/Subtype /Form /Resources << /Font << /F1 << /Type /Font /Subtype /Type1"
                               " /BaseFont /Symbol >> >> >>",
                            "q /F1 1 Tf (d) Tj Q (c) Tj");
        });
    const std::vector<std::string> expected = {
        "direct font /F20 in page 1: bce",
        "direct font /F2 in page 1: a",
        "direct font /F1 in page 1/XObject /Fm: d",
    };
    // Both modes must agree. The message names the mode that failed.
    for (const ContentReplay replay : {ContentReplay::On, ContentReplay::Off}) {
        const auto summary = execute(load(w), {}, {}, replay);
        ASSERT_TRUE(summary);
        std::vector<std::string> shown;
        for (const FontUse& use : summary->font_uses) {
            // The shown set is printed as raw bytes, so "bce" is the set of codes b, c and e.
            const std::vector<uint8_t> codes = use.codes.shown.codes();
            shown.push_back(use.label + ": " + std::string(codes.begin(), codes.end()));
        }
        EXPECT_EQ(shown, expected) << (replay == ContentReplay::On ? "replayed" : "run again");
    }
}

// An empty or non-array /Annots sets no flag. /A null alone counts as no action, while /AA on a
// widget or page does. /Annots is also read through a reference, via object 6.
TEST(PageWalk, AnnotationsAndActionsSetThePageFlags) {
    struct Case {
        std::string name;
        std::string page_entries;
        std::string objects;  // object 5
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty /Annots", "/Annots []", "null", ""},
        {"/Annots not an array", "/Annots << /A 1 >>", "null", ""},
        {"widget with /A null and /AA", "/Annots [null 5 0 R]", "<< /Subtype /Widget /A null /AA << /E 1 >> >>",
         "annotations\nwidgets\nactions\n"},
        {"/A null alone", "/Annots [5 0 R]", "<< /Subtype /Link /A null >>", "annotations\n"},
        {"/A on a link", "/Annots 6 0 R", "<< /Subtype /Link /A << /S /URI >> >>", "annotations\nactions\n"},
        {"page /AA", "/AA << /O 1 >>", "null", "actions\n"},
        {"page /AA null", "/AA null", "null", ""},
    };
    for (const Case& c : cases) {
        // Objects 5 and 6 are written for every case. Object 6 is an array holding a reference to
        // 5, for the case whose /Annots is indirect.
        LoadedPdf pdf = load(one_page("0 g", c.page_entries, [&](test_support::PdfWriter& w) {
            w.add_object(5, c.objects);
            w.add_object(6, "[5 0 R]");
        }));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(digest(*summary), c.expected) << c.name;
    }
}

// The page is a dictionary inside /Kids with no object number of its own. Its font use through
// object 10 is still recorded, and no inherited-resource finding appears.
TEST(PageWalk, DirectPageHasNoCurrentObject) {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [<< /Type /Page /Contents 4 0 R /Resources " + std::string(kResources) +
                        " >>] /Count 1 >>");
    w.add_stream(4, "", "0 g /F1 1 Tf (a) Tj");
    w.add_object(10, "<< /Type /Font >>");
    w.add_object(11, "<< >>");
    w.finish_table("/Root 1 0 R");
    auto summary = execute(load(w));
    ASSERT_TRUE(summary);
    EXPECT_EQ(digest(*summary), "font font object 10 0 mode 0 rendered 'a' shown 'a'\n");
}

// The page entry points at object 4, the content stream, so the walk fails with the page-type
// error instead of skipping the page.
TEST(PageWalk, PageThatIsNoDictionaryEndsTheRun) {
    LoadedPdf pdf = load(one_page("0 g", ""));
    pdf.pages = {core::page_tree::PageEntry::indirect({4, 0})};
    auto summary = execute(pdf);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), PdfError::unexpected_type(kPageNotDictionary));
}

// 28 q in stream 5 and one more in stream 6 reach depth 29. The colour set in 5 covers the fill in
// 6, so no "default colour" line appears.
TEST(PageWalk, StateCarriesAcrossTheStreamsOfOnePage) {
    LoadedPdf pdf = load(one_page("", "", [](test_support::PdfWriter& w) {
        w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R] >>");
        w.add_stream(5, "", repeat("q ", 28) + "0 g");
        w.add_stream(6, "", "q 0 0 1 1 re f");
    }));
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(digest(*summary), "graphics_state_nesting: [-] page 1 reaches graphics-state nesting depth 29\n");
}

// A finding list keeps its first values: a stream's number and name limits
// come before those of the content it draws, wherever in it they stand.
TEST(ContentSnippets, StreamLimitsComeBeforeThoseOfNestedContent) {
    // `tiny(d)` is 0., 38 zeros and the digit d, below the PDF/A-2/3 real minimum.
    auto tiny = [](char digit) { return "0." + std::string(38, '0') + digit; };
    auto minimum = [&](std::string_view place, char digit) {
        return "real_minimum: " + std::string(place) + " contains nonzero real value " + tiny(digit) +
               " below the PDF/A-2/3 minimum\n";
    };
    auto name = [](std::string_view place, size_t length) {
        return "name_length: " + std::string(place) + " contains a name of " + std::to_string(length) +
               " bytes, exceeding the 127-byte limit\n";
    };
    // Findings in the page's content stream carry id [4 0] and those in form 12 carry [12 0].
    const std::string page = "[4 0] page 1", form = "[12 0] page 1/XObject /Fm0";
    struct Case {
        std::string name;
        std::string page;
        std::string expected;
    };
    // In each expected list the page's own findings come first, then the form's, even when the
    // page's appear after Do. Each list shows at most two values here. Numbers inside an inline
    // image are passed over.
    const std::vector<Case> cases = {
        {"numbers after the form", "0 g " + tiny('1') + " w /Fm0 Do " + tiny('2') + " w",
         minimum(page, '1') + minimum(page, '2') + name(form, 140)},
        {"names after the form", "0 g /Fm0 Do /" + std::string(128, 'n') + " gs /" + std::string(129, 'n') + " gs",
         minimum(form, '3') + name(page, 128) + name(page, 129)},
        {"one before and one after", "0 g /" + std::string(128, 'n') + " gs /Fm0 Do " + tiny('1') + " w",
         minimum(page, '1') + minimum(form, '3') + name(page, 128) + name(form, 140)},
        {"an inline image after the form", "0 g /Fm0 Do BI ID " + tiny('1') + " EI " + tiny('2') + " w",
         minimum(page, '2') + minimum(form, '3') + name(form, 140)},
    };
    for (const Case& c : cases) {
        LoadedPdf pdf = load(one_page(c.page, "/Resources << /XObject << /Fm0 12 0 R >> >>", [&](test_support::PdfWriter& w) {
            // The form holds one tiny real and a 140-byte name, so each list can take a form
            // finding when the page leaves room.
            w.add_stream(12, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                         "0 g " + tiny('3') + " w /" + std::string(140, 'n') + " gs");
        }));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(digest(*summary), c.expected) << c.name;
    }
}

// Two pages share stream 4, and page 2 also draws stream 6 with the undefined operator "Foo".
TEST(ContentDecoding, CountsEachStreamOnceAndHonoursTheLimits) {
    // Two pages share stream 4 (10 bytes); page 2 adds stream 6 (5 bytes).
    auto writer = [] {
        test_support::PdfWriter w;
        w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        w.add_object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
        w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
        w.add_object(5, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R] >>");
        w.add_stream(4, "", "0 g 1 0 m");
        w.add_stream(6, "", "Foo  ");
        w.finish_table("/Root 1 0 R");
        return w;
    };
    LoadedPdf pdf = load(writer());
    {
        TestInspection inspection({}, pdf.pages);
        auto summary = execute_content(inspection.context(pdf.document), {});
        ASSERT_TRUE(summary);
        // The total is expected to be 14, with stream 4 counted once though both pages draw it.
        EXPECT_EQ(inspection.decoded_streams.total_content(), 14u);
        EXPECT_EQ(summary->undefined_operators.at("Foo"), "page 2");
    }
    SafetyLimits total;
    total.max_total_decoded_content_size = 13;
    // The total limit is inclusive: 13 fails with the total-size error, 14 passes.
    EXPECT_EQ(execute(pdf, total).error(), PdfError::total_content_too_large(13));
    total.max_total_decoded_content_size = 14;
    EXPECT_TRUE(execute(pdf, total));
    SafetyLimits single;
    single.max_decoded_stream_size = 8;
    // The per-stream limit is checked on its own: 8 bytes fails on stream 4.
    EXPECT_EQ(execute(pdf, single).error(), PdfError::content_stream_too_large(8));
}

TEST(ContentDecoding, FiltersAndBrokenFilters) {
    LoadedPdf pdf = load(one_page("", "", [](test_support::PdfWriter& w) {
        w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents [5 0 R 6 0 R] >>");
        w.add_stream(5, "/Filter /FlateDecode", test_support::flate_compress("Deflated"));
        // Expected to run its stored bytes, so "Stored" is reported as an operator after
        // "Deflated".
        w.add_stream(6, "/Filter /FlateDecode", "Stored");  // not Flate data: the stored bytes run
    }));
    auto summary = execute(pdf);
    ASSERT_TRUE(summary);
    EXPECT_EQ(digest(*summary), "operator Deflated @ page 1\noperator Stored @ page 1\n");

    SafetyLimits limits;
    // The limit applies to decoded bytes, so the 8 decoded bytes of "Deflated" fail a 7-byte
    // limit.
    limits.max_decoded_stream_size = 7;  // "Deflated" decodes to 8 bytes
    EXPECT_EQ(execute(pdf, limits).error(), PdfError::content_stream_too_large(7));
}

TEST(ContentDepth, NestingStopsWithTheDepthError) {
    // A q flood reaches the graphics-state stack limit.
    LoadedPdf flood = load(one_page(repeat("q ", 300), ""));
    EXPECT_EQ(execute(flood).error(), PdfError::reference_depth_exceeded(256));

    // /Contents arrays count one level each.
    LoadedPdf arrays = load(one_page("", "", [](test_support::PdfWriter& w) {
        w.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents [[[4 0 R]]] >>");
    }));
    // Three nested /Contents arrays: a depth of 2 fails and 3 passes.
    SafetyLimits shallow;
    shallow.max_reference_depth = 2;
    EXPECT_EQ(execute(arrays, shallow).error(), PdfError::reference_depth_exceeded(2));
    shallow.max_reference_depth = 3;
    EXPECT_TRUE(execute(arrays, shallow));

    // Arrays nested past the native cap end with the depth error whatever the
    // caller allows.
    pdf::Document doc;
    pdf::Object contents = doc.stream(doc.make_dictionary({}), doc.store_bytes("0 g"));
    contents = test_support::add_object(doc, 4, contents);
    // 2000 nested arrays are built straight in the Document. The run must end with the depth error
    // naming the caller's 1000000 limit rather than recursing through all of them.
    for (int i = 0; i < 2000; ++i) contents = doc.array({contents});
    pdf::Object page = test_support::add_object(
        doc, 3, doc.dictionary({{"Type", doc.name("Page")}, {"Contents", contents}}));
    test_support::finish_document(doc);
    SafetyLimits deep;
    deep.max_reference_depth = 1000000;
    auto summary = test_support::inspect_in_fresh_context(
        doc, [](const InspectionContext& context) { return execute_content(context, {}); }, deep,
        {core::page_tree::PageEntry::indirect(page.reference)});
    EXPECT_EQ(summary.error(), PdfError::reference_depth_exceeded(1000000));
}

TEST(ContentDepth, HostileFloodsStayLinear) {
    // Megabytes of openers and operands: the decoder refuses unbalanced
    // bytes, operands pile up without an operator, and nothing crashes.
    for (const std::string& content : {repeat("[", 1 << 20), repeat("<<", 1 << 19), repeat("1 ", 1 << 19),
                                       repeat("BI ", 1 << 18), "BI ID " + repeat("E", 1 << 20)}) {
        LoadedPdf pdf = load(one_page(content, ""));
        auto summary = execute(pdf);
        ASSERT_TRUE(summary);
        EXPECT_EQ(digest(*summary), "");
    }
}

}  // namespace
}  // namespace tessora::content
