// The content interpreter: runs /Contents values (a stream, an array of them,
// or a reference to either) operation by operation under a resource context,
// keeps the graphics-state and marked-content stacks, the resources and their
// lookup, and the cycle and depth guard, and hands each operation to a
// recorder as an event with the state it owns. Content is made ready to run
// by the prepared-content cache, drawn again by the replayer, and started
// from content through the narrow context of nested_execution.h, each in
// files of their own.
#pragma once

#include "base/current_path.h"
#include "base/depth_guard.h"
#include "base/result.h"
#include "content/colour_selection.h"
#include "content/content_stream.h"
#include "content/execution_state.h"
#include "content/font_encoding.h"
#include "content/marked_content.h"
#include "content/nested_execution.h"
#include "content/prepared_content.h"
#include "content/read_ahead.h"
#include "content/recorder.h"
#include "content/replay.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "core/resolver.h"
#include "core/page_tree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessora::content {

// Runs the content of a document's pages and annotations. The state of the
// run is its own: its callers start pages, run content and ask where an
// event happens; content started from content runs through the narrow
// context of nested_execution.h.
class ContentInterpreter {
public:
    // `storage` holds the values content builds itself (a colour space with
    // its Default applied, a name taken from content bytes): it lives as long
    // as whatever the recorder keeps.
    ContentInterpreter(const InspectionContext& context, ContentRecorder& recorder, OwnedObjects storage = {},
                       ContentReplay replay = ContentReplay::On);
    ContentInterpreter(const ContentInterpreter&) = delete;
    ContentInterpreter& operator=(const ContentInterpreter&) = delete;

    // The next page starts: its object, if it has one. Its number, from 1.
    uint64_t start_page(std::optional<PdfObjectId> page);

    const Resolver& resolver() const;
    // Where what content means is recorded now: the recorder given, or the
    // record of a stream running for the second time.
    ContentRecorder& recorder();
    // Records replayed so far.
    size_t replays() const;
    // Where an event about another object than a running stream happens.
    ContentPlace place(const std::string& location, std::optional<PdfObjectId> id, bool real_content) const;
    // Colour selection (colour_selection.h) with what it needs of the
    // content running now.
    ColourContext colour_context();
    // What content started from content needs of this interpreter, taken now.
    NestedContext nested_context();

    // Runs one /Contents value: a stream, an array (each element one level
    // deeper), or a reference to either, one level deeper than the content
    // running. The streams of a page's array run as one content stream.
    Result<void, PdfError> execute_contents(const pdf::Object& contents, const ContentResources& resources,
                                            ExecutionState& state, const std::string& location, ContentRole role);
    // Runs one /Contents value as execute_contents does; also the nested entry
    // of nested_execution.h. `charged`: nested content started from content
    // that runs again, whose start is charged to the step budget unless it is
    // cut.
    Result<void, PdfError> enter_contents(const pdf::Object& contents, const ContentResources& resources,
                                          ExecutionState& state, const std::string& location, ContentRole role,
                                          bool charged);
    // Runs an annotation's appearance entry: a stream, or an appearance state
    // dictionary of streams.
    Result<void, PdfError> execute_appearance_entry(const pdf::Object& entry, const pdf::Dictionary* page_resources,
                                                    const std::string& location);

    // Decodes and prepares the content streams of these pages on the worker
    // pool, ahead of running them; they count as content when they run.
    void prefetch(std::span<const core::page_tree::PageEntry> pages);

private:
    // The handlers of one stream's operations, the run loop's own.
    struct OperationRunner;

