// Stand-in for the validation road until document loading and the rule
// drivers exist: every run that passes the profile and input checks ends
// with a loading error.
#include "rules/validation.h"

namespace tessora::validation {

namespace {

// Every call that gets past the profile and size checks returns this parse error, so a caller gets
// the same failure whether it asked for a report or for a yes-or-no answer.
ValidationError loading_not_available() {
    return ValidationError::from_pdf(PdfError::parse("document loading is not available yet"));
}

// A length equal to max_input_size passes and one byte more fails: with a limit of 1000, 1001
// bytes give input_too_large(1001, 1000).
Result<void, ValidationError> check_input_size(const std::string& bytes, const SafetyLimits& limits) {
    if (bytes.size() > limits.max_input_size) {
        return unexpected(ValidationError(PdfError::input_too_large(bytes.size(), limits.max_input_size)));
    }
    return {};
}

}  // namespace

Result<ValidationReport, ValidationError> validate_pdf(std::string_view path, std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits) {
    TESSORA_TRY_VOID(check_given_profile(profile));
    // read_file already caps the read at the limit, and the core checks the size again; the bytes
    // are moved into the shared string rather than copied.
    TESSORA_TRY(bytes, read_file(path, limits.max_input_size));
    TESSORA_TRY(report, validate_bytes_with_mode(std::make_shared<const std::string>(std::move(bytes)), profile, limits));
    // This is set only when the core succeeds, because an error from it returns before this line.
    report.file = std::string(path);
    return report;
}

Result<ValidationReport, ValidationError> validate_pdf_bytes(std::shared_ptr<const std::string> bytes,
                                                             std::optional<ValidationProfile> profile,
                                                             const SafetyLimits& limits) {
    return validate_bytes_with_mode(std::move(bytes), profile, limits);
}

Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::shared_ptr<const std::string> bytes,
                                                                   std::optional<ValidationProfile> profile,
                                                                   const SafetyLimits& limits) {
    // The profile is checked here as well because the bytes entry and the embedded-file check
    // reach this function without going through validate_pdf.
    TESSORA_TRY_VOID(check_given_profile(profile));
    TESSORA_TRY_VOID(check_input_size(*bytes, limits));
    return unexpected(loading_not_available());
}

Result<bool, ValidationError> is_pdf_compliant(std::string_view path, std::optional<ValidationProfile> profile,
                                               const SafetyLimits& limits) {
    TESSORA_TRY_VOID(check_given_profile(profile));
    TESSORA_TRY(bytes, read_file(path, limits.max_input_size));
    return is_pdf_compliant_bytes(std::make_shared<const std::string>(std::move(bytes)), profile, limits);
}

Result<bool, ValidationError> is_pdf_compliant_bytes(std::shared_ptr<const std::string> bytes,
                                                     std::optional<ValidationProfile> profile,
                                                     const SafetyLimits& limits) {
    TESSORA_TRY_VOID(check_given_profile(profile));
    // This size check repeats the one in the core so that the bytes entry enforces the limit on
    // its own.
    TESSORA_TRY_VOID(check_input_size(*bytes, limits));
    // Like the core, this returns the loading error rather than a bool, so no input gets a true or
    // false answer.
    return unexpected(loading_not_available());
}

}  // namespace tessora::validation
