// A content stream is judged whole before its first operator runs: its inline
// images are recorded before anything it runs, a stream the running mode
// cannot read to its end runs nothing at all (no operator, no nested content,
// no error, no step charged, no nested stream decoded or counted, no record
// kept, the page's state left as it was), the facts of its strings come
// before its first operand finding and before anything nested content
// records, and so do those of its words and names, wherever they stand.
// Each case pins the whole summary with the counters beside it, so that a
// change to how streams are read before they run shows here.
#include "content/content.h"
#include "content_pdf.h"

#include "support/inspection_context.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::content {
namespace {

using namespace test_content;

// Joins `times` copies of the piece, giving an empty string for zero; repeat("0 0 m ", 177) is
// 1,062 bytes.
std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Catalog 1, pages 2; page i (from 0) is object 10 + 10i with its streams
// from 11 + 10i, each in its /Contents array (an entry that starts with @ is
// written into the array as it stands instead, and its number left unused).
// The pages share resources 102, their own or, with `inherited`, their
// parent's, which name form 100 (with resources of its own) /Fm0, font 101
// /F1 and the Type 3 font 103 /T3, whose glyph g runs `glyph` (stream 104),
// so that the form drawn on any page may replay.
test_support::PdfWriter streams_document(const std::vector<std::vector<std::string>>& pages, std::string_view form,
                                         std::string_view glyph, bool inherited = false) {
    test_support::PdfWriter w;
    std::string kids;
    // One reference per page, "10 0 R 20 0 R …", in page order.
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 10 * i) + " 0 R ";
    // Object 102 is attached once, to the Pages node when `inherited` is set and otherwise to each
    // page.
    const std::string resources = "/Resources 102 0 R ";
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                        (inherited ? resources : "") + ">>");
    for (size_t i = 0; i < pages.size(); ++i) {
        // Page i is 10 + 10i and its streams follow, so a page holds at most nine entries before
        // their numbers reach the next page's object.
        const auto page = uint32_t(10 + 10 * i);
        std::string contents;
        for (size_t s = 0; s < pages[i].size(); ++s) {
            // An @ entry goes into /Contents as written, such as "@11 0 R" to name stream 11 again
            // or "@[null [" to open a nested array. s still advances, so the number it would have
            // used stays empty.
            if (pages[i][s].starts_with("@")) {
                contents += pages[i][s].substr(1) + " ";
                continue;
            }
            // Stream s of the page is numbered page + 1 + s whether or not earlier entries were @;
            // with entries {stream, @, stream} on page 10, the streams are 11 and 13.
            w.add_stream(page + 1 + uint32_t(s), "", pages[i][s]);
            contents += std::to_string(page + 1 + s) + " 0 R ";
        }
        w.add_object(page, "<< /Type /Page /Parent 2 0 R " + (inherited ? "" : resources) + "/Contents [" +
                               contents + "] >>");
    }
    // The form has its own /Resources, kept empty.
    w.add_stream(100, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << >>", form);
    w.add_object(101, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    w.add_object(102, "<< /XObject << /Fm0 100 0 R >> /Font << /F1 101 0 R /T3 103 0 R >> >>");
    // Code 103 is the byte of the character g, mapped by /Differences to the glyph /g whose
    // procedure is stream 104; "(g) Tj" with /T3 therefore runs the glyph stream.
    w.add_object(103, "<< /Type /Font /Subtype /Type3 /CharProcs << /g 104 0 R >> /Encoding << /Differences [103 /g] >> >>");
    w.add_stream(104, "", glyph);
    w.finish_table("/Root 1 0 R");
    return w;
}

// The run's outcome as lines: its error, or every filled field of the
// summary in order, then what it decoded, charged and replayed.
std::string outcome(const LoadedPdf& pdf, const SafetyLimits& limits) {
    // A fresh inspection for each run, so the decoded-stream total and the step budget printed at
    // the end count this run alone.
    test_support::TestInspection inspection(limits, pdf.pages);
    size_t replays = 0;
    // Replay is switched on, and each time a form's record is replayed instead of run again it is
    // counted in `replays`.
    auto summary = execute_content(inspection.context(pdf.document), {}, {ContentReplay::On, &replays});
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    // On an error, the summary fields are not printed; only the error and the counters are.
    if (!summary) {
        line("error " + summary.error().to_string());
    } else {
        const ContentExecutionSummary& s = *summary;
        // The labels and their fixed order decide the layout of every expected string, so a field
        // lists its own findings together, whatever order the run produced them in.
        const std::pair<const char*, const std::vector<RuleFailure>*> lists[] = {
            {"nesting", &s.graphics_state_nesting},  {"integer", &s.integer_range},
            {"real1", &s.real_range_pdfa1},          {"real2", &s.real_range_pdfa2},
            {"minimum", &s.real_minimum},            {"name", &s.name_length},
            {"string1", &s.string_length_pdfa1},     {"string2", &s.string_length_pdfa2},
            {"text without lang", &s.text_without_lang}, {"untagged", &s.untagged_content},
            {"inherited", &s.inherited_page_resources}};
        for (const auto& [name, findings] : lists) append_findings(out, name, *findings);
        // Words the running mode does not take as numbers, such as 1e39, appear here as operators,
        // as the expectations show.
        for (const auto& [op, location] : s.undefined_operators) line("operator " + op + " @ " + location);
        if (s.lzw_inline_image) line("lzw @ " + *s.lzw_inline_image);
        if (s.interpolated_inline_image) line("interpolated @ " + *s.interpolated_inline_image);
        for (const SelectedColourSpace& space : s.selected_colour_spaces)
            line("colour space " + object_text(space.colour_space) + " @ " + space.location);
        for (const FontUse& font : s.font_uses) {
            std::string shown;
            // Each shown code is printed as one character, so the bytes of "(g) Tj" read back as
            // 'g'.
            for (uint8_t code : font.codes.shown.codes()) shown += char(code);
            line("font " + font.label + " shown '" + shown + "'");
        }
        for (const auto& [key, use] : s.xobject_uses)
            line("xobject " + key_text(key) + " uses " +
                 std::to_string(use.uses));
        for (const auto& [id, use] : s.form_xobject_uses)
            line("form " + id_text(id) + " uses " + std::to_string(use.uses));
        if (s.uses_default_colour) line("default colour");
        if (s.hex_string_odd) line("hex odd");
        if (s.hex_string_invalid) line("hex invalid");
    }
    // Always the last line, even after an error: bytes decoded, budget steps charged and replays
    // counted.
    line("decoded " + std::to_string(inspection.decoded_streams.total_content()) + ", steps " +
         std::to_string(inspection.budget.used()) + ", replays " + std::to_string(replays));
    return out;
}

// Decoded counts in the expectations are byte totals of the streams read. With 300 nested q, the
// first stream's 600 + 17 bytes and the second's 12 give 629, and the form adds nothing because
// its Do never runs.
TEST(WholeStream, IsJudgedBeforeItsFirstOperatorRuns) {
    // Each literal is 40,002 bytes with its parentheses; around its operators the page stream
    // reads 40,017 bytes and the form 40,009, the decoded 80,026 of the third case.
    const std::string long_x = "(" + std::string(40000, 'x') + ")";
    const std::string long_y = "(" + std::string(40000, 'y') + ")";
    // 128 bytes not counting the slash, one past the 127-byte limit; the form's 129-byte name
    // keeps its findings apart from the page's.
    const std::string long_name = "/" + std::string(128, 'n');
    const std::string longer_name = "/" + std::string(129, 'm');
    // Words beyond the PDF/A-2/3 real range and below its minimum, and how
    // the findings print them.
    const std::string e39 = "1" + std::string(39, '0');
    const std::string two_e39 = "2" + std::string(39, '0');
    // 1e-39 written out in full as the findings print it: "0." followed by 38 zeros and a 1.
    const std::string e_minus39 = "0." + std::string(38, '0') + "1";
    const std::string two_e_minus39 = "0." + std::string(38, '0') + "2";
    // A form of 1,100 bytes: drawn again where no record replays, it costs two steps.
    const std::string large_form = "BI /CS /DeviceGray /F /LZW ID y EI 0 g " + repeat("0 0 m ", 177) + "0 0 1 1 re f";
    struct Case {
        std::string name;
        std::vector<std::vector<std::string>> pages;
        std::string form;
        // Most cases leave this at its defaults, whose reference depth of 256 is what the last
        // case's 300 nested q exceed.
        SafetyLimits limits;
        std::string expected;
        // The default glyph only sets its width, so only the Type 3 case's own glyph adds facts.
        std::string glyph = "0 0 d0";
    };
    SafetyLimits small_streams;
    // Lower than the large form's size, so in the second case that form is neither decoded nor
    // counted, and decoded shows only the 13 bytes of "/Fm0 Do (open".
    small_streams.max_decoded_stream_size = 200;
    // Object numbers follow streams_document: [11 0] and [12 0] are page 1's first and second
    // streams, [21 0] page 2's first, [100 0] the form and [104 0] the glyph procedure. The order
    // of facts from different sources therefore shows only within one field, e.g. real2 listing
    // stream 11 before form 100.
    const std::vector<Case> cases = {
        {"an unclosed ( after an inline image and a form invocation: the image alone is recorded, and the form "
         "first starts on page 2, so that page 3 records it again rather than replaying it",
         {{"BI /CS /DeviceRGB /F /LZW /I true ID x EI /Fm0 Do 0 g /P <</MCID 0>> BDC q (open", "0 0 1 1 re f"},
          {"/Fm0 Do"},
          {"/Fm0 Do"}},
         large_form,
         {},
         "untagged: [12 0] page 1 contains path painting that is neither /Artifact nor tagged real content\n"
         "untagged: [100 0] page 2/XObject /Fm0 contains inline image that is neither /Artifact nor tagged real "
         "content\n"
         "lzw @ page 1/inline image\n"
         "interpolated @ page 1/inline image\n"
         "colour space /DeviceRGB @ page 1/inline image\n"
         "colour space /DeviceGray @ page 2/XObject /Fm0/inline image\n"
         "colour space /DeviceGray @ page 2/XObject /Fm0/DefaultGray\n"
         "colour space /DeviceGray @ page 3/XObject /Fm0/inline image\n"
         "colour space /DeviceGray @ page 3/XObject /Fm0/DefaultGray\n"
         "xobject 100 0 uses 2\n"
         "form 100 0 uses 2\n"
         "default colour\n"
         "decoded 1219, steps 2, replays 0\n"},
        {"an unclosed ( after the invocation of a form over the size limit: the form is neither decoded nor "
         "counted, and no error ends the run",
         {{"/Fm0 Do (open"}},
         large_form,
         small_streams,
         "decoded 13, steps 0, replays 0\n"},
        {"a literal string of 40,000 bytes after a Do of a form that holds one too: the stream's string facts "
         "come before the form's and before the operand findings",
         {{"0 g /Fm0 Do " + long_x + " Tj"}},
         "0 g " + long_y + " Tj",
         {},
         "string2: [11 0] page 1 contains a literal string longer than 32767 bytes\n"
         "string2: [100 0] page 1/XObject /Fm0 contains a literal string longer than 32767 bytes\n"
         "text without lang: [100 0] page 1/XObject /Fm0 text has no local, inherited, or catalog /Lang\n"
         "text without lang: [11 0] page 1 text has no local, inherited, or catalog /Lang\n"
         "untagged: [100 0] page 1/XObject /Fm0 contains text that is neither /Artifact nor tagged real content\n"
         "untagged: [11 0] page 1 contains text that is neither /Artifact nor tagged real content\n"
         "colour space /DeviceGray @ page 1/DefaultGray\n"
         "colour space /DeviceGray @ page 1/XObject /Fm0/DefaultGray\n"
         "xobject 100 0 uses 1\n"
         "form 100 0 uses 1\n"
         "decoded 80026, steps 0, replays 0\n"},
        {"300 nested q followed by bytes the running mode rejects: no q runs, so neither the nesting findings "
         "nor the depth error come, and the next stream paints in the page's first state",
         {{repeat("q ", 300) + "/Fm0 Do 1e-39 w }", "0 0 1 1 re f"}},
         large_form,
         {},
         "minimum: [11 0] page 1 contains nonzero real value " + e_minus39 + " below the PDF/A-2/3 minimum\n"
             "untagged: [12 0] page 1 contains path painting that is neither /Artifact nor tagged real content\n"
             "default colour\n"
             "decoded 629, steps 0, replays 0\n"},
        {"a balanced stream that the running mode rejects mid-way: only the facts of its raw bytes are recorded",
         {{"0 g /F1 12 Tf (a) Tj /Fm0 Do 2147483648 0 m " + long_name + " gs <A0 G1> Tj (b) Tj"}},
         large_form,
         {},
         "name: [11 0] page 1 contains a name of 128 bytes, exceeding the 127-byte limit\n"
         "hex invalid\n"
         "decoded 194, steps 0, replays 0\n"},
        {"a readable stream records its inline images before the form it draws first",
         {{"/Fm0 Do BI /CS /DeviceRGB /F /LZW /I true ID x EI"}},
         large_form,
         {},
         "untagged: [100 0] page 1/XObject /Fm0 contains inline image that is neither /Artifact nor tagged real "
         "content\n"
         "untagged: [100 0] page 1/XObject /Fm0 contains path painting that is neither /Artifact nor tagged real "
         "content\n"
         "lzw @ page 1/inline image\n"
         "interpolated @ page 1/inline image\n"
         "colour space /DeviceRGB @ page 1/inline image\n"
         "colour space /DeviceGray @ page 1/XObject /Fm0/inline image\n"
         "colour space /DeviceGray @ page 1/XObject /Fm0/DefaultGray\n"
         "xobject 100 0 uses 1\n"
         "form 100 0 uses 1\n"
         "decoded 1162, steps 0, replays 0\n"},
        {"the facts of a stream's words and names, wherever they stand, come before those of the form it draws",
         {{long_name + " gs /Fm0 Do 1e39 w"}},
         "2e39 w " + longer_name + " gs",
         {},
         "real2: [11 0] page 1 contains real value " + e39 + " outside the PDF/A-2/3 range\n"
         "real2: [100 0] page 1/XObject /Fm0 contains real value " + two_e39 + " outside the PDF/A-2/3 range\n"
         "name: [11 0] page 1 contains a name of 128 bytes, exceeding the 127-byte limit\n"
         "name: [100 0] page 1/XObject /Fm0 contains a name of 129 bytes, exceeding the 127-byte limit\n"
         "operator 1e39 @ page 1\n"
         "operator 2e39 @ page 1/XObject /Fm0\n"
         "xobject 100 0 uses 1\n"
         "form 100 0 uses 1\n"
         "decoded 287, steps 0, replays 0\n"},
        {"a /Contents array is one stream: the facts of all its streams come before what they draw, each "
         "named by the stream that holds it",
         {{"/Fm0 Do", "1e39 w"}},
         "2e39 w",
         {},
         "real2: [12 0] page 1 contains real value " + e39 + " outside the PDF/A-2/3 range\n"
         "real2: [100 0] page 1/XObject /Fm0 contains real value " + two_e39 + " outside the PDF/A-2/3 range\n"
         "operator 1e39 @ page 1\n"
         "operator 2e39 @ page 1/XObject /Fm0\n"
         "xobject 100 0 uses 1\n"
         "form 100 0 uses 1\n"
         "decoded 19, steps 0, replays 0\n"},
        {"a form drawn again: its record carries the facts of its bytes to where it replays, after those of the "
         "stream that replays it",
         {{"/Fm0 Do /Fm0 Do"}, {"/Fm0 Do 1e-39 w"}},
         longer_name + " gs 2e-39 w",
         {},
         "minimum: [100 0] page 1/XObject /Fm0 contains nonzero real value " + two_e_minus39 + " below the PDF/A-2/3 minimum\n"
         "minimum: [21 0] page 2 contains nonzero real value " + e_minus39 + " below the PDF/A-2/3 minimum\n"
         "name: [100 0] page 1/XObject /Fm0 contains a name of 129 bytes, exceeding the 127-byte limit\n"
         "name: [100 0] page 2/XObject /Fm0 contains a name of 129 bytes, exceeding the 127-byte limit\n"
         "operator 1e-39 @ page 2\n"
         "operator 2e-39 @ page 1/XObject /Fm0\n"
         "xobject 100 0 uses 3\n"
         "form 100 0 uses 3\n"
         "decoded 171, steps 0, replays 1\n"},
        {"a form the running mode rejects records the facts of its bytes where it is drawn, each time, and runs "
         "nothing",
         {{"/Fm0 Do /Fm0 Do 1e39 w"}, {"/Fm0 Do"}},
         "2e39 w " + longer_name + " gs }",
         {},
         "real2: [11 0] page 1 contains real value " + e39 + " outside the PDF/A-2/3 range\n"
         "real2: [100 0] page 1/XObject /Fm0 contains real value " + two_e39 + " outside the PDF/A-2/3 range\n"
         "name: [100 0] page 1/XObject /Fm0 contains a name of 129 bytes, exceeding the 127-byte limit\n"
         "name: [100 0] page 2/XObject /Fm0 contains a name of 129 bytes, exceeding the 127-byte limit\n"
         "operator 1e39 @ page 1\n"
         "xobject 100 0 uses 3\n"
         "form 100 0 uses 3\n"
         "decoded 171, steps 0, replays 1\n"},
        {"a glyph procedure's facts come after those of the stream that shows it",
         {{"BT /T3 1 Tf (g) Tj ET 1e39 w"}},
         "",
         {},
         "real2: [11 0] page 1 contains real value " + e39 + " outside the PDF/A-2/3 range\n"
         "real2: [104 0] font object 103 0/CharProc /g contains real value " + two_e39 + " outside the PDF/A-2/3 range\n"
         "name: [104 0] font object 103 0/CharProc /g contains a name of 129 bytes, exceeding the 127-byte limit\n"
         "text without lang: [11 0] page 1 text has no local, inherited, or catalog /Lang\n"
         "untagged: [11 0] page 1 contains text that is neither /Artifact nor tagged real content\n"
         "operator 1e39 @ page 1\n"
         "operator 2e39 @ font object 103 0/CharProc /g\n"
         "font font object 103 0 shown 'g'\n"
         "default colour\n"
         "decoded 175, steps 0, replays 0\n",
         "0 0 d0 2e39 w " + longer_name + " gs"},
        {"an inline image's data holds no facts",
         {{"BI /CS /G ID 1e39 " + long_name + " EI 2e39 w"}},
         "",
         {},
         "real2: [11 0] page 1 contains real value " + two_e39 + " outside the PDF/A-2/3 range\n"
         "untagged: [11 0] page 1 contains inline image that is neither /Artifact nor tagged real content\n"
         "operator 2e39 @ page 1\n"
         "colour space /DeviceGray @ page 1/inline image\n"
         "decoded 157, steps 0, replays 0\n"},
        {"a readable stream that ends in an error: what it recorded goes with the run",
         {{repeat("q ", 300) + long_name + " gs 1e39 w"}},
         "",
         {},
         "error reference chain exceeds the configured depth of 256\n"
         "decoded 739, steps 0, replays 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // load turns the written bytes into the document and the page list that outcome passes to
        // the inspection.
        const LoadedPdf pdf = load(streams_document(c.pages, c.form, c.glyph));
        // The whole outcome is compared as one string, so a change in order, wording or counters
        // fails the case and prints both texts.
        EXPECT_EQ(outcome(pdf, c.limits), c.expected);
    }
}

// The streams of a page's /Contents array are read as one content stream,
// a line feed between two: an operation may be divided between them. Each
// finding names the stream that holds the operator that causes it, or the
// token whose fact it is. When the joined streams do not read as one, each
// stream is read on its own, as one damaged stream silences no other.
TEST(WholeStream, APageContentArrayIsOneStream) {
    const std::string e39 = "1" + std::string(39, '0');
    // 1,200 bytes of path construction. When stream 11 is named again, running it again charges
    // two steps, and decoded 1,204 is its 1,203 bytes counted once plus stream 13's one byte.
    const std::string big = repeat("0 0 m ", 200);
    SafetyLimits small_streams;
    // Each stream of the last case fits alone, at 18 and 20 bytes, but joined with a line feed
    // they make 39, so each is read on its own; decoded is 38, the two counted apart.
    small_streams.max_decoded_stream_size = 20;
    struct Case {
        std::string name;
        std::vector<std::string> streams;
        std::string expected;
        // Default limits and resources on each page unless a case sets them.
        SafetyLimits limits = {};
        bool inherited = false;
    };
    // Shared endings of the untagged-painting and DefaultGray lines, which most cases expect.
    const std::string untagged = " contains path painting that is neither /Artifact nor tagged real content\n";
    const std::string gray = "colour space /DeviceGray @ page 1/DefaultGray\n";
    // The single page's streams are numbered from 11 in array order, so [12 0] and [13 0] name
    // later entries, and an @ entry takes a number without a stream. The form is "0 g" and the
    // glyph "0 0 d0", so the findings come from the page streams alone.
    const std::vector<Case> cases = {
        {"a marked-content sequence whose property list stands in the stream before its BDC tags the painting "
         "inside it; painting whose operands stand in the stream before its operator is named by the operator's",
         {"0 g /P <</MCID 0>>", "BDC 0 0 1 1 re f EMC 0 0 1 1 re", "f"},
         "untagged: [13 0] page 1" + untagged + gray + "decoded 50, steps 0, replays 0\n"},
        {"a dictionary operand divided between two streams",
         {"/Span <</ActualText", "(x) >> BDC BT /F1 1 Tf (a) Tj ET EMC"},
         "text without lang: [12 0] page 1 text has no local, inherited, or catalog /Lang\n"
         "untagged: [12 0] page 1 contains text that is neither /Artifact nor tagged real content\n"
         "font font object 101 0 shown 'a'\n"
         "default colour\n"
         "decoded 55, steps 0, replays 0\n"},
        {"a stream that ends in a comment without an end of line, then a stream that paints",
         {"0 g % a comment", "0 0 1 1 re f"},
         "untagged: [12 0] page 1" + untagged + gray + "decoded 27, steps 0, replays 0\n"},
        {"a word's fact is named by the stream that holds it, its operand finding by the stream of its operator",
         {"0 g " + e39, "w"},
         "real1: [12 0] page 1/w contains real value inf outside the PDF/A-1 range\n"
         "real2: [11 0] page 1 contains real value " + e39 + " outside the PDF/A-2/3 range\n" + gray +
             "decoded 45, steps 0, replays 0\n"},
        {"a string that opens in one stream and closes in the next is a fact of the first, its operand finding "
         "one of the stream of its operator",
         {"0 g (" + std::string(32768, 'x'), "y) Tz /" + std::string(128, 'n') + " gs"},
         "name: [12 0] page 1 contains a name of 128 bytes, exceeding the 127-byte limit\n"
         "string2: [11 0] page 1 contains a literal string longer than 32767 bytes\n"
         "string2: [12 0] page 1/Tz contains a string of 32770 bytes\n" + gray +
             "decoded 32911, steps 0, replays 0\n"},
        {"resources found through the page are one finding per stream, with the names its operators used",
         {"0 g /F1 1 Tf", "/Fm0", "Do"},
         "inherited: [11 0] page 1 refers to resources inherited from its page: /F1\n"
         "inherited: [13 0] page 1 refers to resources inherited from its page: /Fm0\n" + gray +
             "colour space /DeviceGray @ page 1/XObject /Fm0/DefaultGray\n"
             "xobject 100 0 uses 1\n"
             "form 100 0 uses 1\n"
             "decoded 21, steps 0, replays 0\n",
         {},
         true},
        {"a name each stream uses through the page is in each stream's finding, however often it ran before",
         {"0 g /F1 1 Tf /F1 1 Tf", "/T3 1 Tf /F1 1 Tf"},
         "inherited: [11 0] page 1 refers to resources inherited from its page: /F1\n"
         "inherited: [12 0] page 1 refers to resources inherited from its page: /F1, /T3\n" + gray +
             "decoded 38, steps 0, replays 0\n",
         {},
         true},
        {"nested arrays give their streams in place; what is no stream is passed over",
         {"0 g /P <</MCID 0>>", "@[null [", "BDC 0 0 1 1 re f EMC", "@] << >>] 5"},
         gray + "decoded 38, steps 0, replays 0\n"},
        {"a stream named again where each stream ends an operation reads one by one, as its reading joined would, "
         "and runs again charged by its size",
         {big + "0 g", "@11 0 R", "S"},
         "untagged: [13 0] page 1" + untagged + gray + "default colour\ndecoded 1204, steps 2, replays 0\n"},
        {"a stream named again that leaves operands to the next is read again, and charged as content run again",
         {big + "0 g 0 0", "@11 0 R", "m S"},
         "untagged: [13 0] page 1" + untagged + gray + "default colour\ndecoded 1210, steps 2, replays 0\n"},
        {"a stream whose string never closes between two sound ones: each stream is read on its own",
         {"0 g 0 0 1 1 re f", "(open", "/P <</MCID 0>> BDC 0 0 1 1 re f EMC"},
         "untagged: [11 0] page 1" + untagged + gray + "decoded 56, steps 0, replays 0\n"},
        {"streams that balance joined but that the decoder refuses: each stream is read on its own",
         {"0 g /P <</MCID 0>>", "BDC 0 0 1 1 re f EMC", "}", "0 0 1 1 re f"},
         "untagged: [12 0] page 1" + untagged + "untagged: [14 0] page 1" + untagged + gray +
             "decoded 51, steps 0, replays 0\n"},
        {"streams that joined pass the decoded-size limit of one stream: each stream is read on its own",
         {"0 g /P <</MCID 0>>", "BDC 0 0 1 1 re f EMC"},
         "untagged: [12 0] page 1" + untagged + gray + "decoded 38, steps 0, replays 0\n",
         small_streams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one page whose streams are the case's entries, drawing the small form "0
        // g", with the page's resources on the Pages node when `inherited` is set.
        const LoadedPdf pdf = load(streams_document({c.streams}, "0 g", "0 0 d0", c.inherited));
        EXPECT_EQ(outcome(pdf, c.limits), c.expected);
    }
}

}  // namespace
}  // namespace tessora::content
