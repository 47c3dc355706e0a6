/*
 * Maps each validation profile to its display name.
 */
#include "core/profile.h"

namespace tessora {

std::string_view profile_display_name(ValidationProfile p) {
    static constexpr std::string_view kNames[kValidationProfileCount] = {
        "PDF/A-1b", "PDF/A-1a", "PDF/A-2b", "PDF/A-2a", "PDF/A-2u", "PDF/A-3b", "PDF/A-3a",
        "PDF/A-3u", "PDF/A-4", "PDF/A-4e", "PDF/A-4f", "PDF/UA-1", "PDF/UA-2"};
    // The enumerator's value is the index, so the names must stay in the enum's declaration order.
    return kNames[static_cast<int>(p)];
}

}  // namespace tessora
