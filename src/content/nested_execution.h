// What pattern, appearance and Type 3 glyph execution share: the state nested
// content runs on, streams run on their own, and the opening that marks an
// uncoloured glyph.
#pragma once

#include "base/result.h"
#include "content/interpreter.h"
#include "content/resources.h"
#include "core/error.h"
#include "pdf/object.h"

#include <string>
#include <string_view>
#include <utility>

namespace tessora::content {

// Runs `run` on a copy of the graphics state with an empty graphics-state
// stack: a Q in nested content never pops the invoker's states. The
// marked-content stack is the invoker's own.
template <typename Run>
Result<void, PdfError> with_nested_state(ExecutionState& state, Run&& run) {
    ExecutionState nested;
    nested.current = state.current;
    nested.marked_content = std::move(state.marked_content);
    Result<void, PdfError> result = run(nested);
    state.marked_content = std::move(nested.marked_content);
    return result;
}

// Runs a stream that is neither a page nor an XObject (a glyph procedure)
// under its own /Resources, or the given ones when it has none. Anything but
// a stream is passed over.
Result<void, PdfError> execute_standalone_stream(ContentExecutor& executor, const ExecutionFrame& frame,
                                                 ExecutionState& state, const pdf::Object& value,
                                                 const ContentResources& resources, const std::string& location);

}  // namespace tessora::content
