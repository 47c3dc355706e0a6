// The interpreter's own pieces: the events it hands a recorder, the one road
// for content started from content (forms, patterns, glyph procedures: one
// level deeper, the cycle guard, prepared once, the step budget charged only
// where work multiplies) and the operator set.
#include "content/interpreter.h"
#include "content/summary_recorder.h"
#include "pdf/arena.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "content_pdf.h"

#include "support/doc_builder.h"
#include "support/inspection_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::content {
namespace {

using test_support::TestInspection;

// (page number, MCID) pairs whose structure element tells a recorder something.
using StructureFacts = std::set<std::pair<uint64_t, int64_t>>;

// A recorder that writes each event as a line, with the state it carries.
class EventLog final : public ContentRecorder {
public:
    // The structure facts given here answer structure_fact and structure_facts_on, and nested()
    // copies them, so a form run in a nested log answers as the page's log does.
    explicit EventLog(StructureFacts structure = {}) : structure_(std::move(structure)) {}

    // Each event is appended in the order the interpreter reports it; the tests compare this
    // vector whole, or after filtering by prefix.
    std::vector<std::string> lines;

    // The thresholds come from SummaryRecorder rather than being chosen here, so the log is run
    // under the same thresholds as the summary recorder.
    ValueThresholds value_thresholds() const override { return SummaryRecorder::thresholds(); }
    // Writes "operands", the operator, then each operand through object_text; for example "1 0 0
    // RG" becomes "operands RG 1 0 0", which the event cases expect.
    void operands(const ContentPlace&, std::string_view op, std::span<const pdf::Object> operands) override {
        std::string line = "operands ";
        line += op;
        for (const pdf::Object& operand : operands) {
            line += ' ';
            line += test_content::object_text(operand);
        }
        write(std::move(line));
    }
    void undefined_operator(const ContentPlace& place, std::string_view op) override {
        write("undefined " + std::string(op) + " at " + place.location);
    }
    // A default-constructed SyntaxLimitFacts means nothing was found, so no line is written;
    // otherwise the reals, the name lengths and an odd hex string are listed, as "<abc>" and the
    // 42-digit number do in the last event case.
    void syntax_facts(const SyntaxLimitFacts& facts, std::optional<PdfObjectId>, std::string_view location) override {
        if (facts == SyntaxLimitFacts{}) return;
        std::string line = "syntax facts at " + std::string(location);
        for (const double value : facts.word_reals_above) line += " real " + plain_decimal(value);
        for (const size_t length : facts.name_lengths) line += " name " + std::to_string(length);
        if (facts.hex_string_odd) line += " odd hex";
        write(std::move(line));
    }
    // The depth is the one after the change: "q q Q Q Q" writes push 1, push 2, pop 1, pop 0, and
    // the unmatched third Q writes nothing at all.
    void state_pushed(const ContentPlace&, size_t depth) override { write("push " + std::to_string(depth)); }
    void state_popped(const ContentPlace&, size_t depth) override { write("pop " + std::to_string(depth)); }
    // The line holds only the flags that are set; space() drops a colour space that is null, and "
    // not real content" is appended when the place is not real content.
    void path_painted(const ContentPlace& place, const ExecutionState& state, bool strokes, bool fills) override {
        const GraphicsState& gs = state.current;
        write(std::string("path") + (strokes ? " stroke" : "") + (fills ? " fill" : "") +
              (gs.fill_colour_set ? " fill colour set" : "") + space(" stroke space ", gs.stroke_space) +
              space(" fill space ", gs.fill_space) + (gs.fill_overprint ? " overprint" : "") +
              marked(state.marked_content) + (place.real_content ? "" : " not real content"));
    }
    // The strings are joined, so "[(c) 5 (d)] TJ" shows "cd"; the font's label or "no font"
    // follows, then the mode, the open marked content and the page id.
    void text_shown(const ContentPlace& place, const ExecutionState& state, const ShownText& text) override {
        write("text (" + std::string(text.strings.joined()) + ") " + (text.font ? text.font->label : "no font") + " mode " +
              std::to_string(state.current.render_mode) + marked(state.marked_content) +
              (state.marked_content.any_actual_text() ? " actual text" : "") + " page " +
              test_content::id_text(place.page));
    }
    void initial_colour(const ContentPlace& place) override { write("initial colour at " + place.location); }
    // Only two kinds of painting are told apart here: a shading, and anything else written as an
    // inline image.
    void painted(const ContentPlace&, const MarkedContentStack& marked_content, Painting painting) override {
        write(std::string(painting == Painting::Shading ? "shading" : "inline image") + marked(marked_content));
    }
    void rendering_intent(std::string_view intent, const std::string& location) override {
        write("intent " + std::string(intent) + " at " + location);
    }
    void inline_image(const InlineImage& image, const std::string& location) override {
        write("inline image at " + location + (image.lzw_filter ? " lzw" : "") + (image.interpolate ? " interpolated" : ""));
    }
    // Always returns success, so the run goes on after the colour space is selected.
    Result<void, PdfError> colour_space(const Resolver&, const pdf::Object& space, const SelectionPlace& where) override {
        write("colour space " + test_content::object_text(space) + " at " + where.text());
        return {};
    }
    Result<void, PdfError> graphics_state(const ContentPlace&, const pdf::Object&, ResourceKey key) override {
        write("graphics state " + test_content::key_text(key));
        return {};
    }
    Result<void, PdfError> group(const ContentPlace& place, const pdf::Dictionary&) override {
        write("group at " + place.location);
        return {};
    }
    // kOperators is indexed by opening.op, so the index relies on op's values being 0, 1 and 2 in
    // the order BMC, BDC, DP; a missing tag is written as "-".
    void marked_content_opened(const ContentPlace& place, const MarkedContentOpening& opening) override {
        static constexpr const char* kOperators[] = {"BMC", "BDC", "DP"};
        std::string line = std::string(kOperators[size_t(opening.op)]) + " " +
                           (opening.tag ? test_content::object_text(*opening.tag) : "-");
        if (opening.properties) line += " with properties";
        if (opening.opened && opening.opened->mcid) line += " mcid " + std::to_string(*opening.opened->mcid);
        if (opening.opened && opening.opened->has_lang) line += " lang";
        // The enclosing stack is the marked content open before this operator, so the artifact in
        // "BMC /Artifact ... DP" shows up on the DP's line.
        write(line + " inside" + marked(opening.enclosing) + " forms " + std::to_string(place.form_path.size()));
    }
    // Answers from the (page number, MCID) set given to the constructor, so a fact holds only on
    // the page it was listed for.
    bool structure_fact(const ContentPlace& place, int64_t mcid) override {
        return structure_.contains({place.page_number, mcid});
    }
    // True when any fact was listed for this page, whatever its MCID.
    bool structure_facts_on(const ContentPlace& place) const override {
        return std::any_of(structure_.begin(), structure_.end(),
                           [&place](const auto& fact) { return fact.first == place.page_number; });
    }
    void marked_content_closed(const ContentPlace&) override { write("EMC"); }
    // The context is written as an integer; every Do in the page content in these cases expects
    // context 0.
    void xobject(const pdf::Object&, ResourceKey key, XObjectContext context) override {
        write("xobject " + test_content::key_text(key) + " context " +
              std::to_string(int(context)));
    }
    // Returns success, so the interpreter goes on to run the form's content, whose events follow
    // this line in the expected lists.
    Result<void, PdfError> form(const ContentPlace& place, std::optional<PdfObjectId> id, const pdf::Dictionary&) override {
        write("form " + test_content::id_text(id) + " at " + place.location);
        return {};
    }
    Result<void, PdfError> image(const ContentPlace& place, const MarkedContentStack& marked_content,
                                 const pdf::Dictionary&, XObjectContext) override {
        write("image " + test_content::id_text(place.content_id) + " at " + place.location + marked(marked_content));
        return {};
    }
    // One line per inherited name; since the names come in a std::set, they are written in
    // ascending order.
    void inherited_resources(const ContentPlace&, const std::set<std::string>& names) override {
        for (const std::string& name : names) write("inherited /" + name);
    }
    void page_fact(PageFact fact) override { write("page fact " + std::to_string(int(fact))); }
    // A fresh log that carries the same structure facts; its lines come back into this log through
    // merge.
    std::unique_ptr<ContentRecorder> nested() const override { return std::make_unique<EventLog>(structure_); }
    // The static_cast relies on the record being an EventLog made by nested(); each line gets
    // "replayed " in front and passes through with_location with the merge place's marker and
    // location.
    RecordingSize merge(const ContentRecorder& record, const MergePlace& place) override {
        for (const std::string& line : static_cast<const EventLog&>(record).lines)
            write("replayed " + with_location(line, place.marker, place.location));
        return record.size();
    }
    // The size is counted as the number of lines, with zero for the second field.
    RecordingSize size() const override { return {lines.size(), 0}; }

private:
    StructureFacts structure_;

