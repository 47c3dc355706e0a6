// Content that paints with a pattern: a tiling pattern's content runs, a
// shading pattern's colour space is recorded.
#include "content/nested_execution.h"

#include <array>

namespace tessora::content {

namespace {

// The invoker's page resources as pattern content sees them: every category
// that content looks up but /ColorSpace, so colour-space names and the page's
// Default spaces never reach a pattern from its page. Only the looked-up keys
// are copied, so a pattern costs the same however large the page resources.
struct PatternFallback {
    static_assert(kResourceCategoryCount <= pdf::Dictionary::kLinearLookupMax);
    std::array<uint32_t, kResourceCategoryCount> keys{};
    std::array<pdf::Object, kResourceCategoryCount> values{};
    pdf::Dictionary dictionary;
    const pdf::Dictionary* in_force = nullptr;

    explicit PatternFallback(const pdf::Dictionary* page_resources) {
        if (!page_resources) return;
        uint32_t count = 0;
        for (size_t i = 0; i < kResourceCategoryCount; ++i) {
            const auto category = ResourceCategory(i);
            if (category == ResourceCategory::ColorSpace) continue;
            if (const pdf::Object* value = page_resources->find(category_key(category))) {
                keys[count] = page_resources->keys[value - page_resources->values];
                values[count++] = *value;
            }
        }
        // The keys stay those of the page resources' name table.
        dictionary = pdf::Dictionary{page_resources->names, values.data(), keys.data(), count, false};
        in_force = &dictionary;
    }
    PatternFallback(const PatternFallback&) = delete;
    PatternFallback& operator=(const PatternFallback&) = delete;
};

Result<void, PdfError> execute_shading_pattern(const NestedContext& nested, const ExecutionFrame& frame,
                                               const pdf::Dictionary& pattern,
                                               const pdf::Dictionary* fallback, const std::string& location) {
    const Resolver& resolver = nested.resolver;
    TESSORA_TRY(shading, resolver.dictionary_like(pattern, "Shading"));
    if (!shading) return {};
    const pdf::Object* space = shading->find("ColorSpace");
    if (!space) return {};
    // The invoker's own resources hold, its page resources lose their colour spaces.
    const ContentResources resources{frame.resources.resources, fallback, frame.resources.resources_inherited,
                                     frame.resources.real_content, frame.resources.colour_ignored};
    ResourceLookup lookup(resolver, resources, nested.replays.page_lookup_log());
    const ExecutionFrame shading_frame{resources, lookup, frame.location, frame.content_id, frame.depth,
                                       frame.running_again};
    TESSORA_TRY_VOID(record_colour_space(nested.colour, shading_frame, *space, location + "/Shading"));
    return {};
}

}  // namespace

Result<void, PdfError> execute_pattern(const NestedContext& nested, const ExecutionFrame& frame, ExecutionState& state,
                                       const pdf::Object& entry, const std::string& location) {
    const Resolver& resolver = nested.resolver;
    TESSORA_TRY(resolved, resolver.resolve(entry));
    if (!resolved) return {};
    const pdf::Dictionary* pattern = resolved->as_dictionary();
    if (!pattern) return {};
    TESSORA_TRY(type, resolver.integer(*pattern, "PatternType"));
    const PatternFallback fallback(frame.resources.page_resources);
    if (type == 2) return execute_shading_pattern(nested, frame, *pattern, fallback.in_force, location);
    if (type != 1 || !resolved->is_stream()) return {};

    TESSORA_TRY(own_resources, resolver.dictionary(*pattern, "Resources"));
    const ContentResources resources{own_resources, fallback.in_force, false, false, frame.resources.colour_ignored};
    // A pattern that paints with itself, directly or through forms and
    // glyphs, is cut where it would start again.
    return with_nested_state(state, [&](ExecutionState& nested_state) {
        return execute_nested_content(nested, frame, entry, resources, nested_state, location);
    });
}

}  // namespace tessora::content
