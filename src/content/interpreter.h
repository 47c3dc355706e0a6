// The content interpreter: runs /Contents values (a stream, an array of them,
// or a reference to either) operation by operation under a resource context,
// keeps the graphics-state stack, and records what each operator means for
// the conformance rules into the content execution summary.
#pragma once

#include "base/current_path.h"
#include "base/result.h"
#include "content/content_lexer.h"
#include "content/content_stream.h"
#include "content/font_encoding.h"
#include "content/content_support.h"
#include "content/recorder.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "core/marked_content.h"
#include "core/resolver.h"
#include "core/page_tree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::content {

// Graphics-state stacks deeper than this give a nesting finding at every q.
inline constexpr size_t kGraphicsStateNestingLimit = 28;

// A font selected by Tf.
struct SelectedFont {
    pdf::Object font;   // the resource entry as stored
    std::string label;  // "font object {n} {g}" or "direct font /{name} in {loc}"
    ResourceKey key;
};

struct GraphicsState {
    // Shared: q copies the state, and a font selection never changes in place.
    std::shared_ptr<const SelectedFont> font;
    int64_t render_mode = 0;
    int64_t overprint_mode = 0;
    bool stroke_is_pattern = false;
    bool fill_is_pattern = false;
    bool stroke_overprint = false;
    bool fill_overprint = false;
    bool stroke_icc_cmyk = false;
    bool fill_icc_cmyk = false;
    bool stroke_color_set = false;
    bool fill_color_set = false;
};

// One open BMC or BDC sequence.
struct MarkedContent {
    std::optional<int64_t> mcid;
    bool has_actual_text = false;
    bool has_lang = false;
    bool is_artifact = false;
    bool has_mcid = false;
    bool language_from_structure = false;  // its MCID's structure element carries /Lang

    friend bool operator==(const MarkedContent&, const MarkedContent&) = default;
};

// The open sequences, innermost last, with counts of what the checks ask of
// all of them, so that a question costs the same at any nesting depth.
class MarkedContentStack {
public:
    void push(const MarkedContent& entry) {
        open_.push_back(entry);
        count(entry, true);
    }
    void pop() {
        if (open_.empty()) return;
        count(open_.back(), false);
        open_.pop_back();
    }
    bool any_lang() const { return with_lang_ != 0; }
    bool any_artifact() const { return artifacts_ != 0; }
    bool any_mcid() const { return !mcids_.empty(); }
    bool any_actual_text() const { return with_actual_text_ != 0; }
    bool any_language_from_structure() const { return with_structure_language_ != 0; }
    std::optional<int64_t> innermost_mcid() const {
        if (mcids_.empty()) return std::nullopt;
        return mcids_.back();
    }
    // The counts follow from the open sequences.
    friend bool operator==(const MarkedContentStack& a, const MarkedContentStack& b) { return a.open_ == b.open_; }

private:
    void count(const MarkedContent& entry, bool opening) {
        auto adjust = [opening](size_t& counter, bool applies) {
            if (applies) counter = opening ? counter + 1 : counter - 1;
        };
        adjust(with_lang_, entry.has_lang);
        adjust(artifacts_, entry.is_artifact);
        adjust(with_actual_text_, entry.has_actual_text);
        adjust(with_structure_language_, entry.language_from_structure);
        if (!entry.mcid) return;
        if (opening) mcids_.push_back(*entry.mcid);
        else mcids_.pop_back();
    }

    std::vector<MarkedContent> open_;
    std::vector<int64_t> mcids_;
    size_t with_lang_ = 0;
    size_t artifacts_ = 0;
    size_t with_actual_text_ = 0;
    size_t with_structure_language_ = 0;
};

// The state a page's streams share (a q in one stream may be matched by a Q
// in the next); nested content may run on a copy.
struct ExecutionState {
    GraphicsState current;
    std::vector<GraphicsState> stack;
    MarkedContentStack marked_content;
};

// Who started an execution: page and appearance content are bounded by their
// decoded bytes; nested content can be reached along many paths.
enum class ContentRole : uint8_t { Page, Appearance, Nested };

class RunningLimitFacts;

// One execution of one content stream.
struct ExecutionFrame {
    const ContentResources& resources;
    ResourceLookup& lookup;
    const std::string& location;
    std::optional<PdfObjectId> content_id;
    size_t depth = 0;
    // This content runs for the second or later time (or has no id to tell):
    // whatever it starts again multiplies work and is charged.
    bool running_again = false;
    // The number and name limits the run has met so far, which are recorded
    // before any nested content records its own.
    RunningLimitFacts* limit_facts = nullptr;
};

// Colour-space facts a selection reports back to the interpreter.
struct ColourSelection {
    bool is_pattern = false;
    bool is_icc_cmyk = false;
    // The selection has an identity: the same space selected again at the
    // same location records nothing more.
    bool recorded_once = false;
};

