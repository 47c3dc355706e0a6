/*
 * Keeps the catalogue of every reported rule row and sends one inspected document to the PDF/UA-1
 * driver or, for any other profile, to the PDF/A driver. Each table's kCatalogued entry appends
 * its rows at start-up through add_to_catalogue. reported_identifier_count counts the distinct
 * identifiers for each profile from that catalogue once, on its first call.
 */
#include "rules/rule_driver.h"

#include "base/kept_until_exit.h"

#include "rules/pdfa_driver.h"
#include "rules/pdfua_driver.h"

#include <array>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::rules::rule_row {

namespace {
std::vector<CataloguedRow>& catalogue() {
    // A function-local static, so tables registering from other files' static initialisers find it
    // built whatever order those files are initialised in.
    static std::vector<CataloguedRow>& rows = kept_until_exit(std::vector<CataloguedRow>{});
    return rows;
}
}  // namespace

// Kept in this file: every table registers here, so a program that reads the
// catalogue links this file and with it both drivers and every table they report.
bool add_to_catalogue(std::span<const CataloguedRow> rows) {
    catalogue().insert(catalogue().end(), rows.begin(), rows.end());
    return true;
}

}  // namespace tessora::rules::rule_row

namespace tessora::rules::rule_driver {

using inspection::DocumentSummary;
using inspection::InspectionSummary;
using rules::profiles::is_pdfua;
using rules::profiles::profile_number;

Result<ValidationReport, ValidationError> validate_document(DocumentSummary document, InspectionSummary inspections,
                                                            ValidationProfile profile, bool stop_at_first_failure) {
    if (profile == ValidationProfile::PdfUa1) {
        return rules::pdfua_driver::validate_pdfua1(std::move(document), inspections, stop_at_first_failure);
    }
    return rules::pdfa_driver::validate_pdfa(std::move(document), inspections, profile, stop_at_first_failure);
}

// The span views the vector itself, so an append made after it is taken can leave it dangling.
std::span<const rules::rule_row::CataloguedRow> rule_catalogue() { return rules::rule_row::catalogue(); }

namespace {
uint32_t count_identifiers(ValidationProfile profile) {
    const std::string_view family = is_pdfua(profile) ? "PDFUA1-" : "PDFA1";
    std::set<std::string_view> identifiers;
    for (const rules::rule_row::CataloguedRow& row : rule_catalogue()) {
        // A set, since one identifier can have several rows: PDFA1B-INTEGER-RANGE-001 has two in
        // the limit table with one profile set, and it counts once.
        if (row.profiles.contains(profile) && row.rule_id.starts_with(family)) identifiers.insert(row.rule_id);
    }
    return uint32_t(identifiers.size());
}
}  // namespace

uint32_t reported_identifier_count(ValidationProfile profile) {
    // An out-of-range profile counts zero rather than indexing past the array.
    if (profile_number(profile) >= kValidationProfileCount) return 0;
    // The catalogue is complete once start-up is over and never changes after.
    static const std::array<uint32_t, kValidationProfileCount> counts = [] {
        std::array<uint32_t, kValidationProfileCount> by_profile{};
        for (unsigned n = 0; n < by_profile.size(); ++n) by_profile[n] = count_identifiers(ValidationProfile(n));
        return by_profile;
    }();
    return counts[profile_number(profile)];
}

}  // namespace tessora::rules::rule_driver
