// What content execution tells a recorder. The interpreter runs content and
// hands each operation to a recorder as an event carrying the state the
// interpreter owns (the graphics state, the open marked content, where the
// content runs); what an event means for the rules is the recorder's to
// decide. The summary recorder (summary_recorder.h) files the findings and
// uses into the content execution summary, and a recorder that records
// nothing lets the interpreter run on its own. Content drawn again is
// replayed by merging a record a nested recorder made of its first run.
#pragma once

#include "base/result.h"
#include "content/execution_state.h"
#include "content/shown_text.h"
#include "content/syntax_records.h"
#include "core/error.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

// The XObject invocation contexts, as XObjectUse flags them.
enum class XObjectContext : uint8_t { Do = 0, Appearance = 1, Alternate = 2, Mask = 3, SoftMask = 4 };

// Where an event happens: the content running, on which page, inside which
// forms.
struct ContentPlace {
    const Resolver& resolver;
    const std::string& location;            // of the running content
    std::optional<PdfObjectId> content_id;  // the running stream, or the object the event is about
    std::optional<PdfObjectId> page;        // the page being executed
    uint64_t page_number = 0;               // 1-based
    bool real_content = false;              // page content: not a pattern, glyph or appearance
    std::span<const PdfObjectId> form_path; // the forms running, outermost first
};

// Painting that is neither a path nor text.
enum class Painting : uint8_t { Shading, InlineImage, ImageXObject };

// The marked-content operators that open or mark a sequence.
enum class MarkedContentOperator : uint8_t { BMC, BDC, DP };

// A BMC, BDC or DP as it ran.
// Where a colour space is selected: a location, with the operator that
// selects it after it when there is one. It is joined into one text only
// when a selection is kept: cs and CS repeat the same selection at the same
// place throughout a stream, and each is kept once.
struct SelectionPlace {
    SelectionPlace(const std::string& location) : location(location) {}  // NOLINT: every location is one
    SelectionPlace(std::string_view location, std::string_view op) : location(location), op(op) {}

    std::string_view location;
    std::string_view op;  // an operator's name, ASCII; empty for none

    std::string text() const {
        std::string out(location);
        if (!op.empty()) {
            out += '/';
            out += op;
        }
        return out;
    }
};

struct MarkedContentOpening {
    MarkedContentOperator op = MarkedContentOperator::BMC;
    const pdf::Object* tag = nullptr;                // the first operand
    const pdf::Dictionary* properties = nullptr;     // the property list, resolved
    const MarkedContent* opened = nullptr;           // the sequence BMC or BDC opened
    const MarkedContentStack& enclosing;             // the sequences open around it
};

// A text-showing operation: its strings and the font in force, if any, with
// the kind its dictionary names.
struct ShownText {
    const ShownStrings& strings;
    const SelectedFont* font = nullptr;
    FontKind kind = FontKind::Unknown;
};

// Facts of a page outside its content.
enum class PageFact : uint8_t { Annotations, WidgetAnnotations, Actions };

// Places in a nested record are written with a marker that stands for the
// location of the content it recorded; a merge writes the location instead.
// Markers hold a byte that never occurs in UTF-8, so no text content gives
// can be mistaken for one. Each nesting level of records has its own.
std::string location_marker(size_t level);
std::string with_location(std::string_view text, std::string_view marker, std::string_view location);

// Where a record is merged: its location marker stands for `location`, on
// the page `page` (object and 1-based number), with `form_path` open.
struct MergePlace {
    std::string_view marker;
    std::string_view location;
    std::optional<PdfObjectId> page;
    uint64_t page_number = 0;
    const std::vector<PdfObjectId>& form_path;
};

// What a record holds: its entries and the bytes of their texts.
struct RecordingSize {
    size_t entries = 0;
    size_t bytes = 0;
};

// Whether an operand lies beyond `thresholds`, or is a container that may
// hold a value that does (the caller walks it). Asked of nearly every
// operand: kept inline.
[[gnu::always_inline]] inline bool may_lie_beyond(const pdf::Object& value, const ValueThresholds& thresholds) {
    switch (value.kind) {
        case pdf::Kind::Integer: return thresholds.integer_beyond(value.integer);
        case pdf::Kind::Real: return thresholds.real_beyond(value.real);
        case pdf::Kind::String: return value.bytes().size() > thresholds.max_string;
        case pdf::Kind::Array:
        case pdf::Kind::Dictionary: return true;
        default: return false;
    }
}

class ContentRecorder {
public:
    virtual ~ContentRecorder() = default;