    // All events are written through here, which keeps the order of lines the same as the order of
    // calls.
    void write(std::string line) { lines.push_back(std::move(line)); }
    // A space that was never selected is null and adds nothing, which is why most path lines show
    // no space.
    static std::string space(std::string_view label, const pdf::Object& selected) {
        return selected.is_null() ? "" : std::string(label) + test_content::object_text(selected);
    }
    // Joins the flags with a leading space, then drops the first space and adds brackets, so the
    // result is "[mcid 2 lang]"; a stack with nothing to report gives "".
    static std::string marked(const MarkedContentStack& open) {
        std::string out;
        if (open.innermost_mcid()) out += " mcid " + std::to_string(*open.innermost_mcid());
        if (open.any_artifact()) out += " artifact";
        if (open.any_lang()) out += " lang";
        if (open.any_structure_fact()) out += " structure";
        return out.empty() ? "" : " [" + out.substr(1) + "]";
    }
};

// One content stream for page 3, the page's other entries, a callback that adds objects to the
// writer, and the events expected from the run.
struct EventCase {
    const char* name;
    std::string content;
    std::string page_entries;  // page 3's entries besides /Contents
    std::function<void(test_support::PdfWriter&)> objects;
    std::vector<std::string> events;
};

// Builds and loads a one-page document, runs run_content on its pages in a fresh inspection
// context, and returns every line the log wrote.
std::vector<std::string> events_of(const EventCase& c, StructureFacts structure = {}) {
    const test_content::LoadedPdf pdf = test_content::load(test_content::page_document(c.content, c.page_entries, c.objects));
    EventLog log(std::move(structure));
    auto ran = test_support::inspect_in_fresh_context(
        pdf.document, [&](const InspectionContext& context) { return run_content(context, log, OwnedObjects{}); },
        {}, pdf.pages);
    // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that returns a
    // value; the lines are returned either way for the comparison.
    EXPECT_TRUE(ran);
    return log.lines;
}

TEST(InterpreterEvents, EachOperationGivesItsEventsWithTheStateTheInterpreterKeeps) {
    // Page resources that map /F1 to object 5, for the case that selects a font by name.
    const std::string font = "/Resources << /Font << /F1 5 0 R >> >>";
    auto type1_font = [](test_support::PdfWriter& w) {
        w.add_object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    };
    // Each case's events list is the log's whole output, in order, so an extra, missing or
    // reordered event fails the case.
    const std::vector<EventCase> cases = {
        {"graphics-state stack with its depth; an unmatched Q pops nothing",
         "q q Q Q Q", "", {}, {"push 1", "push 2", "pop 1", "pop 0"}},
        {"operands, then the operator's own event",
         "1 0 0 RG 5 w 0 0 m 1 1 l S", "", {},
         {"operands RG 1 0 0", "colour space /DeviceRGB at page 1/DefaultRGB", "operands w 5", "operands m 0 0",
          "operands l 1 1", "path stroke"}},
        {"a paint operator with operands paints nothing", "0 f f", "", {},
         {"operands f 0", "initial colour at page 1", "path fill"}},
        {"painting with the initial colour: a DefaultGray in force is selected as 0 g selects it, once for good",
         "0 0 1 1 re S (a) Tj 0 g 0 0 1 1 re B", "/Resources << /ColorSpace << /DefaultGray [/CalGray << >>] >> >>", {},
         {"operands re 0 0 1 1", "colour space [/CalGray <<>>] at page 1/DefaultGray", "path stroke",
          "operands Tj (a)", "text (a) no font mode 0 page 3 0", "operands g 0", "operands re 0 0 1 1",
          "path stroke fill fill colour set"}},
        {"text with its font, rendering mode and enclosing marked content",
         "BT /F1 9 Tf 3 Tr /Span << /MCID 2 /Lang (en) >> BDC (ab) Tj EMC [(c) 5 (d)] TJ ET", font, type1_font,
         {"operands Tf /F1 9", "operands Tr 3", "operands BDC /Span <<>>",
          "BDC /Span with properties mcid 2 lang inside forms 0", "operands Tj (ab)", "initial colour at page 1",
          "text (ab) font object 5 0 mode 3 [mcid 2 lang] page 3 0", "EMC", "operands TJ [(c) 5 (d)]",
          "initial colour at page 1", "text (cd) font object 5 0 mode 3 page 3 0"}},
        {"text without a font still shows, an empty string too", "(x) Tj () Tj", "", {},
         {"operands Tj (x)", "initial colour at page 1", "text (x) no font mode 0 page 3 0", "operands Tj ()",
          "initial colour at page 1", "text () no font mode 0 page 3 0"}},
        {"marked content: BMC, DP and the sequences around them",
         "/Artifact BMC /Tag << /A 1 >> DP /P << /MCID 0 >> BDC EMC EMC", "", {},
         {"operands BMC /Artifact", "BMC /Artifact inside forms 0", "operands DP /Tag <<>>",
          "DP /Tag with properties inside [artifact] forms 0", "operands BDC /P <<>>",
          "BDC /P with properties mcid 0 inside [artifact] forms 0", "EMC", "EMC"}},
        {"undefined operators and rendering intents, by location",
         "Foo /Odd ri /Perceptual ri", "", {},
         {"undefined Foo at page 1", "operands ri /Odd", "intent Odd at page 1", "operands ri /Perceptual",
          "intent Perceptual at page 1"}},
        {"a form runs inside its invocation, under the forms it is in",
         "/P << /MCID 1 >> BDC /X Do EMC", "/Resources << /XObject << /X 6 0 R >> >>",
         [](test_support::PdfWriter& w) {
             // The form opens and closes its own marked content and pushes state; its BMC sees the
             // page's mcid 1 as enclosing content and one form on the path.
             w.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/Q BMC q EMC");
         },
         {"operands BDC /P <<>>", "BDC /P with properties mcid 1 inside forms 0", "operands Do /X",
          "xobject 6 0 context 0", "form 6 0 at page 1/XObject /X", "operands BMC /Q",
          "BMC /Q inside [mcid 1] forms 1", "push 1", "EMC", "EMC"}},
        {"an image XObject and an inline image, with the colour spaces they select",
         "/Im Do BI /CS /G /F /LZW /I true ID x EI", "/Resources << /XObject << /Im 7 0 R >> >>",
         [](test_support::PdfWriter& w) {
             // In the expected list, the inline image's colour space and image events come before
             // the Do's events, and only its painting event appears in the operators' order.
             w.add_stream(7, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");
         },
         {"colour space /DeviceGray at page 1/inline image", "inline image at page 1/inline image lzw interpolated",
          "operands Do /Im", "xobject 7 0 context 0", "image 7 0 at page 1/XObject /Im",
          "colour space /DeviceGray at page 1/XObject /Im", "inline image"}},
        {"graphics states and resources found through the page's parent",
         "/GS1 gs", "",
         [](test_support::PdfWriter& w) {
             // Object 2 is replaced by a Pages node that holds the ExtGState, so page 3 finds /GS1
             // only through its parent and the log notes it as inherited.
             w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ExtGState << /GS1 8 0 R >> >> >>");
             w.add_object(8, "<< /CA 0.5 >>");
         },
         {"operands gs /GS1", "graphics state 8 0", "inherited /GS1"}},
        {"the raw bytes' facts, of strings, numbers and names alike, before the run",
         "<abc> pop 123456789012345678901234567890123456789012 w", "", {},
         {"syntax facts at page 1 real 123456789012345680000000000000000000000000 odd hex", "operands pop (\xAB\xC0)",
          "undefined pop at page 1", "operands w inf"}},
    };
    // SCOPED_TRACE names the case in any failure, since all cases share one EXPECT_EQ.
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(events_of(c), c.events);
    }
}

// Two Do's of the same form: the first run writes its events directly into the log, and the second
// run's record is merged, so its lines come back prefixed with "replayed".
TEST(InterpreterEvents, ContentDrawnAgainMergesTheRecordOfItsFirstRun) {
    const std::vector<std::string> events = events_of(
        {"", "/X Do /X Do", "/Resources << /XObject << /X 6 0 R >> >>",
         [](test_support::PdfWriter& w) { w.add_stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "q Foo"); },
         {}});
    const std::vector<std::string> expected = {
        "operands Do /X", "xobject 6 0 context 0", "form 6 0 at page 1/XObject /X", "push 1",
        "undefined Foo at page 1/XObject /X", "operands Do /X", "xobject 6 0 context 0",
        "form 6 0 at page 1/XObject /X",
        // The second run made a record, merged where it ran.
        "replayed push 1", "replayed undefined Foo at page 1/XObject /X"};
    EXPECT_EQ(events, expected);
}

