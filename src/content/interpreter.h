// The content interpreter: runs /Contents values (a stream, an array of them,
// or a reference to either) operation by operation under a resource context,
// keeps the graphics-state and marked-content stacks, the resources and their
// lookup, and the cycle and depth guard, and hands each operation to a
// recorder as an event with the state it owns. Content is made ready to run
// by the prepared-content cache and drawn again by replay, each in files of
// their own.
#pragma once

#include "base/current_path.h"
#include "base/depth_guard.h"
#include "base/result.h"
#include "content/colour_selection.h"
#include "content/content_lexer.h"
#include "content/content_stream.h"
#include "content/execution_state.h"
#include "content/font_encoding.h"
#include "content/marked_content.h"
#include "content/prepared_content.h"
#include "content/recorder.h"
#include "content/replay.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/inspection_context.h"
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
#include <utility>
#include <vector>

namespace tessora::content {

// One execution of one content stream.
struct ExecutionFrame {
    const ContentResources& resources;
    ResourceLookup& lookup;
    const std::string& location;
    std::optional<PdfObjectId> content_id;
    // The nesting depth it runs at: 0 for page content, one more for each
    // /Contents array and each start from content.
    size_t depth = 0;
    // This content runs for the second or later time (or has no id to tell):
    // whatever it starts again multiplies work and is charged.
    bool running_again = false;
};

struct ContentExecutor {
    ContentExecutor(const InspectionContext& context, ContentRecorder& recorder,
                    ContentReplay replay = ContentReplay::On);
    ContentExecutor(const ContentExecutor&) = delete;
    ContentExecutor& operator=(const ContentExecutor&) = delete;

    const InspectionContext& context;
    Resolver resolver;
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
    // The Type 3 fonts that showed text, with the glyph procedures their
    // codes select.
    Type3Fonts type3_fonts;
    // The keys of direct fonts and graphics states, one per dictionary.
    DirectResourceKeys direct_keys;

    // Where what content means is recorded now: the recorder given, or the
    // record of a stream running for the second time.
    ContentRecorder& recorder() { return *recorder_; }
    size_t replays() const;
    // Where an event of the running content happens; the second form for an
    // event about another object than the running stream.
    ContentPlace place(const ExecutionFrame& frame) const {
        return place(frame.location, frame.content_id, frame.resources.real_content);
    }
    ContentPlace place(const std::string& location, std::optional<PdfObjectId> id, bool real_content) const {
        return ContentPlace{resolver, location, id, current_object, page_number, real_content, form_path};
    }

    // Runs one /Contents value: a stream, an array (each element one level
    // deeper), or a reference to either, one level deeper than the content
    // running.
    Result<void, PdfError> execute_contents(const pdf::Object& contents, const ContentResources& resources,
                                            ExecutionState& state, const std::string& location, ContentRole role);

    // The one road for content started from content: a form, a tiling
    // pattern, a glyph procedure. One level deeper; content already running
    // is skipped; a start from content that runs again is charged to the
    // validation's step budget.
    Result<void, PdfError> execute_nested_content(const ExecutionFrame& parent, const pdf::Object& contents,
                                                  const ContentResources& resources, ExecutionState& state,
                                                  const std::string& location);

    // One level on the depth counter of content, for a walk that leads to
    // content without being content (an appearance state dictionary), so
    // that the content it reaches runs as deep as it stands: exceeded deeper
    // than max_reference_depth.
    DepthGuard hold_level() {
        return DepthGuard(native_depth_, context.limits.max_reference_depth, DepthRule::refuse_deeper_than_limit);
    }

    // Records one text-showing operation of a font, and runs the glyph
    // procedures of a Type 3 font. The font's kind decides how its text is
    // kept.
    Result<void, PdfError> show_text(const ExecutionFrame& frame, ExecutionState& state, const SelectedFont& font,
                                     std::string_view bytes);

