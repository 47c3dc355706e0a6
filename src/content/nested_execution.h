// What form, pattern and Type 3 glyph execution share: the state nested
// content runs on.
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

}  // namespace tessora::content
