#include "content/unicode_names.h"

namespace tessora::unicode_names {

// Placeholder until the name walk lands.
Result<std::vector<RuleFailure>, PdfError> inspect(const pdf::Document&, std::span<const page_tree::PageEntry>,
                                                   const SafetyLimits&, uint8_t) {
    return std::vector<RuleFailure>{};
}

}  // namespace tessora::unicode_names