// What a run of a stream depends on beyond the context it starts in, so that
// a record of it is replayed only where a run would do the same.
struct ReplayConditions {
    // Lookups that reached the page resources, with what they found.
    PageLookupLog page_lookups;
    std::set<PdfObjectId> entered;  // nested content that ran
    std::set<PdfObjectId> cut;      // nested content passed over because it was running
    bool reads_structure = false;   // an MCID was looked up in the page's structure

    // The conditions of content run or replayed inside this one hold for it too.
    void add(const ReplayConditions& inner);
};

// The context a stream starts in: a run records the same wherever it starts
// in an equal one (locations aside, which a record writes with a marker).
struct ReplayContext {
    ContentRole role = ContentRole::Nested;
    const pdf::Dictionary* resources = nullptr;
    bool resources_inherited = false;
    bool real_content = false;
    bool colour_ignored = false;
    bool glyph_procedure = false;
    ExecutionState state;
};

// The first run of a stream in one context.
struct ContentRecord {
    ReplayContext context;
    ReplayConditions conditions;
    std::unique_ptr<ContentRecorder> record;
    ExecutionState exit;  // the state the run left
    size_t level = 0;     // of its location marker
    std::optional<PdfObjectId> page;  // the page whose structure the run read
    size_t depth = 0;         // nesting depth it ran at: a replay no deeper meets no limit the run did not
    size_t native_depth = 0;
    size_t steps = 0;  // charged at each replay
};

struct ContentExecutor {
    ContentExecutor(const InspectionContext& context, const MarkedContentReferences& marked_content_references,
                    ContentRecorder& recorder, ContentReplay replay = ContentReplay::On)
        : context(context),
          resolver(context.resolver()),
          marked_content_references(marked_content_references),
          recorder_(&recorder),
          replay_(replay == ContentReplay::On) {}

    const InspectionContext& context;
    Resolver resolver;
    const MarkedContentReferences& marked_content_references;
    std::optional<PdfObjectId> current_object;  // the page being executed
    uint64_t page_number = 0;
    std::vector<PdfObjectId> form_path;
    // Forms, tiling patterns and glyph procedures whose content is running:
    // the cycle guard of all nested content.
    CurrentPath<PdfObjectId> running;

    // Storage for the values content builds itself (a colour space with its
    // Default applied, a name taken from content bytes): it lives as long as
    // whatever the recorder keeps.
    OwnedObjects storage;
    // The encodings of the Type 3 fonts that showed text, which select the
    // glyph procedures to run.
    SimpleFontEncodings type3_encodings;

    // Where what content means is recorded now: the recorder given, or the
    // record of a stream running for the second time.
    ContentRecorder& recorder() { return *recorder_; }
    size_t replays() const { return replays_; }

    // Runs one /Contents value: a stream, an array (each element one level
    // deeper), or a reference to either.
    Result<void, PdfError> execute_contents(const pdf::Object& contents, const ContentResources& resources,
                                            ExecutionState& state, const std::string& location, size_t depth,
                                            ContentRole role);

    // The one road for content started from content: a form, a tiling
    // pattern, a glyph procedure. One level deeper; content already running
    // is skipped; a start from content that runs again is charged to the
    // validation's step budget.
    Result<void, PdfError> execute_nested_content(const ExecutionFrame& parent, const pdf::Object& contents,
                                                  const ContentResources& resources, ExecutionState& state,
                                                  const std::string& location);

    // Records one text-showing operation of a font, and runs the glyph
    // procedures of a Type 3 font. The font's kind decides how its text is
    // kept.
    Result<void, PdfError> show_text(const ExecutionFrame& frame, ExecutionState& state, const SelectedFont& font,
                                     std::string_view bytes);

