#include "rules/output_intent_rules.h"

#include "text/debug_notation.h"
#include "rules/profiles.h"

#include <string_view>

namespace tessora::output_intent_rules {

namespace {

constexpr std::string_view kShortProfileText =
    "ICC output profile is shorter than the 20-byte header prefix required by this check";

// A printer or monitor profile in RGB, CMYK or grey, no newer than the ICC
// version the PDF/A part was written against.
bool is_acceptable_output_profile(const IccHeader& header, ValidationProfile profile) {
    const bool device_class_ok = header.device_class == "prtr" || header.device_class == "mntr";
    const bool color_space_ok =
        header.color_space == "RGB " || header.color_space == "CMYK" || header.color_space == "GRAY";
    const unsigned newest_major = is_pdfa2_or_3(profile) ? 4 : 2;
    return device_class_ok && color_space_ok && header.major <= newest_major;
}

void report_profile_findings(ValidationProfile profile, const std::vector<OutputIntentSummary>& intents,
                             std::vector<ValidationFailure>& out) {
    std::string message;
    size_t findings = 0;
    std::optional<PdfObjectId> first_id;
    for (const OutputIntentSummary& intent : intents) {
        if (!intent.is_dictionary || !intent.dest_profile_is_stream) continue;
        std::string text;
        if (!intent.icc_header) {
            text = intent.icc_error ? *intent.icc_error : std::string(kShortProfileText);
        } else if (!is_acceptable_output_profile(*intent.icc_header, profile)) {
            const IccHeader& h = *intent.icc_header;
            text = "ICC output profile has class " + debug_notation::quoted(h.device_class) + ", colour space " +
                   debug_notation::quoted(h.color_space) + ", and version " + std::to_string(h.major) + "." +
                   std::to_string(h.minor);
        } else {
            continue;
        }
        if (findings++ == 0) {
            first_id = intent.dest_profile_id;
        } else {
            message += "; ";
        }
        if (intent.dest_profile_id) {
            message.append(std::to_string(intent.dest_profile_id->object_number))
                .append(" ")
                .append(std::to_string(intent.dest_profile_id->generation))
                .append(": ");
        } else {
            message.append("direct profile: ");
        }
        message += text;
    }
    if (findings == 0) return;
    out.push_back(report::failure("PDFA1B-OUTPUTINTENT-001", std::move(message),
                                  findings == 1 ? first_id : std::nullopt, FailureCategory::Conformance));
}

void report_differing_profiles(const PdfDocument& document, std::vector<ValidationFailure>& out) {
    std::optional<PdfObjectId> reference;
    for (const OutputIntentSummary& intent : document.output_intents.intents) {
        if (!intent.is_dictionary || !intent.dest_profile_id) continue;
        if (!reference) {
            reference = intent.dest_profile_id;
            continue;
        }
        if (*intent.dest_profile_id == *reference) continue;
        const PdfObjectId other = *intent.dest_profile_id;
        out.push_back(report::failure(
            "PDFA1B-OUTPUTINTENT-IDENTITY-001",
            "output intents reference different indirect destination profiles: " +
                std::to_string(reference->object_number) + " " + std::to_string(reference->generation) + " and " +
                std::to_string(other.object_number) + " " + std::to_string(other.generation),
            document.catalog_id, FailureCategory::Conformance));
        return;
    }
}

void report_pdfx_profile_reference(const PdfDocument& document, std::vector<ValidationFailure>& out) {
    for (const OutputIntentSummary& intent : document.output_intents.intents) {
        if (intent.subtype == "GTS_PDFX" && intent.has_dest_output_profile_ref) {
            out.push_back(report::failure("PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                                          "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                                          document.catalog_id, FailureCategory::Conformance));
            return;
        }
    }
}

}  // namespace

void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             std::vector<ValidationFailure>& out) {
    report_profile_findings(profile, document.output_intents.intents, out);
    report_differing_profiles(document, out);
    if (is_pdfa2_or_3(profile)) report_pdfx_profile_reference(document, out);
}

std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> intents) {
    const OutputIntentSummary* governing = nullptr;
    for (const OutputIntentSummary& intent : intents) {
        if (!intent.is_dictionary || !intent.dest_profile_is_stream || !intent.subtype) continue;
        const std::string& s = *intent.subtype;
        if (s == "GTS_PDFA1" || s == "GTS_PDFA2" || s == "GTS_PDFA3") governing = &intent;
    }
    if (!governing || !governing->icc_header) return std::nullopt;
    return governing->icc_header->color_space;
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const icc_based::IccBasedSummary& icc, std::vector<ValidationFailure>& out) {
    const std::string shown = debug_notation::optional_text(output_color_space);
    if (icc.device_rgb_location && output_color_space != "RGB ") {
        out.push_back(report::failure("PDFA1B-DEVICE-RGB-001",
                                      "DeviceRGB is selected in " + *icc.device_rgb_location +
                                          ", but the PDF/A-1 output colour space is " + shown,
                                      std::nullopt, FailureCategory::Conformance));
    }
    if (icc.device_cmyk_location && output_color_space != "CMYK") {
        out.push_back(report::failure("PDFA1B-DEVICE-CMYK-001",
                                      "DeviceCMYK is selected in " + *icc.device_cmyk_location +
                                          ", but the PDF/A-1 output colour space is " + shown,
                                      std::nullopt, FailureCategory::Conformance));
    }
    if (icc.device_gray_location && !output_color_space) {
        out.push_back(report::failure("PDFA1B-DEVICE-GRAY-001",
                                      "DeviceGray is selected in " + *icc.device_gray_location +
                                          ", but no PDF/A-1 output colour space is defined",
                                      std::nullopt, FailureCategory::Conformance));
    }
}

}  // namespace tessora::output_intent_rules
