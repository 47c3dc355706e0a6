#include "content/unicode_names.h"

namespace tessora::unicode_names {

// Placeholder until the name walk lands.
Result<std::vector<RuleFailure>, PdfError> inspect(const InspectionContext&) {
    return std::vector<RuleFailure>{};
}

}  // namespace tessora::unicode_names