// Tf selects by name the font of the resources in force at that moment:
// names selected again, within a stream or around content it starts, find
// what a first selection under the same resources would find.
TEST(InterpreterEvents, TfSelectsTheFontItsNameFindsInTheResourcesInForce) {
    // Object 5 is Helvetica and object 6 is Courier; form 7 maps /F1 to 6 in its own resources,
    // and form 8 has no resources and selects /F1 twice.
    auto fonts = [](test_support::PdfWriter& w) {
        w.add_object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        w.add_object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
        w.add_stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 6 0 R >> >>",
                     "/F1 9 Tf (b) Tj");
        w.add_stream(8, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/F1 9 Tf (b) Tj /F1 9 Tf (c) Tj");
    };
    const std::vector<EventCase> cases = {
        {"a form's own resources give its name another font; around the form the name keeps the page's",
         "/F1 9 Tf (a) Tj /Fm Do /F1 9 Tf (c) Tj",
         "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 7 0 R >> >>", fonts,
         {"text (a) font object 5 0", "text (b) font object 6 0", "text (c) font object 5 0"}},
        {"long names that agree in their first bytes are two names",
         "/FontName2 9 Tf (a) Tj /FontName1 9 Tf (b) Tj /FontName2 9 Tf (c) Tj /FontName1 9 Tf (d) Tj",
         "/Resources << /Font << /FontName1 5 0 R /FontName2 6 0 R >> >>", fonts,
         {"text (a) font object 6 0", "text (b) font object 5 0", "text (c) font object 6 0",
          "text (d) font object 5 0"}},
        {"more names than a stream keeps lately, each selected twice",
         "/A 1 Tf (a) Tj /B 1 Tf (b) Tj /C 1 Tf (c) Tj /D 1 Tf (d) Tj /E 1 Tf (e) Tj /A 1 Tf (f) Tj /E 1 Tf (g) Tj "
         "/B 1 Tf (h) Tj",
         "/Resources << /Font << /A 5 0 R /B 6 0 R /C 5 0 R /D 6 0 R /E 5 0 R >> >>", fonts,
         {"text (a) font object 5 0", "text (b) font object 6 0", "text (c) font object 5 0",
          "text (d) font object 6 0", "text (e) font object 5 0", "text (f) font object 5 0",
          "text (g) font object 5 0", "text (h) font object 6 0"}},
        {"a name the form finds only through the page, selected twice, is noted as inherited",
         "/Fm Do", "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 8 0 R >> >>", fonts,
         {"text (b) font object 5 0", "text (c) font object 5 0", "inherited /F1"}},
        {"a name that finds nothing, or no font object, selects no font object, however often",
         "/F1 9 Tf (a) Tj /F9 9 Tf (b) Tj /F1 9 Tf (c) Tj /F2 9 Tf (d) Tj /F2 9 Tf (e) Tj",
         "/Resources << /Font << /F1 5 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >> >>", fonts,
         {"text (a) font object 5 0", "text (b) no font", "text (c) font object 5 0",
          "text (d) direct font /F2 in page 1", "text (e) direct font /F2 in page 1"}},
    };
    // Only the text and inherited lines are kept, so each case checks which font every show used.
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        for (std::string& line : events_of(c)) {
            // Inherited lines are kept whole; they show when a name was found only through the
            // page.
            if (line.starts_with("inherited")) shown.push_back(line);
            if (!line.starts_with("text")) continue;
            // The font alone: the rest of the line is the same throughout.
            shown.push_back(line.substr(0, line.find(" mode ")));
        }
        EXPECT_EQ(shown, c.events);
    }
}