    // Where an event of the running content happens.
    ContentPlace place(const ExecutionFrame& frame) const;
    // Where content starts again, for the replayer.
    ReplaySite replay_site() const;
    // The font dictionary and kind of a font selected, kept with it when
    // read (SelectedFont::reading).
    Result<void, PdfError> read_font(const SelectedFont& font);
    // Runs the stream, replays a record of it or makes one.
    Result<void, PdfError> execute_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                          const ContentResources& resources, ExecutionState& state,
                                          const std::string& location, ContentRole role);
    // `keep`: the stream has started before, and may start again in a new context.
    Result<void, PdfError> run_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                      const ContentResources& resources, ExecutionState& state,
                                      const std::string& location, ContentRole role, bool keep);
    Result<void, PdfError> record_stream(const pdf::Stream& stream, PdfObjectId id, const ContentResources& resources,
                                         ExecutionState& state, const std::string& location, ContentRole role);
    // Runs each operation of a stream read ahead and found decodable, in
    // order; `before`, when given (joined streams), is told of each operation
    // before it runs. One loop for both, so that the operations' dispatch is
    // compiled once.
    Result<void, PdfError> run_content(ReadAhead& reading, const ExecutionFrame& frame, ExecutionState& state,
                                       const std::function<void(std::string_view)>* before = nullptr);
    Result<void, PdfError> record_inline_image(const ExecutionFrame& frame, const InlineImage& image,
                                               const std::string& location);
    // Runs the streams of a page's /Contents array as one content stream;
    // false when `contents` is no array of two streams or more, or when the
    // streams joined do not read as one: they are then run one by one.
    Result<bool, PdfError> run_joined_contents(const pdf::Object& contents, const ContentResources& resources,
                                               ExecutionState& state, const std::string& location);
    // Whether the page must join its streams to read them as one: always,
    // but when a stream of the array is shared and every stream ends an
    // operation alone, where one by one reads alike and replays what is shared.
    Result<bool, PdfError> divides_an_operation_shared(std::span<const PreparedContentCache::ArrayStream> streams);
    // The streams of an array in order, those of the arrays in it in their
    // place, each element one level deeper.
    Result<void, PdfError> collect_streams(const pdf::Array& array,
                                           std::vector<PreparedContentCache::ArrayStream>& streams);
    Result<bool, PdfError> run_joined(const JoinedContent& joined, const ContentResources& resources,
                                      ExecutionState& state, const std::string& location);

    const InspectionContext& context_;
    Resolver resolver_;
    std::optional<PdfObjectId> current_page_;
    uint64_t page_number_ = 0;
    std::vector<PdfObjectId> form_path_;
    // Forms, tiling patterns and glyph procedures whose content is running:
    // the cycle guard of all nested content.
    CurrentPath<PdfObjectId> running_;
    OwnedObjects storage_;
    // The Type 3 fonts that showed text, with the glyph procedures their
    // codes select.
    Type3Fonts type3_fonts_;
    // The keys of direct fonts, graphics states and XObjects, one per dictionary.
    DirectResourceKeys direct_keys_;
    // Every font object Tf selected, as it selected it: a selection is built
    // once for the validation, not once for each stream that selects it.
    // Entries stay where they are, never replaced: streams keep their addresses.
    std::unordered_map<PdfObjectId, std::shared_ptr<const SelectedFont>> selected_fonts_;
    ContentRecorder* recorder_;
    // The recorder's thresholds, asked once: a plain value the worker pool
    // reads while it prepares content ahead.
    const ValueThresholds thresholds_;
    Replayer replays_;
    PreparedContentCache contents_;
    ReadAheadStorage read_ahead_storage_;
    // Whether a stream of page arrays ends an operation, read once: one entry
    // per stream object.
    std::unordered_map<PdfObjectId, bool> ends_operation_;
    // The levels of content nesting held now, each /Contents value one and
    // each level an appearance holds: one more than the depth of the content
    // running.
    size_t native_depth_ = 0;
};

// For the tests: whether an operator is one of the 73 that PDF 1.4 defines.
bool is_pdf14_operator(std::string_view op);

// Built for nearly every event of a run: inline, as the few fields it copies are.
inline ContentPlace ContentInterpreter::place(const ExecutionFrame& frame) const {
    return ContentPlace{resolver_,    frame.location, frame.content_id,           current_page_,
                        page_number_, frame.resources.real_content, form_path_};
}

}  // namespace tessora::content
