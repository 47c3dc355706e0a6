/*
 * Hooks that ignore all their arguments and succeed without doing anything. Colour selections come
 * back as a default ColourSelection, graphics states are never reported as transparent, and the
 * void hooks return empty success, so content runs through them with no colour, tagging or nested
 * execution recorded.
 */
#include "content/content_hooks.h"

namespace tessora::content_support {

Result<ColourSelection, PdfError> record_color_space(ContentExecutor&, const ExecutionFrame&, const pdf::Object&,
                                                     const std::string&) {
    // A value-initialised selection: is_pattern and recorded_once are false and the space is
    // default-constructed.
    return ColourSelection{};
}

Result<void, PdfError> record_default_color_space(ContentExecutor&, const ExecutionFrame&, std::string_view,
                                                  std::string_view) {
    return {};
}

Result<void, PdfError> record_group_color_space(ContentExecutor&, const pdf::Dictionary&, const pdf::Dictionary*,
                                                const std::string&) {
    return {};
}

// Reports no transparency, whatever the dictionary holds.
Result<bool, PdfError> extgstate_has_transparency(ContentExecutor&, const pdf::Dictionary&) { return false; }

Result<void, PdfError> run_marked_content_operator(ContentExecutor&, const ExecutionFrame&, ExecutionState&,
                                                   std::string_view, std::span<const pdf::Object>) {
    return {};
}

void record_untagged_content(ContentExecutor&, const ExecutionFrame&, const ExecutionState&, std::string_view) {}

Result<void, PdfError> check_text_language(ContentExecutor&, const ExecutionFrame&, const ExecutionState&) {
    return {};
}

Result<void, PdfError> execute_xobject(ContentExecutor&, const ExecutionFrame&, ExecutionState&, const pdf::Object&,
                                       XObjectContext, const std::string&) {
    return {};
}

}  // namespace tessora::content_support
