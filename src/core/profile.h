// The validation profiles, known to the error texts and to the rule layer.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessora {

enum class ValidationProfile : uint8_t {
    PdfA1b, PdfA1a, PdfA2b, PdfA2a, PdfA2u, PdfA3b, PdfA3a, PdfA3u, PdfA4, PdfA4e, PdfA4f, PdfUa1, PdfUa2
};
inline constexpr int kValidationProfileCount = 13;

// "PDF/A-1b" ... "PDF/UA-2"
std::string_view profile_display_name(ValidationProfile p);

}  // namespace tessora
