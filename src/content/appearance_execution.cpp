// Annotation appearances: a stream runs as an XObject in its own right, an
// appearance state dictionary runs each of its streams.
#include "content/nested_execution.h"

#include "base/depth_guard.h"
#include "text/utf.h"

namespace tessora::content {

namespace {

// Nesting 0 is a value of /N, /R or /D; 1 an entry of an appearance state
// dictionary, whose own dictionaries are no appearances. Each holds a level
// of content nesting, as page content does: an appearance stream runs as a
// form at the depth of a form drawn by content of that nesting.
Result<void, PdfError> execute_appearance(const NestedContext& nested, const pdf::Object& entry,
                                          const pdf::Dictionary* page_resources, const std::string& location,
                                          size_t nesting) {
    const DepthGuard level = hold_content_level(nested);
    if (level.exceeded()) return unexpected(nested.resolver.depth_error());
    TESSORA_TRY(resolved, nested.resolver.resolve(entry));
    if (!resolved) return {};
    if (resolved->is_stream()) {
        const ContentResources resources{page_resources, page_resources, false, false, false};
        ResourceLookup lookup(nested.resolver, resources, nested.replays.page_lookup_log());
        const ExecutionFrame frame{resources, lookup, location, std::nullopt, nesting, false};
        ExecutionState state;
        return execute_xobject(nested, frame, state, entry, XObjectContext::Appearance, location);
    }
    if (!resolved->is_dictionary() || nesting > 0) return {};
    for (const pdf::Dictionary::Entry& state : *resolved->dictionary)
        TESSORA_TRY_VOID(execute_appearance(nested, state.value, page_resources,
                                            location + "/" + text::sanitize_utf8(state.key), nesting + 1));
    return {};
}

}  // namespace

Result<void, PdfError> execute_appearance_entry(const NestedContext& nested, const pdf::Object& entry,
                                                const pdf::Dictionary* page_resources, const std::string& location) {
    return execute_appearance(nested, entry, page_resources, location, 0);
}

}  // namespace tessora::content
