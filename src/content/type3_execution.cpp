// The glyph procedures of the Type 3 glyphs that content shows, each run once
// per text-showing operation in the order of the glyph names.
#include "content/nested_execution.h"

#include "content/font_encoding.h"
#include "text/utf.h"

namespace tessora::content {

namespace {

using Glyph = Type3Font::Glyph;

std::string glyph_location(std::string_view font_label, std::string_view name) {
    std::string location(font_label);
    location += "/CharProc /";
    location += text::sanitize_utf8(name);
    return location;
}

// Reads the glyph's procedure at its first run: a stream runs under its own
// /Resources when it has the key, else under the font's. Nothing is kept of
// a reading that fails, so that the error is met again at every run.
Result<void, PdfError> read_procedure(const Resolver& resolver, Glyph& glyph) {
    TESSORA_TRY(resolved, resolver.resolve(*glyph.procedure));
    if (!resolved || !resolved->is_stream()) {
        glyph.reading = Glyph::Reading::NotAStream;
        return {};
    }
    const pdf::Dictionary& dictionary = *resolved->stream->dictionary;
    if (dictionary.find("Resources")) {
        TESSORA_TRY(own, resolver.dictionary(dictionary, "Resources"));
        glyph.own_resources = own;
        glyph.reading = Glyph::Reading::StreamWithResources;
        return {};
    }
    glyph.reading = Glyph::Reading::Stream;
    return {};
}

}  // namespace

Result<void, PdfError> execute_type3_glyphs(const NestedContext& nested, const ExecutionFrame& frame,
                                            ExecutionState& state, const SelectedFont& font,
                                            const pdf::Dictionary& dictionary, std::string_view bytes) {
    const Resolver& resolver = nested.resolver;
    Type3Fonts& type3_fonts = nested.type3_fonts;
    std::unique_ptr<Type3Font> uncached;
    TESSORA_TRY(type3, type3_fonts.of(resolver, dictionary, bytes, uncached));
    if (!type3) return {};
    if (!type3->location_label) type3->location_label = font.label;
    const bool keeps_locations = *type3->location_label == font.label;

    // No tagging checks inside glyphs; colour as the text's unless the
    // procedure opens as an uncoloured glyph.
    const ContentResources font_resources{type3->resources, frame.resources.page_resources, false, false,
                                          frame.resources.colour_ignored, true};
    std::string built;
    return type3->for_each_glyph(bytes, [&](Glyph& glyph) -> Result<void, PdfError> {
        if (glyph.reading == Glyph::Reading::Unread) TESSORA_TRY_VOID(read_procedure(resolver, glyph));
        if (glyph.reading == Glyph::Reading::NotAStream) return {};
        ContentResources resources = font_resources;
        if (glyph.reading == Glyph::Reading::StreamWithResources) resources.resources = glyph.own_resources;
        const std::string* location = &glyph.location;
        if (!keeps_locations || glyph.location.empty()) {
            built = glyph_location(font.label, glyph.name);
            if (keeps_locations && type3_fonts.keeps_location(built.size())) glyph.location = built;
            else location = &built;
        }
        // The stream is decoded once, by the one road of nested content.
        return with_nested_state(state, [&](ExecutionState& nested_state) {
            return execute_nested_content(nested, frame, *glyph.procedure, resources, nested_state, *location);
        });
    });
}

}  // namespace tessora::content
