// Content execution: runs every page's content once, with forms, patterns,
// Type 3 glyph procedures and annotation appearances, and records what it
// means for the rules into the content execution summary.
#pragma once

#include "base/result.h"
#include "content/replay.h"
#include "content/summary.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "core/marked_content.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tessora::content {

// The reader that page walks hand to walk_inherited with the key "Resources":
// the resolved value when it is a dictionary, none for every other kind (a
// stream included) and for a dangling reference.
std::optional<const pdf::Dictionary*> inherited_page_resources(std::optional<pdf::Object> value);

struct ContentReplayOptions {
    ContentReplay replay = ContentReplay::On;
    size_t* replays = nullptr;  // counts the replays when given
    bool prefetch = true;       // page content decoded ahead on the worker pool
};

// Executes every page's content, with forms, patterns, Type 3 glyph
// procedures and annotation appearances, and records the findings and uses.
Result<ContentExecutionSummary, PdfError> execute_content(const InspectionContext& context,
                                                          const MarkedContentReferences& marked_content_references,
                                                          ContentReplayOptions replay = {});

class ContentRecorder;
// The same run handing what it meets to any recorder; `storage` holds the
// values content builds and must live as long as what the recorder keeps.
Result<void, PdfError> run_content(const InspectionContext& context, ContentRecorder& recorder,
                                   const OwnedObjects& storage, ContentReplayOptions replay = {});

}  // namespace tessora::content