    // The values this recorder wants to hear of, asked once before content
    // runs: the operands and the raw bytes' facts it is handed lie beyond
    // them. The default lets nothing through.
    virtual ValueThresholds value_thresholds() const { return {}; }
    // The operands read for an operator, before it runs (d0 and d1 run as n).
    virtual void operands(const ContentPlace& place, std::string_view op, std::span<const pdf::Object> operands) = 0;
    // Whether `operands` hears of every operation that has operands, or only
    // of those where may_lie_beyond holds for an operand against the
    // recorder's thresholds (for an array of scalars, for one of its
    // elements): a recorder that looks for broken limits alone is then not
    // called for nearly every operator.
    virtual bool hears_every_operand() const { return true; }
    // An operator the interpreter does not know.
    virtual void undefined_operator(const ContentPlace& place, std::string_view op) = 0;
    // The facts the raw bytes of a stream give of its numbers, names and
    // strings, measured against the recorder's thresholds.
    virtual void syntax_facts(const SyntaxLimitFacts& facts, std::optional<PdfObjectId> id,
                              std::string_view location) = 0;
    // q pushed the graphics state, or Q popped it; the stack is `depth` deep.
    virtual void state_pushed(const ContentPlace& place, size_t depth) = 0;
    virtual void state_popped(const ContentPlace& place, size_t depth) = 0;
    // A path painted with these states; `strokes` and `fills` say how. The
    // font in force is text's alone to read: replay holds that content that
    // shows no text with a font leaves the same events under any other.
    virtual void path_painted(const ContentPlace& place, const ExecutionState& state, bool strokes, bool fills) = 0;
    // Text shown (its bytes may be empty, its font absent).
    virtual void text_shown(const ContentPlace& place, const ExecutionState& state, const ShownText& text) = 0;
    // Text or a path about to be painted with a colour no operator set: the
    // initial colour, DeviceGray, where no DefaultGray replaces it.
    virtual void initial_colour(const ContentPlace& place) = 0;
    // A shading, an inline image or an image XObject painted.
    virtual void painted(const ContentPlace& place, const MarkedContentStack& marked_content, Painting painting) = 0;
    // A rendering intent named by ri or an inline image.
    virtual void rendering_intent(std::string_view intent, const std::string& location) = 0;
    // An inline image, with the header facts read before the stream ran.
    virtual void inline_image(const InlineImage& image, const std::string& location) = 0;
    // A colour space selected, as resolved, at a location. What the space
    // names may be read with `resolver`: an error ends the run.
    virtual Result<void, PdfError> colour_space(const Resolver& resolver, const pdf::Object& space,
                                                const SelectionPlace& where) = 0;
    // A graphics-state dictionary used, under its resource key.
    virtual Result<void, PdfError> graphics_state(const ContentPlace& place, const pdf::Object& dictionary,
                                                  ResourceKey key) = 0;
    // The /Group dictionary of a page or a form.
    virtual Result<void, PdfError> group(const ContentPlace& place, const pdf::Dictionary& group) = 0;
    // What the structure element that marked content with `mcid` on the page
    // being executed belongs to tells this recorder (the summary recorder:
    // whether it carries a language). Asked once for each BDC with an MCID on
    // a known page, before the sequence opens; the interpreter keeps the
    // answer with the sequence, hands it back with the open sequences, and
    // replays content recorded while the structure was asked only where it
    // answers alike for every MCID the content met.
    virtual bool structure_fact(const ContentPlace&, int64_t) { return false; }
    // Whether structure_fact may answer true for some MCID on the page of
    // `place`: where it may not, content recorded on another page while every
    // answer was false replays there unasked.
    virtual bool structure_facts_on(const ContentPlace&) const { return false; }
    // BMC, BDC or DP ran; EMC closed the innermost sequence.
    virtual void marked_content_opened(const ContentPlace& place, const MarkedContentOpening& opening) = 0;
    virtual void marked_content_closed(const ContentPlace& place) = 0;
    // An XObject invoked, resolved, in one of its contexts.
    virtual void xobject(const pdf::Object& object, ResourceKey key, XObjectContext context) = 0;
    // A form met (before the cycle guard decides whether it runs).
    virtual Result<void, PdfError> form(const ContentPlace& place, std::optional<PdfObjectId> id,
                                        const pdf::Dictionary& form) = 0;
    // An image XObject met; the place is the image's own.
    virtual Result<void, PdfError> image(const ContentPlace& place, const MarkedContentStack& marked_content,
                                         const pdf::Dictionary& image, XObjectContext context) = 0;
    // A stream ran that found these resource names only through its page.
    virtual void inherited_resources(const ContentPlace& place, const std::set<std::string>& names) = 0;
    virtual void page_fact(PageFact fact) = 0;

    // A recorder for the first run of content drawn again, whose record is
    // merged into this one now and wherever the content is replayed.
    virtual std::unique_ptr<ContentRecorder> nested() const = 0;
    // `record` came from nested() of a recorder of the same kind. What the
    // merge had to read or add of it: a record merged again where nothing it
    // holds would change adds nothing and reads little.
    virtual RecordingSize merge(const ContentRecorder& record, const MergePlace& place) = 0;
    virtual RecordingSize size() const = 0;
    // The record is kept for replays only: what serves recording may go.
    virtual void keep_for_replay() {}
};

// A recorder that records nothing, for the tests that run the interpreter
// on its own.
std::unique_ptr<ContentRecorder> null_recorder();

}  // namespace tessora::content