    // The parts of running content that live in files of their own, each
    // called where its operator runs.
    // Colour: a colour space selected by CS, cs, sh or an inline image. Names
    // of inline images view bytes of the prepared content, which may be
    // dropped after the stream has run: whatever is kept must be copied into
    // `storage`.
    Result<ColourSelection, PdfError> record_color_space(const ExecutionFrame& frame, const pdf::Object& color_space,
                                                         const std::string& location);
    // Colour: a device colour operator, which a Default* resource may replace.
    // True when the same call from the same frame would record nothing more.
    Result<bool, PdfError> record_default_color_space(const ExecutionFrame& frame, std::string_view default_name,
                                                      std::string_view device_name);
    // Colour: the transparency group of a page.
    Result<void, PdfError> record_group_color_space(const pdf::Dictionary& page, const pdf::Dictionary* page_resources,
                                                    const std::string& location);
    // Transparency: whether a used graphics-state dictionary introduces it.
    Result<bool, PdfError> extgstate_has_transparency(const pdf::Dictionary& extgstate);
    // Marked content: BMC, BDC, DP and EMC.
    Result<void, PdfError> run_marked_content_operator(const ExecutionFrame& frame, ExecutionState& state,
                                                       std::string_view op, std::span<const pdf::Object> operands);
    // Tagging: painted content of one kind ("path painting", "text", "shading", "inline image").
    void record_untagged_content(const ExecutionFrame& frame, const ExecutionState& state, std::string_view kind);
    // Tagging: the language of shown text.
    Result<void, PdfError> check_text_language(const ExecutionFrame& frame, const ExecutionState& state);
    // Nested content. Each runs through execute_nested_content.
    Result<void, PdfError> execute_xobject(const ExecutionFrame& frame, ExecutionState& state, const pdf::Object& entry,
                                           XObjectContext context, const std::string& location);
    Result<void, PdfError> execute_pattern(const ExecutionFrame& frame, ExecutionState& state, const pdf::Object& entry,
                                           const std::string& location);
    Result<void, PdfError> execute_type3_glyphs(const ExecutionFrame& frame, ExecutionState& state,
                                                const SelectedFont& font, const pdf::Dictionary& dictionary,
                                                std::string_view bytes);
    Result<void, PdfError> execute_appearance_entry(const pdf::Object& entry, const pdf::Dictionary* page_resources,
                                                    const std::string& location);

    // Decodes and prepares the content streams of these pages on the worker
    // pool, ahead of running them; they count as content when they run.
    void prefetch(std::span<const core::page_tree::PageEntry> pages);

    // What the content being recorded depends on.
    PageLookupLog* page_lookup_log() { return active_.empty() ? nullptr : &active_.back()->page_lookups; }
    void note_cut(PdfObjectId id) {
        if (!active_.empty()) active_.back()->cut.insert(id);
    }
    void note_structure_read() {
        if (!active_.empty()) active_.back()->reads_structure = true;
    }

private:
    Result<void, PdfError> execute_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                          const ContentResources& resources, ExecutionState& state,
                                          const std::string& location, size_t depth, ContentRole role);
    // `keep`: the stream has started before, and may start again in a new context.
    Result<void, PdfError> run_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                      const ContentResources& resources, ExecutionState& state,
                                      const std::string& location, size_t depth, ContentRole role, bool keep);
    Result<void, PdfError> record_stream(const pdf::Stream& stream, PdfObjectId id, const ContentResources& resources,
                                         ExecutionState& state, const std::string& location, size_t depth,
                                         ContentRole role);
    Result<const ContentRecord*, PdfError> replayable_record(PdfObjectId id, const ContentResources& resources,
                                                             const ExecutionState& state, size_t depth,
                                                             ContentRole role);
    Result<void, PdfError> replay(const ContentRecord& record, ExecutionState& state, const std::string& location);
    void keep_record(PdfObjectId id, ContentRecord record);
    // Reads the operands and operators of a stream that the syntax check
    // passed, one token at a time, and runs each operator as it is met.
    Result<void, PdfError> run_content(ContentLexer& lexer, std::span<const InlineImageSpan> images,
                                       const ExecutionFrame& frame, ExecutionState& state);
    Result<std::shared_ptr<const PreparedContent>, PdfError> prepared_content(const pdf::Stream& stream,
                                                                              std::optional<PdfObjectId> id, bool keep);

    ContentRecorder* recorder_;
    bool replay_ = true;
    // The conditions of the records being made, innermost last.
    std::vector<ReplayConditions*> active_;
    struct Prefetched {
        std::shared_ptr<const PreparedContent> prepared;
        size_t decoded_size = 0;
    };
    std::unordered_map<PdfObjectId, Prefetched> prefetched_;
    // Streams started at least once, by id.
    std::unordered_set<PdfObjectId> started_;
    // Records by stream id, a few contexts each, their sizes under a bound.
    std::unordered_map<PdfObjectId, std::vector<ContentRecord>> records_;
    size_t records_size_ = 0;
    size_t replays_ = 0;
    // Nested content prepared once and kept, by object id, under a bound:
    // content drawn again in a new context need not be decoded again.
    std::unordered_map<PdfObjectId, std::shared_ptr<const PreparedContent>> prepared_;
    size_t prepared_size_ = 0;
    // Ids whose content has run at least once.
    std::unordered_set<PdfObjectId> executed_;
    size_t native_depth_ = 0;

    friend struct OperationRunner;
};

// The bytes of every string operand, arrays searched throughout.
std::string shown_text_bytes(std::span<const pdf::Object> operands);
void append_shown_text_bytes(std::span<const pdf::Object> operands, std::string& bytes);

// The 73 operators PDF 1.4 defines.
bool is_pdf14_operator(std::string_view op);

// AbsoluteColorimetric, RelativeColorimetric, Saturation and Perceptual.
bool is_standard_rendering_intent(std::string_view intent);

}  // namespace tessora::content