// The interpreter keeps the state, the recorder decides what it means: the
// events of path painting and text carry the state in force, and the summary
// holds the findings the summary recorder makes of it.
TEST(InterpreterEvents, TheRecorderDecidesFromTheStateTheEventsCarry) {
    // The languages field doubles as the log's structure facts and, mapped to page object ids, as
    // the language references given to the summary run.
    struct Case {
        const char* name;
        std::string content;
        std::string page_entries;
        std::function<void(test_support::PdfWriter&)> objects;
        std::vector<std::string> painting;  // the events of painting and text, in order
        std::string findings;
        StructureFacts languages = {};  // (page number, MCID) pairs whose structure element carries a language
    };
    // Colour space CS0 is ICCBased with four components; GS turns
    // overprinting on in mode 1.
    const std::string icc_resources =
        "/Resources << /ColorSpace << /CS0 [/ICCBased 6 0 R] >> /ExtGState << /GS << /op true /OPM 1 >> >> "
        "/XObject << /A 7 0 R /B 7 0 R /C 7 0 R /D 7 0 R >> >>";
    // Stream 6 is a profile with /N 4, the four components the findings call CMYK; form 7 fills
    // one rectangle, so each Do paints once.
    auto icc_objects = [](test_support::PdfWriter& w) {
        w.add_stream(6, "/N 4", "profile");
        w.add_stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f");
    };
    // The suffix a path line carries while CS0 is the fill space and GS's overprint is on.
    const std::string icc = " fill space [/ICCBased 6 0 R] overprint";
    const std::vector<Case> cases = {
        {"a device colour operator leaves the space cs selected",
         "/CS0 cs /GS gs 0 g 0 0 1 1 re f", icc_resources, icc_objects,
         {"path fill fill colour set" + icc},
         "overprint: [-] page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting\n"},
        {"a form starts with the space of its invoker, which replay compares",
         "/CS0 cs /GS gs /A Do /DeviceRGB cs /B Do /C Do /CS0 cs /D Do", icc_resources, icc_objects,
         {"path fill fill colour set" + icc, "replayed path fill fill colour set fill space /DeviceRGB overprint",
          "replayed path fill fill colour set fill space /DeviceRGB overprint", "replayed path fill fill colour set" + icc},
         "overprint: [-] page 1/XObject /A paints ICCBased CMYK with overprint mode 1 and enabled overprinting\n"
         "overprint: [-] page 1/XObject /D paints ICCBased CMYK with overprint mode 1 and enabled overprinting\n"},
        {"a form whose language comes from the structure on one page and not on the next",
         "/P <</MCID 0>> BDC /Fm Do /Fm Do EMC", "/Resources << /XObject << /Fm 7 0 R >> >>",
         [](test_support::PdfWriter& w) {
             // A two-page tree: page 20 runs the same form under the same marked content, but no
             // structure fact is listed for page 2.
             w.add_object(2, "<< /Type /Pages /Kids [3 0 R 20 0 R] /Count 2 >>");
             w.add_object(20, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 21 0 R "
                              "/Resources << /XObject << /Fm 7 0 R >> >> >>");
             w.add_stream(21, "", "/P <</MCID 0>> BDC /Fm Do /Fm Do EMC");
             // The form only shows text, so whether its text has a language depends on the page
             // that runs it.
             w.add_stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "(a) Tj");
         },
         {"text (a) no font mode 0 [mcid 0 structure] page 3 0", "replayed text (a) no font mode 0 [mcid 0 structure] page 3 0",
          "replayed text (a) no font mode 0 [mcid 0] page 20 0", "replayed text (a) no font mode 0 [mcid 0] page 20 0"},
         "text without language: [7 0] page 2/XObject /Fm text has no local, inherited, or catalog /Lang\n",
         {{1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> painting;
        // The language facts are given to the log as structure facts, so "structure" appears only
        // on the page they were listed for.
        for (const std::string& line : events_of({c.name, c.content, c.page_entries, c.objects, {}}, c.languages))
            if (line.starts_with("path") || line.starts_with("replayed path") || line.starts_with("text") ||
                line.starts_with("replayed text"))
                painting.push_back(line);
        EXPECT_EQ(painting, c.painting);
        // The document is loaded again for the summary run, separately from the event log's run.
        const test_content::LoadedPdf pdf =
            test_content::load(test_content::page_document(c.content, c.page_entries, c.objects));
        MarkedContentReferences languages;
        // Page numbers count from 1, so page n is pdf.pages[n - 1]; its object id paired with the
        // MCID marks that content as having a language.
        for (const auto& [page, mcid] : c.languages) languages.insert({*pdf.pages.at(page - 1).object_id(), mcid});
        auto summary = test_content::execute(pdf, {}, languages);
        ASSERT_TRUE(summary);
        std::string findings;
        test_content::append_findings(findings, "overprint", summary->icc_cmyk_overprint);
        test_content::append_findings(findings, "text without language", summary->text_without_lang);
        EXPECT_EQ(findings, c.findings);
    }
}

// Object 5 is a stream whose content is only "Foo", an undefined operator, so each run of it shows
// up in the recorder's undefined operators.
struct NestedFixture {
    explicit NestedFixture(SafetyLimits limits = {}) : inspection(limits) {
        pdf::Object stream = document.stream(document.make_dictionary({}), document.store_bytes("Foo"));
        form = test_support::add_object(document, 5, stream);
        test_support::finish_document(document);
    }

    // Runs the form from content at `parent_depth`, whose levels are held as
    // the content that runs it holds them: its own and those around it.
    Result<void, PdfError> run_from(bool parent_runs_again, size_t parent_depth = 0, size_t held = 0) {
        // Holds one content level more than parent_depth before running: with parent_depth 3, four
        // guards are taken, one per recursive call, and each is released as its call returns.
        if (held <= parent_depth) {
            const DepthGuard level = hold_content_level(nested);
            return run_from(parent_runs_again, parent_depth, held + 1);
        }
        // The lookup and frame stand in for the content that runs the form, on page object 4 0 at
        // location "page 1".
        ResourceLookup lookup(interpreter.resolver(), resources);
        const ExecutionFrame parent{resources, lookup, location, PdfObjectId{4, 0}, parent_depth, parent_runs_again};
        // The form runs under the parent's resources and state, at the parent's location followed
        // by "/XObject /X".
        return execute_nested_content(nested, parent, form, resources, state, location + "/XObject /X");
    }

    // Members are initialized in declaration order, and the context, interpreter and nested
    // context each use the ones above them, so this order must be kept.
    pdf::Document document;
    pdf::Object form;
    TestInspection inspection;
    InspectionContext context = inspection.context(document);
    // The recorder's findings are read back with take() after the runs.
    SummaryRecorder recorder{{}};
    ContentInterpreter interpreter{context, recorder};
    // running marks the content being run now, which is the set the cycle guard checks.
    const NestedContext nested = interpreter.nested_context();
    ContentResources resources;
    ExecutionState state;
    std::string location = "page 1";
};

// Two starts from first runs: the undefined operator is reported at the form's location, and the
// form is decoded just once.
TEST(NestedContent, RunsOnceDeeperAndIsPreparedOnce) {
    NestedFixture f;
    ASSERT_TRUE(f.run_from(false));
    ASSERT_TRUE(f.run_from(false));
    EXPECT_EQ(f.recorder.take().undefined_operators.at("Foo"), "page 1/XObject /X");
    // Three is the length of "Foo", so the form's bytes were counted only once over the two
    // starts.
    EXPECT_EQ(f.inspection.decoded_streams.total_content(), 3u);
    // The second start replays the record of the first: the bytes are not kept.
    EXPECT_FALSE(f.inspection.decoded_streams.find({5, 0}));
    // Nothing is left marked as running once both runs have returned.
    EXPECT_EQ(f.nested.running.size(), 0u);
    // Starts from first runs are bounded by the decoded bytes: nothing charged.
    EXPECT_EQ(f.inspection.budget.used(), 0u);
}

// Object 5 is marked as running for the whole test, so the start sees a cycle: nothing runs and
// nothing is charged.
TEST(NestedContent, ContentAlreadyRunningIsSkipped) {
    NestedFixture f;
    const auto running = f.nested.running.enter({5, 0});
    ASSERT_TRUE(f.run_from(true));
    EXPECT_TRUE(f.recorder.take().undefined_operators.empty());
    EXPECT_EQ(f.inspection.budget.used(), 0u);
}

// With a budget of one, the first start from content that runs again charges 1; the second would
// bring it to 2 and fails with that count and the limit.
TEST(NestedContent, StartsFromRepeatedContentAreCharged) {
    SafetyLimits limits;
    limits.max_object_count = 1;
    NestedFixture f(limits);
    ASSERT_TRUE(f.run_from(true));
    EXPECT_EQ(f.inspection.budget.used(), 1u);
    auto spent = f.run_from(true);
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error(), PdfError::object_count_exceeded(2, 1));
}

// With a limit of 4, a form run from depth 3 reaches 4 and is allowed; run from depth 4 it would
// reach 5 and is refused.
TEST(NestedContent, GoesOneLevelDeeper) {
    SafetyLimits limits;
    limits.max_reference_depth = 4;
    NestedFixture f(limits);
    EXPECT_TRUE(f.run_from(false, 3));
    EXPECT_EQ(f.run_from(false, 4).error(), PdfError::reference_depth_exceeded(4));
}

TEST(Operators, ExactlyThePdf14Set) {
    // The 73 operators, separated by single spaces with no trailing space, so the loop below
    // splits each out in turn.
    const std::string all =
        "\" ' B F G J K M Q S W b c d f g h i j k l m n q s v w y cm ri gs re f* B* b* W* BT ET Tc Tw Tz TL Tf Tr Ts "
        "Td TD Tm T* Tj TJ d0 d1 CS cs SC sc RG rg sh BI ID EI Do MP DP BX EX SCN scn BMC BDC EMC";
    size_t count = 0;
    // Each pass takes the text up to the next space, or to the end for the last name, then moves
    // past that space.
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find(' ', start);
        if (end == std::string::npos) end = all.size();
        EXPECT_TRUE(is_pdf14_operator(all.substr(start, end - start))) << all.substr(start, end - start);
        ++count;
        start = end + 1;
    }
    // The count checks that the list was split into exactly 73 names.
    EXPECT_EQ(count, 73u);
    // Near misses: wrong case, trailing space or extra bytes, a name cut short, the empty name,
    // and bytes at or above 0x80.
    for (const char* op : {"", "tj", "TJ ", "SCNX", "BDCx", "sC", "d2", "bt", "e", "EMC\xFF", "\xFF", "Tq", "xj", "\xFF" "f",
                           "SCn", "BMD"})
        EXPECT_FALSE(is_pdf14_operator(op)) << op;
    // A string_view of length 3 keeps the NUL, so a name followed by a NUL byte must not match
    // "Tj".
    EXPECT_FALSE(is_pdf14_operator(std::string_view("Tj\0", 3)));
}

