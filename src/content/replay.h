// Replay of content drawn again: a stream that starts again in a context it
// has run in merges the record of that run instead of running. What a run
// depends on beyond the context it starts in, that context, the record of a
// first run, and the replayer that keeps the records and chooses between
// running, replaying and recording.
#pragma once

#include "base/current_path.h"
#include "base/result.h"
#include "content/execution_state.h"
#include "content/marked_content.h"
#include "content/recorder.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessora::content {

// Who started an execution: page content is bounded by its decoded bytes;
// nested content (forms, annotation appearances, glyphs) can be reached along
// many paths.
enum class ContentRole : uint8_t { Page, Nested };

// Whether content drawn again in the same context replays the record of its
// first run: off only to show that replaying and running record the same.
enum class ContentReplay : uint8_t { On, Off };

// A replay costs the step budget one step for this many bytes of text it
// merges, and content that runs again where no record replays one step for
// this many of its bytes: the work repeated starts add stays within the
// budget's steps times this.
inline constexpr size_t kRecordBytesPerStep = 512;

struct ContentRecord;

// What a run of a stream depends on beyond the context it starts in, so that
// a record of it is replayed only where a run would do the same.
struct ReplayConditions {
    // Lookups that reached the page resources, with what they found.
    PageLookupLog page_lookups;
    std::set<PdfObjectId> entered;  // nested content that ran
    std::set<PdfObjectId> cut;      // nested content passed over because it was running
    StructureAnswers structure;     // what the page's structure answered for its MCIDs
    // The font in force where the run started (null for none), and whether
    // the run read it: showed text with it in force, or replayed a record
    // that compares its font with it in force. Content that starts with it in
    // force and runs reads it as this run does. The run holds no other road
    // to it: a selection gives a font the run made itself, and nested content
    // starts with an empty graphics-state stack.
    const SelectedFont* starting_font = nullptr;
    bool reads_starting_font = false;

    // The conditions of content run or replayed inside this one hold for it
    // too; its reading of the starting font is noted as it happens.
    void add(const ContentRecord& inner);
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
    // Nested content whose run never read the font it started with records
    // the same under any font, and its invoker keeps nothing of its graphics
    // state when it ends: it replays under any font in force.
    bool compares_font = true;

    bool matches(const ContentResources& now, const ExecutionState& now_state, ContentRole now_role) const;
};

// The first run of a stream in one context.
struct ContentRecord {
    ReplayContext context;
    ReplayConditions conditions;
    std::unique_ptr<ContentRecorder> record;
    ExecutionState exit;              // the state the run left
    // The run left a state unequal to the one it started in. A replay of a
    // run that did not leaves the state it is given, as a run would.
    bool changes_state = true;
    std::string marker;               // of its nesting level of records, made once for every replay
    bool places_fonts = false;        // its exit state holds fonts labelled at the marker
    // The page it ran on, and the answers the structure gave there: on
    // another page it replays where the structure answers alike.
    std::optional<PdfObjectId> page;
    std::shared_ptr<const StructureAnswers> answers;
    // The last other page found to answer alike, where it is drawn again
    // and again.
    mutable std::optional<PdfObjectId> alike_on;
    size_t depth = 0;  // levels held when it ran: a replay no deeper meets no limit the run did not
};

// Where content starts again: what a record is matched against, and where a
// record replayed or made is merged.
struct ReplaySite {
    const Resolver& resolver;
    ContentRecorder& recorder;  // where content records now, asked of the page's structure
    const CurrentPath<PdfObjectId>& running;  // the nested content running
    size_t depth = 0;                         // the levels of content nesting held
    std::optional<PdfObjectId> page;          // the page being executed
    uint64_t page_number = 0;
    const std::vector<PdfObjectId>& form_path;
};

// The records of content drawn again and what each stream has done so far.
// A stream that starts again replays a record made where it would run the
// same; else a record is made of its run, and kept for the starts after it.
class Replayer {
public:
    explicit Replayer(ContentReplay replay);
    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    // Records replayed so far.
    size_t count() const;
    // Whether the stream has started before, noting that it starts now:
    // never while replay is off, which counts no starts.
    bool starts_again(PdfObjectId id);
    bool started(PdfObjectId id) const;
    // Whether the stream has run as nested content before, noting that it
    // runs now.
    bool runs_again(PdfObjectId id);

    // What the content being recorded depends on, noted in the conditions of
    // the innermost record being made (none when no record is being made):
    // lookups that reach the page resources, nested content entered or cut
    // as a cycle, and what the page's structure answered for MCIDs; and in
    // those of every record being made, whether it read the font it started
    // with.
    PageLookupLog* page_lookup_log();
    void note_cut(PdfObjectId id);
    void note_entered(PdfObjectId id);
    // Text is shown with `font` in force (null for none). Asked at every
    // text operation: the test of whether any record is being made stays
    // inline.
    void note_font_read(const SelectedFont* font) {
        if (!active_.empty()) note_font_read_in_records(font);
    }
    StructureAnswers* structure_answers();

    // A record of the stream made in the context it starts in now, whose
    // conditions hold at `site`; none when no record replays.
    Result<const ContentRecord*, PdfError> replayable_record(PdfObjectId id, const ContentResources& resources,
                                                             const ExecutionState& state, ContentRole role,
                                                             const ReplaySite& site);
    // Merges `record` into `recorder` at `location`, and leaves the state its
    // run left.
    Result<void, PdfError> replay(const ContentRecord& record, ExecutionState& state, const std::string& location,
                                  ContentRecorder& recorder, const ReplaySite& site);
    // Makes `record` the record of the run that starts now in this context,
    // whose conditions are noted until close_record: the run records into
    // `record.record` at `record.marker`.
    void open_record(ContentRecord& record, const ContentResources& resources, const ExecutionState& state,
                     ContentRole role, size_t depth, const ContentRecorder& recorder);
    void close_record();
    // The record of a run that ended with `state`: merged into `recorder` at
    // `location`, where the state gets the fonts the run placed, and kept for
    // replays while the records stay within their bounds.
    void keep(PdfObjectId id, ContentRecord record, ExecutionState& state, const std::string& location,
              ContentRole role, ContentRecorder& recorder, const ReplaySite& site);

private:
    void note_font_read_in_records(const SelectedFont* font);
    // Whether the page's structure answers for the record's MCIDs at `site`
    // as it did where the record was made.
    Result<bool, PdfError> structure_alike(const ContentRecord& record, const ReplaySite& site) const;
    void keep_record(PdfObjectId id, ContentRecord record);

    bool replay_ = true;
    // The conditions of the records being made, innermost last.
    std::vector<ReplayConditions*> active_;
    // Records by stream id, a few contexts each, their sizes under a bound.
    std::unordered_map<PdfObjectId, std::vector<ContentRecord>> records_;
    size_t records_size_ = 0;
    size_t count_ = 0;
    // What each stream has done so far, by id: started at all (only counted
    // while replay is on), and run as nested content.
    struct StreamHistory {
        bool started = false;
        bool ran = false;
    };
    std::unordered_map<PdfObjectId, StreamHistory> streams_;
};

}  // namespace tessora::content
