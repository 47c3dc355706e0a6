// A whole validation of the input: the first byte picks the profile (none, so
// that the document's own identification chooses, or one of the implemented
// profiles); the rest is the file. The report is rendered as text and JSON,
// and the yes/no answer is asked for the same file and profile.
#include "core/profile.h"
#include "rules/json_report.h"
#include "rules/report.h"
#include "rules/validation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using tessora::ValidationProfile;

constexpr std::array<std::optional<ValidationProfile>, 10> kProfiles = {
    std::nullopt,           ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b, ValidationProfile::PdfA3a,
    ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::optional<ValidationProfile> profile = kProfiles[data[0] % kProfiles.size()];
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 1, size - 1);
    tessora::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;

    auto report = tessora::rules::validation::validate_pdf_bytes(bytes, profile, limits);
    if (report) {
        (void)tessora::rules::report::text_report(*report);
        (void)tessora::rules::json::report_json_text(*report);
        (void)tessora::rules::report::exit_code(*report);
    } else {
        (void)report.error().to_string();
    }
    auto compliant = tessora::rules::validation::is_pdf_compliant_bytes(bytes, profile, limits);
    // A compliant answer needs a report without failures.
    if (compliant && *compliant && report && !report->is_compliant) std::abort();
    return 0;
}
