/*
 * Turns a file path or a byte buffer into a validation report. validate_pdf reads the file, and
 * validate_bytes_with_mode sets up the per-call nesting state. validate_at_level loads and
 * inspects the bytes, takes the given profile or else the one the XMP declares, and hands the
 * document to the rule driver. Embedded PDFs reach embedded_pdf_check during inspection, which
 * validates them one level deeper through validate_at_level, sharing one NestedValidations.
 */
#include "rules/validation.h"

#include "metadata/dates.h"
#include "metadata/xmp.h"
#include "pdf/byte_buffer.h"
#include "rules/embedded_validation.h"
#include "text/debug_notation.h"
#include "rules/rule_driver.h"
#include "rules/profiles.h"

#include <utility>

namespace tessora::rules::validation {

using inspection::DocumentSummary;

namespace {

using enum ValidationProfile;

Unexpected<ValidationError> invalid_declaration(std::string detail) {
    return unexpected(ValidationError::invalid_profile_declaration(std::move(detail)));
}

struct DeclaredPdfa {
    int32_t part;
    std::optional<std::string_view> conformance;  // none: no conformance declared
    ValidationProfile profile;
};

// PDF/A-1 to PDF/A-3 need a conformance letter; PDF/A-4 has its own letters or none.
constexpr DeclaredPdfa kDeclaredPdfa[] = {
    {1, "B", PdfA1b}, {1, "A", PdfA1a}, {2, "B", PdfA2b}, {2, "A", PdfA2a}, {2, "U", PdfA2u}, {3, "B", PdfA3b},
    {3, "A", PdfA3a}, {3, "U", PdfA3u}, {4, std::nullopt, PdfA4}, {4, "E", PdfA4e}, {4, "F", PdfA4f},
};

// Checks run in order: exactly one part value, an integer part, at most one conformance value,
// then the first table row matching part and conformance. Example: part 2 with conformance U gives
// PdfA2u, while a lower-case u matches no row, since the comparison is exact, and is rejected.
Result<ValidationProfile, ValidationError> declared_pdfa_profile(const metadata::XmpMetadata& xmp) {
    const auto& parts = xmp.pdfaid_part_values;
    if (parts.size() != 1) {
        return invalid_declaration("expected exactly one pdfaid:part value, found " + text::debug_notation::list(parts));
    }
    const std::optional<int32_t> part = metadata::xmp_integer_value(parts.front());
    if (!part) {
        return invalid_declaration("pdfaid:part value " + text::debug_notation::quoted(parts.front()) +
                                   " is not an integer");
    }
    const auto& conformances = xmp.pdfaid_conformance_values;
    if (conformances.size() > 1) {
        return invalid_declaration("expected at most one pdfaid:conformance value, found " +
                                   text::debug_notation::list(conformances));
    }
    std::optional<std::string> conformance;
    if (!conformances.empty()) conformance = conformances.front();
    for (const DeclaredPdfa& row : kDeclaredPdfa) {
        if (row.part != *part) continue;
        // Presence must agree: part 4 without a conformance matches the PdfA4 row, while part 1
        // without one matches no row and is rejected.
        if (row.conformance.has_value() != conformance.has_value()) continue;
        if (conformance && *conformance != *row.conformance) continue;
        return row.profile;
    }
    return invalid_declaration("pdfaid:part " + std::to_string(*part) + " and pdfaid:conformance " +
                               text::debug_notation::optional_text(conformance) +
                               " do not identify a known PDF/A profile");
}

Result<ValidationProfile, ValidationError> declared_pdfua_profile(const metadata::XmpMetadata& xmp) {
    const auto& parts = xmp.pdfuaid_part_values;
    if (parts.size() != 1) {
        return invalid_declaration("expected exactly one pdfuaid:part value, found " + text::debug_notation::list(parts));
    }
    const std::optional<int32_t> part = metadata::xmp_integer_value(parts.front());
    if (!part) {
        return invalid_declaration("pdfuaid:part value " + text::debug_notation::quoted(parts.front()) +
                                   " is not an integer");
    }
    // Only the part is read here: 1 and 2 name profiles, and any other integer is rejected.
    if (*part == 1) return PdfUa1;
    if (*part == 2) return PdfUa2;
    return invalid_declaration("pdfuaid:part " + std::to_string(*part) + " does not identify a known PDF/UA profile");
}

}  // namespace

// The order decides the error: an XMP parse error comes before a missing packet, and both schemas
// being present is an invalid declaration rather than a choice between them.
Result<ValidationProfile, ValidationError> declared_profile(const DocumentSummary& document) {
    if (document.xmp_error) return invalid_declaration("XMP metadata could not be parsed: " + *document.xmp_error);
    if (!document.xmp) return unexpected(ValidationError::missing_profile());
    const metadata::XmpMetadata& xmp = *document.xmp;
    if (xmp.has_pdfaid_schema && xmp.has_pdfuaid_schema) {
        return invalid_declaration("both PDF/A and PDF/UA identification schemas are present");
    }
    if (xmp.has_pdfaid_schema) return declared_pdfa_profile(xmp);
    if (xmp.has_pdfuaid_schema) return declared_pdfua_profile(xmp);
    return unexpected(ValidationError::missing_profile());
}

Result<ValidationReport, ValidationError> validate_pdf(std::string_view path, std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits, const SignalCheck& on_signal) {
    // A given profile is checked before the file is read, so a rejected one fails without any
    // input work.
    TESSORA_TRY_VOID(check_given_profile(profile));
    TESSORA_TRY(bytes, read_file(path, limits.max_input_size, on_signal));
    TESSORA_TRY(report,
                validate_bytes_with_mode(std::make_shared<const std::string>(std::move(bytes)), profile, limits));
    report.file = std::string(path);
    return report;
}

Result<ValidationReport, ValidationError> validate_pdf_bytes(std::shared_ptr<const std::string> bytes,
                                                             std::optional<ValidationProfile> profile,
                                                             const SafetyLimits& limits) {
    return validate_bytes_with_mode(std::move(bytes), profile, limits);
}

namespace {

// Everything lives on this call's stack; only `limits` and what the nested
// validations share (the byte total and the totals of `nested`) are shared
// with the levels above. The outer validation (level 0) has totals of its own.
Result<ValidationReport, ValidationError> validate_at_level(std::shared_ptr<const std::string> bytes,
                                                            std::optional<ValidationProfile> profile,
                                                            const SafetyLimits& limits, size_t level,
                                                            NestedValidations& nested) {
    TESSORA_TRY_VOID(check_given_profile(profile));
    TESSORA_TRY(inspected,
                inspection::from_bytes_with_inspections(std::move(bytes), limits, embedded_pdf_check(limits, level, nested),
                                                        level == 0 ? nullptr : &nested.totals));
    auto& [document, inspections] = inspected;
    // Chosen only now, so that loading, limit and inspection errors come first.
    if (!profile) {
        // Only reached when no profile was given; the declared profile then passes the same check
        // as a given one.
        TESSORA_TRY(declared, declared_profile(document));
        profile = declared;
    }
    TESSORA_TRY_VOID(check_given_profile(profile));
    // Stop-at-first-failure is always off here, so the report lists every failure.
    return rules::rule_driver::validate_document(std::move(document), std::move(inspections), *profile, false);
}

}  // namespace

namespace {

// The errors that leave a shared decoded-byte total spent (the step budget
// tells its own).
bool spends_totals(const ValidationError& error) {
    // Only PDF-kind errors of the three total-size kinds count; any other error leaves the shared
    // totals usable for later embedded files.
    if (error.kind != ValidationError::Kind::Pdf) return false;
    using enum PdfError::Kind;
    switch (error.pdf.kind) {
        case TotalContentTooLarge:
        case TotalFontTooLarge:
        case TotalOtherStreamsTooLarge: return true;
        default: return false;
    }
}

}  // namespace

EmbeddedPdfCheck embedded_pdf_check(const SafetyLimits& limits, size_t level, NestedValidations& nested) {
    // At the depth limit, every embedded file is judged nonconforming without being validated.
    if (level >= kMaxEmbeddedNesting) return [](std::string_view) { return false; };
    // limits and nested are captured by reference, so the check must not outlive the
    // validate_bytes_with_mode call that owns nested.
    return [&limits, level, &nested](std::string_view bytes) {
        // Verdicts are cached by content at each level, so the same embedded bytes are validated
        // once at each depth where they appear.
        auto& verdicts = nested.verdicts[level + 1];
        if (auto known = verdicts.find(bytes); known != verdicts.end()) return known->second;
        if (nested.totals_spent) return false;
        const uint64_t size = bytes.size();
        // Written so nothing overflows: with a limit of 100, 70 bytes already validated and a file
        // of 40, the test 70 > 60 rejects it; size is checked first, so the subtraction cannot
        // wrap.
        if (size > limits.max_input_size || nested.bytes_validated > limits.max_input_size - size) return false;
        nested.bytes_validated += size;
        const auto shared = std::make_shared<const std::string>(bytes);
        bool conforms = false;
        // PDF/A-1b is tried first, then PDF/A-2b; a file that fails 1b but passes 2b conforms
        // after the second run.
        for (ValidationProfile profile : {PdfA1b, PdfA2b}) {
            auto report = validate_at_level(shared, profile, limits, level + 1, nested);
            conforms = report && report->is_compliant;
            // A total-size error or an exhausted step budget stops all further embedded validation
            // in this call.
            if ((!report && spends_totals(report.error())) || nested.totals.steps.exhausted())
                nested.totals_spent = true;
            if (conforms || nested.totals_spent) break;
        }
        // The verdict is also stored when the budget ran out mid-way, so that file stays false at
        // this level.
        verdicts.emplace(*shared, conforms);
        return conforms;
    };
}

Result<ValidationReport, ValidationError> validate_bytes_with_mode(std::shared_ptr<const std::string> bytes,
                                                                   std::optional<ValidationProfile> profile,
                                                                   const SafetyLimits& limits) {
    const pdf::KeptMappingDropper dropper;
    // Fresh for each top-level call, so budgets and cached verdicts never carry over between
    // calls.
    NestedValidations nested(limits);
    return validate_at_level(std::move(bytes), profile, limits, 0, nested);
}

}  // namespace tessora::rules::validation
