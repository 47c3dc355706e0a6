// The yes-or-no road: the same loading and scanning as a full validation, a
// pre-check over the document summary and the raw header, then the rule
// driver stopping at its first failing stage.
#include "rules/validation.h"

#include "inspection/document_summary.h"

#include "metadata/dates.h"
#include "metadata/identification.h"
#include "metadata/xmp.h"
#include "pdf/byte_buffer.h"
#include "rules/embedded_validation.h"
#include "rules/identification_rules.h"
#include "rules/rule_driver.h"
#include "rules/profiles.h"
#include "rules/syntax_rules.h"

#include <utility>

namespace tessora::rules::validation {

using rules::profiles::is_pdfa1;
using rules::profiles::is_pdfa2_or_3;

using inspection::DocumentSummary;
using inspection::InspectionOptions;

namespace {

bool present_and_not_empty(const std::optional<std::string>& id) { return id && !id->empty(); }

// Which trailer ID counts depends on the profile: PDF/A-2 and PDF/A-3 need a non-empty ID, from
// the first trailer in a linearized file and from the last trailer otherwise, so an ID given as an
// empty string fails them.
bool trailer_id_acceptable(const DocumentSummary& document, const core::syntax::HeaderSummary& header,
                           ValidationProfile profile) {
    if (is_pdfa2_or_3(profile)) {
        return header.linearized ? present_and_not_empty(header.first_trailer_id)
                                 : present_and_not_empty(header.last_trailer_id);
    }
    // For other profiles a linearized file needs an ID in its first trailer, and a last-trailer
    // ID, if present, must equal it: first "A" with last "A" or no last passes, while first "A"
    // with last "B" fails.
    if (header.linearized) {
        if (!header.first_trailer_has_id) return false;
        return !header.last_trailer_id || header.first_trailer_id == header.last_trailer_id;
    }
    // Without linearization, the presence of an ID in the last trailer or in the document summary
    // is enough, even an empty one.
    return header.last_trailer_id || document.trailer_id;
}

bool metadata_stream_acceptable(const DocumentSummary& d) {
    return d.metadata_present && d.metadata_is_stream && d.metadata_type_ok && d.metadata_subtype_ok;
}

bool has_pdfa_preflight_failure(const DocumentSummary& document, const core::syntax::HeaderSummary& header,
                                ValidationProfile profile) {
    // The header rule is run only to learn whether it reports anything; its failures are
    // discarded.
    std::vector<ValidationFailure> scratch;
    rules::syntax_rules::validate_header(profile, header, scratch);
    if (!scratch.empty()) return true;
    if (!trailer_id_acceptable(document, header, profile)) return true;
    if (document.encrypted || !document.has_catalog) return true;
    if (!metadata_stream_acceptable(document)) return true;
    // A filter on the metadata stream fails PDF/A-1 only.
    if (document.metadata_has_filter && is_pdfa1(profile)) return true;
    if (document.xmp_error || !document.xmp) return true;
    const metadata::XmpMetadata& xmp = *document.xmp;
    if (xmp.packet_has_bytes_attribute || xmp.packet_has_encoding_attribute) return true;
    if (!xmp.has_pdfaid_schema) return true;
    // XMP that is not UTF-8 fails every profile except PDF/A-1.
    if (!xmp.is_utf8_encoded && !is_pdfa1(profile)) return true;
    if (!xmp.extension_schema_codes.empty() || !xmp.undefined_predefined_properties.empty() ||
        !xmp.predefined_value_type_mismatches.empty() || !xmp.undefined_extension_properties.empty() ||
        !xmp.extension_value_type_mismatches.empty()) {
        return true;
    }
    // The corr property's prefix does not count for PDF/A-1.
    for (const auto code : xmp.pdfaid_prefix_codes) {
        if (!(is_pdfa1(profile) && code == metadata::finding_code(metadata::PdfaidPrefix::Corr))) return true;
    }
    // The pdfaid part must appear exactly once and match the profile's part number; two part
    // values fail even when both are right.
    if (xmp.pdfaid_part_values.size() != 1 ||
        metadata::xmp_integer_value(xmp.pdfaid_part_values.front()) != rules::identification_rules::pdfa_part(profile)) {
        return true;
    }
    // Conformance follows the same rule: exactly one value, and one the profile accepts.
    return xmp.pdfaid_conformance_values.size() != 1 ||
           !rules::identification_rules::conformance_accepted(profile, xmp.pdfaid_conformance_values.front());
}

bool has_pdfua1_preflight_failure(const DocumentSummary& document, const core::syntax::HeaderSummary& header) {
    if (!document.xmp || !document.xmp->has_pdfuaid_schema) return true;
    const metadata::XmpMetadata& xmp = *document.xmp;
    // PDF/UA-1 needs exactly one pdfuaid part, and it must be 1.
    if (xmp.pdfuaid_part_values.size() != 1 || metadata::xmp_integer_value(xmp.pdfuaid_part_values.front()) != 1) {
        return true;
    }
    for (const metadata::IdentificationPrefixRow& row : metadata::kPdfuaidPrefixRows) {
        // Any prefix code listed in the identification rows fails the check.
        if (xmp.pdfuaid_prefix_codes.contains(row.code)) return true;
    }
    // An encrypted file passes only when its permissions are known and bit 0x200 is set; missing
    // permissions fail.
    if (document.encrypted &&
        !(document.encryption_permissions && (*document.encryption_permissions & 0x200))) {
        return true;
    }
    if (!header.header_1x_valid) return true;
    if (!metadata_stream_acceptable(document)) return true;
    return !xmp.has_dc_title;
}

}  // namespace

bool has_preflight_failure(const DocumentSummary& document, const core::syntax::HeaderSummary& header,
                           ValidationProfile profile) {
    // Only PdfUa1 takes the UA checks; every other profile goes through the PDF/A checks.
    if (profile == ValidationProfile::PdfUa1) return has_pdfua1_preflight_failure(document, header);
    return has_pdfa_preflight_failure(document, header, profile);
}

Result<bool, ValidationError> is_pdf_compliant(std::string_view path, std::optional<ValidationProfile> profile,
                                               const SafetyLimits& limits, const SignalCheck& on_signal) {
    // The given profile is checked before the file is read, so an unusable profile fails without
    // any I/O.
    TESSORA_TRY_VOID(check_given_profile(profile));
    // The whole file is read into memory, bounded by max_input_size, and on_signal is passed to
    // the read.
    TESSORA_TRY(bytes, read_file(path, limits.max_input_size, on_signal));
    return is_pdf_compliant_bytes(std::make_shared<const std::string>(std::move(bytes)), profile, limits);
}

Result<bool, ValidationError> is_pdf_compliant_bytes(std::shared_ptr<const std::string> bytes,
                                                     std::optional<ValidationProfile> profile,
                                                     const SafetyLimits& limits) {
    const pdf::KeptMappingDropper dropper;
    TESSORA_TRY_VOID(check_given_profile(profile));
    TESSORA_TRY(prepared, inspection::prepare_document(bytes, limits));
    // Unlike the validate road, the declaration is read before the scan and
    // the inspections.
    if (!profile) {
        TESSORA_TRY(declared, declared_profile(prepared.document));
        profile = declared;
    }
    // Checked again because an absent profile has just been replaced by the document's declared
    // one.
    TESSORA_TRY_VOID(check_given_profile(profile));
    TESSORA_TRY(syntax_summary, core::syntax::inspect(*bytes, prepared.loaded.object_document, limits));
    // The pre-check result is kept instead of returning early, so the later steps still run.
    const bool preflight_passed = !has_preflight_failure(prepared.document, syntax_summary.header, *profile);
    // The inspections run whatever the pre-check said, so that their errors
    // are returned for every document.
    NestedValidations nested(limits);
    TESSORA_TRY(inspected, inspection::into_inspections_with_syntax(std::move(prepared), *bytes, limits,
                                                        std::move(syntax_summary), InspectionOptions{},
                                                        embedded_pdf_check(limits, 0, nested)));
    auto& [document, inspections] = inspected;
    // An error from any step is returned as an error and never turned into false.
    TESSORA_TRY(report,
                rules::rule_driver::validate_document(std::move(document), std::move(inspections), *profile, true));
    // A document is compliant only when it passes both the pre-check and the full rule report.
    return preflight_passed && report.is_compliant;
}

}  // namespace tessora::rules::validation