    // Colour selection (colour_selection.h) with what it needs of the
    // content running now.
    ColourContext colour_context() { return ColourContext{resolver, storage, *recorder_, page_lookup_log()}; }
    // A colour space selected by CS, cs, sh or an inline image, looked up as
    // the running stream looks up its resources. Names of inline images view
    // bytes of the prepared content, which may be dropped after the stream
    // has run: whatever is kept must be copied into `storage`.
    Result<ColourSelection, PdfError> record_colour_space(const ExecutionFrame& frame, const pdf::Object& colour_space,
                                                         const SelectionPlace& where);

    // Nested content, in files of their own. Each runs through
    // execute_nested_content.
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

    // What the content being recorded depends on, noted in the conditions of
    // the innermost record being made (none when no record is being made):
    // lookups that reach the page resources, content cut as a cycle, and
    // whether the recorder was asked of the page's structure; and in those of
    // every record being made, whether it read the font it started with.
    PageLookupLog* page_lookup_log();
    void note_cut(PdfObjectId id);
    // Text is shown with `font` in force (null for none).
    void note_font_read(const SelectedFont* font) {
        if (!replays_.active.empty()) note_font_read_in_records(font);
    }
    bool* structure_asked();

private:
    // `charged`: nested content started from content that runs again, whose
    // start is charged to the step budget unless it is cut.
    Result<void, PdfError> enter_contents(const pdf::Object& contents, const ContentResources& resources,
                                          ExecutionState& state, const std::string& location, ContentRole role,
                                          bool charged);
    Result<void, PdfError> execute_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                          const ContentResources& resources, ExecutionState& state,
                                          const std::string& location, ContentRole role);
    // `keep`: the stream has started before, and may start again in a new context.
    Result<void, PdfError> run_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                      const ContentResources& resources, ExecutionState& state,
                                      const std::string& location, ContentRole role, bool keep);
    Result<void, PdfError> record_stream(const pdf::Stream& stream, PdfObjectId id, const ContentResources& resources,
                                         ExecutionState& state, const std::string& location, ContentRole role);
    // The replay steps (replay.cpp).
    Result<const ContentRecord*, PdfError> replayable_record(PdfObjectId id, const ContentResources& resources,
                                                             const ExecutionState& state, ContentRole role);
    Result<void, PdfError> replay(const ContentRecord& record, ExecutionState& state, const std::string& location);
    void keep_record(PdfObjectId id, ContentRecord record);
    void note_font_read_in_records(const SelectedFont* font);
    // Reads the operands and operators of a stream that the syntax check
    // passed, one token at a time, and runs each operator as it is met.
    Result<void, PdfError> run_content(ContentLexer& lexer, std::span<const InlineImageSpan> images,
                                       const ExecutionFrame& frame, ExecutionState& state);

    ContentRecorder* recorder_;
    // The recorder's thresholds, asked once: a plain value the worker pool
    // reads while it prepares content ahead.
    const ValueThresholds thresholds_;
    bool replay_ = true;
    Replays replays_;
    PreparedContentCache contents_;
    // What each stream has done so far, by id: started at all (only counted
    // while replay is on), and run as nested content.
    struct StreamHistory {
        bool started = false;
        bool ran = false;
    };
    std::unordered_map<PdfObjectId, StreamHistory> streams_;
    // The levels of content nesting held now, each /Contents value one and
    // each level an appearance holds: one more than the depth of the content
    // running.
    size_t native_depth_ = 0;

    friend struct OperationRunner;
};

// The bytes of every string operand, arrays searched throughout, appended.
void append_shown_text_bytes(std::span<const pdf::Object> operands, std::string& bytes);

// For the tests: the same bytes on their own, and whether an operator is one
// of the 73 that PDF 1.4 defines.
std::string shown_text_bytes(std::span<const pdf::Object> operands);
bool is_pdf14_operator(std::string_view op);

}  // namespace tessora::content
