#include "rules/profiles.h"

#include "rules/rule_driver.h"

namespace tessora::rules::profiles {

namespace {
// PDF/A-1b and PDF/UA-1 implement one check per rule identifier their rows
// report; the other implemented profiles count fixed numbers of checks that
// no count of the rows gives, so they stay numbers here.
constexpr std::nullopt_t kOnePerReportedIdentifier = std::nullopt;

struct ProfileRow {
    std::string_view variant;
    std::string_view json;
    std::optional<uint32_t> implemented_checks;
    std::string_view report_prefix;  // empty: identifiers stay as written
};

constexpr ProfileRow kRows[kValidationProfileCount] = {
    {"PdfA1b", "1b", kOnePerReportedIdentifier, ""},
    {"PdfA1a", "1a", 140, ""},
    {"PdfA2b", "2b", 144, "PDFA2B"},
    {"PdfA2a", "2a", 154, "PDFA2A"},
    {"PdfA2u", "2u", 146, "PDFA2U"},
    {"PdfA3b", "3b", 146, "PDFA3B"},
    {"PdfA3a", "3a", 156, "PDFA3A"},
    {"PdfA3u", "3u", 148, "PDFA3U"},
    {"PdfA4", "4", 0, ""},
    {"PdfA4e", "4e", 0, ""},
    {"PdfA4f", "4f", 0, ""},
    {"PdfUa1", "ua1", kOnePerReportedIdentifier, ""},
    {"PdfUa2", "ua2", 0, ""},
};

const ProfileRow& row(ValidationProfile p) { return kRows[profile_number(p)]; }
}  // namespace

std::optional<ValidationProfile> profile_from_number(unsigned number) {
    if (number >= unsigned(kValidationProfileCount)) return std::nullopt;
    return static_cast<ValidationProfile>(number);
}

std::string_view profile_variant_name(ValidationProfile p) { return row(p).variant; }
std::string_view profile_json_name(ValidationProfile p) { return row(p).json; }

uint32_t implemented_check_count(ValidationProfile p) {
    // Numbers past the table can only come from a cast; they implement nothing.
    if (profile_number(p) >= kValidationProfileCount) return 0;
    const std::optional<uint32_t> fixed = row(p).implemented_checks;
    return fixed ? *fixed : rules::rule_driver::reported_identifier_count(p);
}

std::optional<std::string_view> pdfa_report_prefix(ValidationProfile p) {
    if (row(p).report_prefix.empty()) return std::nullopt;
    return row(p).report_prefix;
}

}  // namespace tessora::rules::profiles
