#include "features/forms.h"

namespace tessora::forms {

// Placeholder until the form checks land.
Result<FormSummary, PdfError> inspect(const pdf::Document&, std::span<const page_tree::PageEntry>,
                                      const SafetyLimits&, bool) {
    return FormSummary{};
}

}  // namespace tessora::forms
