#include "features/actions.h"

namespace tessora::actions {

// Placeholder until the action checks land.
Result<ActionSummary, PdfError> inspect(const pdf::Document&, std::span<const page_tree::PageEntry>,
                                        const SafetyLimits&, bool) {
    return ActionSummary{};
}

}  // namespace tessora::actions
