// What content execution has learnt so far, with the indexes that keep
// repeated facts out of it. A stream drawn for the first time runs into a
// recording of its own, which is then merged into the one that drew it and
// kept: drawn again in the same context, the kept recording is merged again
// instead of the stream running again.
#pragma once

#include "content/content_support.h"
#include "core/ids.h"
#include "pdf/object.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::content {

// Per font use, its runs by hash. The font checks ask of a font's runs only
// whether some run shows a thing, so a run equal to an earlier run of the
// same font is not kept again.
struct FontRunIndex {
    std::vector<uint64_t> hashes;  // of each kept run, by position
    std::vector<uint32_t> slots;   // open addressing: run position + 1, 0 when free
};

struct Recording {
    ContentExecutionSummary summary;
    std::map<ResourceKey, size_t> font_index;
    std::vector<FontRunIndex> run_index;
    // Equal graphics-state uses tell the graphics inspection nothing new.
    std::set<std::pair<ResourceKey, const pdf::Dictionary*>> extgstate_seen;
    // Marked content with an MCID ran: every form on the path to it holds
    // tagged content, including forms drawn outside this recording.
    bool saw_mcid = false;

    // An empty recording whose values live in the same storage as this one's;
    // what it records is told apart from what this one holds.
    Recording nested() const;
};

// One text-showing operation of a font, recorded into `recording`.
struct FontRun {
    const pdf::Object& font;
    const std::string& label;
    const ResourceKey& key;
    int64_t render_mode = 0;
    std::string_view bytes;
    std::optional<int64_t> mcid;
    std::optional<PdfObjectId> object;
    bool inside_actual_text = false;
};
void record_font_run(Recording& recording, const FontRun& run);

// Places in a nested recording are written with a marker that stands for the
// location of the content it recorded; a merge writes the location instead.
// Markers hold a byte that never occurs in UTF-8, so no text content gives
// can be mistaken for one. Each nesting level of recordings has its own.
std::string location_marker(size_t level);
std::string with_location(std::string_view text, std::string_view marker, std::string_view location);

// Adds to `into` exactly what running the recorded content at `location`
// on the page `page` (object and 1-based number) with `form_path` open would
// add, given that `from` recorded a run in the same context.
struct MergePlace {
    std::string_view marker;
    std::string_view location;
    std::optional<PdfObjectId> page;
    uint64_t page_number = 0;
    const std::vector<PdfObjectId>& form_path;
};
void merge_recording(const Recording& from, Recording& into, const MergePlace& place);

// A use count grown by `more`, held at its largest value rather than wrapped:
// replayed content can be drawn more times than it holds.
inline void add_uses(uint32_t& uses, uint64_t more) {
    const uint64_t sum = uint64_t(uses) + more;
    uses = sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

// What a recording holds: its entries and the bytes of their texts.
struct RecordingSize {
    size_t entries = 0;
    size_t bytes = 0;
};
RecordingSize recording_size(const Recording& recording);

}  // namespace tessora::content
