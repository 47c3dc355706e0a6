/*
 * Checks the catalog's output intents and the document's use of device colour spaces. Three
 * output-intent rows examine each intent's destination ICC header, whether all indirect
 * destination profiles are the same object, and PDF/X profile references. pdfa_output_color_space
 * picks the colour space of the governing PDF/A intent, and the driver computes it once and hands
 * it to validate_device_color_spaces. The device rows then compare each place where content
 * selected DeviceRGB, DeviceCMYK or DeviceGray against that colour space.
 */
#include "rules/output_intent_rules.h"

#include "text/debug_notation.h"
#include "rules/profiles.h"
#include "rules/rule_row.h"

#include <string_view>

namespace tessora::rules::output_intent_rules {

using rules::profiles::is_pdfa2_or_3;

namespace {

// Used when an intent has no parsed header and the parser supplied no error text of its own.
constexpr std::string_view kShortProfileText =
    "ICC output profile is shorter than the 20-byte header prefix required by this check";

// A printer or monitor profile in RGB, CMYK or grey, no newer than the ICC
// version the PDF/A part was written against.
bool is_acceptable_output_profile(const IccHeader& header, ValidationProfile profile) {
    // ICC class and colour-space signatures are four bytes, which is why "RGB " keeps its trailing
    // space.
    const bool device_class_ok = header.device_class == "prtr" || header.device_class == "mntr";
    const bool color_space_ok =
        header.color_space == "RGB " || header.color_space == "CMYK" || header.color_space == "GRAY";
    // PDF/A-2/3 accept ICC major versions up to 4 and every other profile up to 2. For example, a
    // 4.2 profile passes under PDF/A-2b but fails under PDF/A-1b.
    const unsigned newest_major = is_pdfa2_or_3(profile) ? 4 : 2;
    return device_class_ok && color_space_ok && header.major <= newest_major;
}

using rules::rule_row::Built;
using rules::rule_row::RowOutput;
using rules::rule_row::RuleRow;

void report_profile_findings(const PdfDocument& document, std::string_view, const RowOutput& output) {
    // The active profile decides the newest accepted ICC version.
    const ValidationProfile profile = *output.profile;
    std::string message;
    size_t findings = 0;
    std::optional<PdfObjectId> first_id;
    for (const OutputIntentSummary& intent : document.output_intents.intents) {
        // Intents that are not dictionaries, or whose destination profile is not a stream,
        // contribute no finding to this row.
        if (!intent.is_dictionary || !intent.dest_profile_is_stream) continue;
        std::string text;
        if (!intent.icc_header) {
            text = intent.icc_error ? *intent.icc_error : std::string(kShortProfileText);
        } else if (!is_acceptable_output_profile(*intent.icc_header, profile)) {
            const IccHeader& h = *intent.icc_header;
            text = "ICC output profile has class " + text::debug_notation::quoted(h.device_class) + ", colour space " +
                   text::debug_notation::quoted(h.color_space) + ", and version " + std::to_string(h.major) + "." +
                   std::to_string(h.minor);
        } else {
            continue;
        }
        // All offending intents are joined into one message separated by "; ". For example, bad
        // profiles 5 0 and 7 0 give "5 0: ...; 7 0: ...".
        if (findings++ == 0) {
            first_id = intent.dest_profile_id;
        } else {
            message += "; ";
        }
        // Each part starts with the profile's object number and generation, or with "direct
        // profile" when the profile has no id.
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
    // The failure names the profile object only when exactly one intent was at fault; with several
    // it carries no id.
    output.add(std::move(message), findings == 1 ? first_id : std::nullopt);
}

void report_differing_profiles(const PdfDocument& document, std::string_view message, const RowOutput& output) {
    std::optional<PdfObjectId> reference;
    for (const OutputIntentSummary& intent : document.output_intents.intents) {
        // Intents without an indirect destination profile are ignored, and the first intent that
        // has one becomes the reference.
        if (!intent.is_dictionary || !intent.dest_profile_id) continue;
        if (!reference) {
            reference = intent.dest_profile_id;
            continue;
        }
        // Intents sharing the reference id pass. For references 10 0, 10 0, 12 0, the third yields
        // one failure ending "10 0 and 12 0", blamed on the catalog, and the scan stops there.
        if (*intent.dest_profile_id == *reference) continue;
        const PdfObjectId other = *intent.dest_profile_id;
        output.add(std::string(message) + std::to_string(reference->object_number) + " " +
                       std::to_string(reference->generation) + " and " + std::to_string(other.object_number) + " " +
                       std::to_string(other.generation),
                   document.catalog_id);
        return;
    }
}

bool has_pdfx_profile_reference(const PdfDocument& document) {
    for (const OutputIntentSummary& intent : document.output_intents.intents) {
        // Only a GTS_PDFX intent that has a DestOutputProfileRef entry counts; other subtypes may
        // carry one without failing this row.
        if (intent.subtype == "GTS_PDFX" && intent.has_dest_output_profile_ref) return true;
    }
    return false;
}

std::optional<PdfObjectId> catalog(const PdfDocument& document) { return document.catalog_id; }

constexpr RuleRow<PdfDocument> kOutputIntentRows[] = {
    {"PDFA1B-OUTPUTINTENT-001", rules::profiles::kAll, Built<PdfDocument>{report_profile_findings}},
    {"PDFA1B-OUTPUTINTENT-IDENTITY-001", rules::profiles::kAll,
     Built<PdfDocument>{report_differing_profiles,
                        "output intents reference different indirect destination profiles: "}},
    {"PDFA1B-OUTPUTINTENT-PROFILE-REF-001", rules::profiles::kPdfA2Or3,
     rules::rule_row::Flag<PdfDocument>{has_pdfx_profile_reference,
                                 "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry", catalog}},
};

// Pointers to the caller's values, which must stay alive while the rows run.
struct DeviceColourInputs {
    const std::optional<std::string>* output_color_space;
    const content::colour::ColourSummary* colour;
};

// A device colour space that content selected where the output colour space
// differs (`output_space`), or where there is none (`output_space` empty).
struct DeviceSpaceUse {
    // Member pointer to the location text recorded for one device space, which is empty when
    // content never selected that space.
    std::optional<std::string> content::colour::ColourSummary::*location;
    std::string_view space;
    std::string_view output_space;
};

void report_kind(const DeviceSpaceUse& kind, const DeviceColourInputs& in, const RowOutput& output) {
    const std::optional<std::string>& location = in.colour->*kind.location;
    const std::optional<std::string>& output_color_space = *in.output_color_space;
    // A space that content never selected yields no failure.
    if (!location) return;
    std::string message(kind.space);
    message.append(" is selected in ").append(*location);
    // DeviceGray has no matching output space: any output colour space allows it, and only its
    // absence fails. DeviceRGB, by contrast, needs the output space to be exactly "RGB ".
    if (kind.output_space.empty()) {
        if (output_color_space) return;
        message.append(", but no PDF/A-1 output colour space is defined");
    } else {
        // A missing output space compares unequal to the expected one, so DeviceRGB with no PDF/A
        // intent fails and the message prints the absent value.
        if (output_color_space == kind.output_space) return;
        message.append(", but the PDF/A-1 output colour space is ")
            .append(text::debug_notation::optional_text(output_color_space));
    }
    output.add(std::move(message), std::nullopt);
}

using content::colour::ColourSummary;

constexpr RuleRow<DeviceColourInputs, DeviceSpaceUse> kDeviceColourRows[] = {
    {"PDFA1B-DEVICE-RGB-001", rules::profiles::kAll, DeviceSpaceUse{&ColourSummary::device_rgb_location, "DeviceRGB", "RGB "}},
    {"PDFA1B-DEVICE-CMYK-001", rules::profiles::kAll,
     DeviceSpaceUse{&ColourSummary::device_cmyk_location, "DeviceCMYK", "CMYK"}},
    {"PDFA1B-DEVICE-GRAY-001", rules::profiles::kAll, DeviceSpaceUse{&ColourSummary::device_gray_location, "DeviceGray", {}}},
};

}  // namespace

void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             std::vector<ValidationFailure>& out) {
    rules::rule_row::report_rows<kOutputIntentRows>(document, profile, out);
}

// Every intent is scanned and the last qualifying one is kept. With a GTS_PDFA1 intent followed by
// a GTS_PDFA2 intent, the second governs. Intents without a subtype are skipped.
std::optional<std::string> pdfa_output_color_space(std::span<const OutputIntentSummary> intents) {
    const OutputIntentSummary* governing = nullptr;
    for (const OutputIntentSummary& intent : intents) {
        if (!intent.is_dictionary || !intent.dest_profile_is_stream || !intent.subtype) continue;
        const std::string& s = *intent.subtype;
        if (s == "GTS_PDFA1" || s == "GTS_PDFA2" || s == "GTS_PDFA3") governing = &intent;
    }
    // A governing intent whose header could not be read gives no colour space, the same result as
    // having no intent at all.
    if (!governing || !governing->icc_header) return std::nullopt;
    return governing->icc_header->color_space;
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const content::colour::ColourSummary& colour, std::vector<ValidationFailure>& out) {
    // kEveryProfile makes the rows ignore the document's profile, so the output is the same under
    // every profile.
    rules::rule_row::report_rows<kDeviceColourRows>(DeviceColourInputs{&output_color_space, &colour}, rules::rule_row::kEveryProfile,
                          out);
}

}  // namespace tessora::rules::output_intent_rules
