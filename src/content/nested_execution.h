// Content started from content: forms and other XObjects, patterns, Type 3
// glyphs and annotation appearances, each in a file of its own, and the one
// narrow face of the interpreter they run through.
#pragma once

#include "base/current_path.h"
#include "base/depth_guard.h"
#include "base/result.h"
#include "content/colour_selection.h"
#include "content/execution_state.h"
#include "content/font_encoding.h"
#include "content/recorder.h"
#include "content/replay.h"
#include "content/resources.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

class ContentInterpreter;

// What nested content needs of the interpreter that runs it, taken where it
// starts: the recorder in force then is the one its events go to until it
// ends, as every record made inside it is closed before.
struct NestedContext {
    // The interpreter, for the nested entry.
    ContentInterpreter& interpreter;
    const Resolver& resolver;
    // The interpreter's keys of direct resources: XObjects are filed under them.
    DirectResourceKeys& direct_keys;
    ContentRecorder& recorder;
    // Forms, tiling patterns and glyph procedures whose content is running:
    // the cycle guard of all nested content.
    CurrentPath<PdfObjectId>& running;
    std::vector<PdfObjectId>& form_path;  // the forms running, outermost first
    // The Type 3 fonts that showed text, with the glyph procedures their
    // codes select.
    Type3Fonts& type3_fonts;
    // Where a cut is noted and lookups that reach the page resources are logged.
    Replayer& replays;
    ColourContext colour;
    std::optional<PdfObjectId> page;  // the page being executed
    uint64_t page_number = 0;
    // The levels of content nesting the interpreter holds now, and the most
    // it may hold: a walk that leads to content holds one (hold_content_level).
    size_t& native_depth;
    size_t max_reference_depth = 0;

    // Where an event about `id` (the running stream, or another object) happens.
    ContentPlace place(const std::string& location, std::optional<PdfObjectId> id, bool real_content) const {
        return ContentPlace{resolver, location, id, page, page_number, real_content, form_path};
    }
};

// The nested entry, the one road for content started from content: a form, a
// tiling pattern, a glyph procedure. One level deeper; content already
// running is skipped; a start from content that runs again is charged to the
// validation's step budget.
Result<void, PdfError> execute_nested_content(const NestedContext& nested, const ExecutionFrame& parent,
                                              const pdf::Object& contents, const ContentResources& resources,
                                              ExecutionState& state, const std::string& location);

// One level on the depth counter of content, for a walk that leads to
// content without being content (an appearance state dictionary), so that
// the content it reaches runs as deep as it stands: exceeded deeper than
// max_reference_depth.
DepthGuard hold_content_level(const NestedContext& nested);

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

// A colour space selected by CS, cs, sh, an inline image or a shading
// pattern, looked up as the running stream looks up its resources. Names of
// inline images view bytes of the prepared content, which may be dropped
// after the stream has run: whatever is kept must be copied into storage.
inline Result<ColourSelection, PdfError> record_colour_space(const ColourContext& colour, const ExecutionFrame& frame,
                                                            const pdf::Object& colour_space,
                                                            const SelectionPlace& where) {
    const ColourSpaceScope scope{frame.resources.resources, frame.resources.page_resources,
                                 frame.resources.resources_inherited, &frame.lookup};
    return select_colour_space(colour, scope, colour_space, where);
}

// Nested content, in files of their own. Each runs through
// execute_nested_content.
Result<void, PdfError> execute_xobject(const NestedContext& nested, const ExecutionFrame& frame, ExecutionState& state,
                                       const pdf::Object& entry, XObjectContext context, const std::string& location);
Result<void, PdfError> execute_pattern(const NestedContext& nested, const ExecutionFrame& frame, ExecutionState& state,
                                       const pdf::Object& entry, const std::string& location);
Result<void, PdfError> execute_type3_glyphs(const NestedContext& nested, const ExecutionFrame& frame,
                                            ExecutionState& state, const SelectedFont& font,
                                            const pdf::Dictionary& dictionary, std::string_view bytes);
Result<void, PdfError> execute_appearance_entry(const NestedContext& nested, const pdf::Object& entry,
                                                const pdf::Dictionary* page_resources, const std::string& location);

}  // namespace tessora::content
