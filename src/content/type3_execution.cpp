// The glyph procedures of the Type 3 glyphs that content shows, each run once
// per text-showing operation in the order of the glyph names.
#include "content/font_encoding.h"
#include "content/interpreter.h"
#include "content/content_lexer.h"
#include "content/nested_execution.h"
#include "text/utf.h"

namespace tessora::content {

Result<void, PdfError> execute_standalone_stream(ContentExecutor& executor, const ExecutionFrame& frame,
                                                 ExecutionState& state, const pdf::Object& value,
                                                 const ContentResources& resources, const std::string& location) {
    const Resolver& resolver = executor.resolver;
    TESSORA_TRY(resolved, resolver.resolve(value));
    if (!resolved || !resolved->is_stream()) return {};
    ContentResources own = resources;
    if (resolved->stream->dictionary->find("Resources")) {
        TESSORA_TRY(stream_resources, resolver.dictionary(*resolved->stream->dictionary, "Resources"));
        own.resources = stream_resources;
    }
    // The stream is decoded once, by the one road of nested content.
    return with_nested_state(state, [&](ExecutionState& nested) {
        return executor.execute_nested_content(frame, value, own, nested, location);
    });
}

Result<void, PdfError> ContentExecutor::execute_type3_glyphs(const ExecutionFrame& frame, ExecutionState& state,
                                                             const SelectedFont& font,
                                                             const pdf::Dictionary& dictionary,
                                                             std::string_view bytes) {
    TESSORA_TRY(procedures, resolver.dictionary(dictionary, "CharProcs"));
    if (!procedures) return {};
    TESSORA_TRY(own_resources, resolver.dictionary(dictionary, "Resources"));
    TESSORA_TRY(encoding, type3_encodings.of(resolver, dictionary));
    const std::vector<std::string> names = type3_glyph_names(*encoding, bytes);

    // No tagging checks inside glyphs; colour as the text's unless the
    // procedure opens as an uncoloured glyph.
    ContentResources glyph{own_resources, frame.resources.page_resources, false, false,
                           frame.resources.colour_ignored, true};
    for (const std::string& name : names) {
        const pdf::Object* procedure = procedures->find(name);
        if (!procedure) continue;
        TESSORA_TRY_VOID(execute_standalone_stream(*this, frame, state, *procedure, glyph,
                                                   font.label + "/CharProc /" + text::sanitize_utf8(name)));
    }
    return {};
}

}  // namespace tessora::content
