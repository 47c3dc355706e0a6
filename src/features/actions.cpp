#include "features/actions.h"

namespace tessora::actions {

// Placeholder until the action checks land.
Result<ActionSummary, PdfError> inspect(const InspectionContext&) {
    return ActionSummary{};
}

}  // namespace tessora::actions
