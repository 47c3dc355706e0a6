#include "content/content_hooks.h"

namespace tessora::content_support {

Result<void, PdfError> execute_pattern(ContentExecutor&, const ExecutionFrame&, ExecutionState&, const pdf::Object&,
                                       const std::string&) {
    return {};
}

Result<void, PdfError> execute_type3_glyphs(ContentExecutor&, const ExecutionFrame&, ExecutionState&,
                                            const SelectedFont&, std::string_view) {
    return {};
}

Result<void, PdfError> execute_appearance_entry(ContentExecutor&, const pdf::Object&, const pdf::Dictionary*,
                                                const std::string&) {
    return {};
}

}  // namespace tessora::content_support
