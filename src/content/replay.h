// Replay of content drawn again: a stream that starts again in a context it
// has run in merges the record of that run instead of running. What a run
// depends on beyond the context it starts in, that context, the record of a
// first run and all records kept; the interpreter's replay steps live in
// replay.cpp.
#pragma once

#include "content/execution_state.h"
#include "content/recorder.h"
#include "content/resources.h"
#include "core/ids.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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

// A replay costs the step budget one step for this many bytes of text in its
// record, and content that runs again where no record replays one step for
// this many of its bytes: the work repeated starts add stays within the
// budget's steps times this.
inline constexpr size_t kRecordBytesPerStep = 512;

// What a run of a stream depends on beyond the context it starts in, so that
// a record of it is replayed only where a run would do the same.
struct ReplayConditions {
    // Lookups that reached the page resources, with what they found.
    PageLookupLog page_lookups;
    std::set<PdfObjectId> entered;  // nested content that ran
    std::set<PdfObjectId> cut;      // nested content passed over because it was running
    bool reads_structure = false;   // the recorder was asked of the page's structure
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
    std::optional<PdfObjectId> page;  // the page whose structure the run asked
    size_t depth = 0;  // levels held when it ran: a replay no deeper meets no limit the run did not
    size_t steps = 0;  // charged at each replay
};

struct Replays {
    // The conditions of the records being made, innermost last.
    std::vector<ReplayConditions*> active;
    // Records by stream id, a few contexts each, their sizes under a bound.
    std::unordered_map<PdfObjectId, std::vector<ContentRecord>> records;
    size_t records_size = 0;
    size_t count = 0;
};

}  // namespace tessora::content
