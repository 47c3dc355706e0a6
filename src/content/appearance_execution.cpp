// Annotation appearances: a stream runs as an XObject in its own right, an
// appearance state dictionary runs each of its streams.
#include "base/depth_guard.h"
#include "content/interpreter.h"
#include "text/utf.h"

namespace tessora::content {

namespace {

// Nesting 0 is a value of /N, /R or /D; 1 an entry of an appearance state
// dictionary, whose own dictionaries are no appearances. Each holds a level
// of content nesting, as page content does: an appearance stream runs as a
// form at the depth of a form drawn by content of that nesting.
Result<void, PdfError> execute_appearance(ContentExecutor& executor, const pdf::Object& entry,
                                          const pdf::Dictionary* page_resources, const std::string& location,
                                          size_t nesting) {
    const DepthGuard level = executor.hold_level();
    if (level.exceeded()) return unexpected(executor.resolver.depth_error());
    TESSORA_TRY(resolved, executor.resolver.resolve(entry));
    if (!resolved) return {};
    if (resolved->is_stream()) {
        const ContentResources resources{page_resources, page_resources, false, false, false};
        ResourceLookup lookup(executor.resolver, resources, executor.page_lookup_log());
        const ExecutionFrame frame{resources, lookup, location, std::nullopt, nesting, false};
        ExecutionState state;
        return executor.execute_xobject(frame, state, entry, XObjectContext::Appearance, location);
    }
    if (!resolved->is_dictionary() || nesting > 0) return {};
    for (const pdf::Dictionary::Entry& state : *resolved->dictionary)
        TESSORA_TRY_VOID(execute_appearance(executor, state.value, page_resources,
                                            location + "/" + text::sanitize_utf8(state.key), nesting + 1));
    return {};
}

}  // namespace

Result<void, PdfError> ContentExecutor::execute_appearance_entry(const pdf::Object& entry,
                                                                 const pdf::Dictionary* page_resources,
                                                                 const std::string& location) {
    return execute_appearance(*this, entry, page_resources, location, 0);
}

}  // namespace tessora::content
