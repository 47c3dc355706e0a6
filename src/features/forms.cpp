#include "features/forms.h"

namespace tessora::forms {

// Placeholder until the form checks land.
Result<FormSummary, PdfError> inspect(const InspectionContext&) {
    return FormSummary{};
}

}  // namespace tessora::forms
