/*
 * Maps a PDF/A profile to the part number and conformance letters its XMP identification must
 * declare. It also builds the Metadata failure for a declared property that does not hold exactly
 * one accepted value. The driver passes each property's collected values together with a predicate
 * built from these helpers.
 */
#include "rules/identification_rules.h"

#include "text/debug_notation.h"
#include "rules/profiles.h"

namespace tessora::rules::identification_rules {

using rules::profiles::is_level_a;
using rules::profiles::is_level_u;
using rules::profiles::is_pdfa2;
using rules::profiles::is_pdfa3;

// Any profile that is neither PDF/A-2 nor PDF/A-3 counts as part 1.
int pdfa_part(ValidationProfile profile) {
    if (is_pdfa2(profile)) return 2;
    if (is_pdfa3(profile)) return 3;
    return 1;
}

bool conformance_accepted(ValidationProfile profile, std::string_view value) {
    // A conformance value must be a single character, so "AB" or an empty value fails before any
    // level is tested.
    if (value.size() != 1) return false;
    if (is_level_a(profile)) return value == "A";
    if (is_level_u(profile)) return value == "U";
    // A PDF/A-1a document also passes the PDF/A-1b identification.
    if (profile == ValidationProfile::PdfA1b) return value == "B" || value == "A";
    return value == "B";
}

std::optional<ValidationFailure> require_single_declared_value(std::span<const std::string> values,
                                                               std::string_view label, std::string_view expected,
                                                               std::string_view rule_id,
                                                               std::optional<PdfObjectId> object_id,
                                                               const std::function<bool(std::string_view)>& accepts) {
    // Zero values fail, and so do several values even when each is accepted. For values {"2","2"}
    // the message lists both entries.
    if (values.size() == 1 && accepts(values.front())) return std::nullopt;
    std::string message;
    message.append("XMP declares ")
        .append(label)
        .append(" values ")
        .append(text::debug_notation::list(values))
        .append(", expected exactly ")
        .append(expected);
    return rules::report::failure(rule_id, std::move(message), object_id, FailureCategory::Metadata);
}

}  // namespace tessora::rules::identification_rules
