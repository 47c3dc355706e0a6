// The compact JSON form of a report: file, profile, verdict, and either the
// failures or the first operational or parser error.
#pragma once

#include "core/profile.h"
#include "rules/report.h"

#include <optional>
#include <string>
#include <vector>

namespace tessora::rules::json {

enum class JsonErrorKind : uint8_t { Parser, Operational };

struct JsonFailure {
    std::string rule;
    std::string message;
};

struct JsonError {
    JsonErrorKind kind = JsonErrorKind::Operational;
    std::string rule;
    std::string message;
};

struct JsonValidationReport {
    std::optional<std::string> file;  // UTF-8 text; ill-formed bytes replaced by U+FFFD when written
    std::optional<ValidationProfile> profile;
    bool valid = false;
    std::vector<JsonFailure> failures;
    std::optional<JsonError> error;
};

JsonValidationReport json_report(const ValidationReport& report);

// {"file":...,"profile":"1b","valid":true,"failures":[],"error":{...}} with
// "file" and "error" only when present.
std::string write_compact(const JsonValidationReport& record);

// write_compact(json_report(report)).
std::string report_json_text(const ValidationReport& report);

}  // namespace tessora::rules::json
