// Marked content while content runs: BMC and BDC open a sequence on the
// marked-content stack, EMC closes the innermost, and each is handed to the
// recorder with its property list and the sequences around it.
#pragma once

#include "base/result.h"
#include "content/execution_state.h"
#include "content/recorder.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <span>
#include <string_view>

namespace tessora::content {

// What the marked-content operators need of the running content.
struct MarkedContentRun {
    const Resolver& resolver;
    ContentRecorder& recorder;
    ResourceLookup& lookup;     // of the running stream: property lists by name
    const ContentPlace& place;  // of the running stream
    // Set when the recorder is asked of the page's structure: what the record
    // being made meanwhile holds on this page only. None when no record is
    // being made.
    bool* structure_asked = nullptr;
};

// BMC, BDC, DP or EMC with its operands, on the open sequences `open`.
Result<void, PdfError> run_marked_content_operator(const MarkedContentRun& run, MarkedContentStack& open,
                                                   std::string_view op, std::span<const pdf::Object> operands);

}  // namespace tessora::content
