// The library's entry operations: validate a file or bytes, or answer
// whether they conform.
#pragma once

#include "core/error.h"
#include "core/limits.h"
#include "core/model.h"
#include "inspection/document_summary.h"
#include "core/profile.h"
#include "core/syntax.h"
#include "base/result.h"
#include "rules/report.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessora::rules::validation {

// Asked when a signal interrupts a blocking open or read of the input file:
// true ends the read with an error, false retries it. A caller whose process
// handles signals elsewhere (Python runs its handlers here, and Ctrl-C then
// raises KeyboardInterrupt) decides; without one the read always retries.
using SignalCheck = std::function<bool()>;

// `path` is the platform's byte form of a file-system path; the report's
// `file` is that path exactly as passed. A profile that is not implemented is
// refused before the file is touched.
Result<ValidationReport, ValidationError> validate_pdf(std::string_view path, std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits, const SignalCheck& on_signal = {});

// The input is shared so that the loaded document can view into it without a
// copy; it is never changed.
Result<ValidationReport, ValidationError> validate_pdf_bytes(std::shared_ptr<const std::string> bytes,
                                                             std::optional<ValidationProfile> profile,
                                                             const SafetyLimits& limits);

// The common core of both validate entries and of the embedded-file check,
// which re-enters it for each embedded PDF. The report has no file.
Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::shared_ptr<const std::string> bytes,
                                                                   std::optional<ValidationProfile> profile,
                                                                   const SafetyLimits& limits);

// The whole file, refused from its size before reading when it is larger
// than max_input_size; never reads more than max_input_size + 1 bytes.
Result<std::string, ValidationError> read_file(std::string_view path, uint64_t max_input_size,
                                               const SignalCheck& on_signal = {});

Result<bool, ValidationError> is_pdf_compliant(std::string_view path, std::optional<ValidationProfile> profile,
                                               const SafetyLimits& limits, const SignalCheck& on_signal = {});

Result<bool, ValidationError> is_pdf_compliant_bytes(std::shared_ptr<const std::string> bytes,
                                                     std::optional<ValidationProfile> profile,
                                                     const SafetyLimits& limits);

// The profile the document's XMP identification declares: MissingProfile
// without XMP or identification, InvalidProfileDeclaration for a packet that
// does not parse, both schemas, or values that name no known profile.
Result<ValidationProfile, ValidationError> declared_profile(const inspection::DocumentSummary& document);

// The compliance road's pre-check: true when a condition that the profile
// needs fails (header, trailer identifier, encryption, catalog, metadata
// stream and its XMP identification).
bool has_preflight_failure(const inspection::DocumentSummary& document, const core::syntax::HeaderSummary& header,
                           ValidationProfile profile);

// UnsupportedProfile when a profile is given that is not implemented.
Result<void, ValidationError> check_given_profile(std::optional<ValidationProfile> profile);

}  // namespace tessora::rules::validation