// The running mode decodes a hexadecimal string sixteen digits at a time
// where it can, and a shorter one in one block when the stream holds sixteen
// bytes from it: wherever white space (NUL among it) interrupts the digits,
// whatever their case and count, a string means what the object reader reads.
TEST(OperandReading, HexadecimalStringsReadAsTheObjectReaderReadsThem) {
    // Forty-two digits that mix both cases, so lengths above sixteen cross a block in the middle
    // of a case change.
    const std::string digits = "0123456789abcdefABCDEF9f8E7d6C5b4A3f2e1D0c";
    std::vector<std::string> strings;
    // Lengths around one block of sixteen, the full string and an odd count, so that a last digit
    // is left alone.
    for (size_t length : {digits.size(), digits.size() - 1, size_t(1), size_t(2), size_t(7), size_t(15), size_t(16),
                          size_t(17)}) {
        strings.push_back("<" + digits.substr(0, length) + ">");
        // Space, newline and NUL are each put at every position, from before the first digit to
        // after the last.
        for (char space : {' ', '\n', '\0'})
            for (size_t at = 0; at <= length; ++at)
                strings.push_back("<" + digits.substr(0, at) + space + digits.substr(at, length - at) + ">");
    }
    std::string content;
    std::vector<std::string> expected;
    for (const std::string& hex : strings) {
        content += hex + " Tj\n";
        // The expected text comes from the object reader parsing the same string alone, and the
        // interpreter's operands must match it.
        pdf::ObjectArena arena;
        pdf::ObjectParser parser(arena, hex);
        pdf::lex::Lexer lexer(hex, 0);
        auto value = parser.parse_value(lexer);
        ASSERT_TRUE(value && value->is_string()) << hex;
        expected.push_back("operands Tj " + test_content::object_text(*value));
    }
    std::vector<std::string> read;
    // Only the Tj operand lines are kept; their order follows the strings' order in the content.
    for (const std::string& line : events_of(EventCase{"hex", content, "", {}, {}}))
        if (line.starts_with("operands Tj")) read.push_back(line);
    EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace tessora::content
