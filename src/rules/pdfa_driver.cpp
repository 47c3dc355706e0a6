#include "rules/pdfa_driver.h"

#include "metadata/dates.h"
#include "metadata/xmp.h"
#include "text/debug_notation.h"
#include "rules/fact_rows.h"
#include "rules/info_rules.h"
#include "rules/output_intent_rules.h"
#include "rules/pdfua_driver.h"
#include "rules/profiles.h"
#include "rules/syntax_rules.h"

#include <cstdint>
#include <utility>

namespace tessora::pdfa_driver {

namespace {

using metadata::XmpMetadata;
using profiles::kPdfA1To3;
using profiles::kPdfA2Or3;

// What the stages share during one run.
struct PdfaRun {
    const PdfDocument& document;
    const InspectionSummary& inspections;
    ValidationProfile profile;
    std::vector<ValidationFailure>& failures;
    // Chosen at the device-colour stage; read by the graphics and annotation rules.
    std::optional<std::string> output_color_space;
};

void append(PdfaRun& run, std::string_view rule_id, std::string message, std::optional<PdfObjectId> object_id,
            FailureCategory category) {
    run.failures.push_back(report::failure(rule_id, std::move(message), object_id, category));
}

// ------------------------------------------------- stages 1 to 5: file

void stage_encryption(PdfaRun& run) {
    if (run.document.encrypted) {
        append(run, "PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption", std::nullopt,
               FailureCategory::Conformance);
    }
}

void stage_header(PdfaRun& run) { syntax_rules::validate_header(run.profile, run.inspections.header, run.failures); }

bool present_and_not_empty(const std::optional<std::string>& id) { return id && !id->empty(); }

// PDF/A-1 accepts an empty identifier and, in a file that is not
// linearized, the identifier of the trailer that the object reader loaded;
// PDF/A-2/3 read only the raw trailers and want bytes in them.
bool trailer_id_missing(const PdfDocument& document, const syntax::HeaderSummary& header,
                        ValidationProfile profile) {
    if (is_pdfa2_or_3(profile)) {
        return header.linearized ? !present_and_not_empty(header.first_trailer_id)
                                 : !present_and_not_empty(header.last_trailer_id);
    }
    if (header.linearized) return !header.first_trailer_has_id;
    return !header.last_trailer_id && !document.trailer_id;
}

bool linearized_trailer_ids_differ(const syntax::HeaderSummary& header) {
    if (!header.linearized || !header.last_trailer_id) return false;
    return !header.first_trailer_id || *header.first_trailer_id != *header.last_trailer_id;
}

void stage_trailer_id(PdfaRun& run) {
    if (trailer_id_missing(run.document, run.inspections.header, run.profile)) {
        append(run, "PDFA1B-TRAILER-ID-001", "the applicable document trailer does not contain an ID entry",
               std::nullopt, FailureCategory::Conformance);
    }
}

void stage_linearized_trailer_id(PdfaRun& run) {
    if (is_pdfa1(run.profile) && linearized_trailer_ids_differ(run.inspections.header)) {
        append(run, "PDFA1B-LINEARIZED-TRAILER-ID-001",
               "the first-page and last trailer ID values differ in a linearized PDF", std::nullopt,
               FailureCategory::Conformance);
    }
}

void stage_catalog(PdfaRun& run) {
    if (!run.document.has_catalog) {
        append(run, "PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary",
               run.document.catalog_id, FailureCategory::Conformance);
    }
}

// ------------------------------------------ stages 6 to 11: metadata

void stage_metadata_structure(PdfaRun& run) {
    const PdfDocument& d = run.document;
    if (!(d.metadata_present && d.metadata_is_stream && d.metadata_type_ok && d.metadata_subtype_ok)) {
        append(run, "PDFA1B-METADATA-STRUCTURE-001",
               "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML", d.metadata_id,
               FailureCategory::Metadata);
    }
}

void stage_metadata_filter(PdfaRun& run) {
    const PdfDocument& d = run.document;
    if (d.metadata_is_stream && d.metadata_has_filter) {
        append(run, "PDFA1B-METADATA-FILTER-001", "the catalog metadata stream dictionary contains a Filter key",
               d.metadata_id, FailureCategory::Metadata);
    }
}

void stage_xmp_parse(PdfaRun& run) {
    if (run.document.xmp_error) {
        append(run, "PDFA1B-XMP-001", "XMP metadata cannot be parsed: " + *run.document.xmp_error,
               run.document.metadata_id, FailureCategory::Metadata);
    }
}

struct XmpInputs {
    const XmpMetadata& xmp;
    std::optional<PdfObjectId> metadata_id;
};

std::optional<PdfObjectId> metadata_object(const XmpInputs& in) { return in.metadata_id; }

// The row's message followed by the set's keys, ascending, joined by ", ".
template <auto Field>
void report_joined_keys(const FactRow<XmpInputs>& row, const XmpInputs& in, std::vector<ValidationFailure>& out) {
    const auto& keys = in.xmp.*Field;
    if (keys.empty()) return;
    std::string message(row.message);
    bool first = true;
    for (const std::string& key : keys) {
        if (!first) message += ", ";
        message += key;
        first = false;
    }
    out.push_back(report::failure(row.rule_id, std::move(message), in.metadata_id, row.category));
}

constexpr auto kMetadata = FailureCategory::Metadata;

constexpr FactRow<XmpInputs> kXmpRows[] = {
    {.rule_id = "PDFA1B-XMP-PACKET-BYTES-001", .profiles = kPdfA1To3,
     .message = "the XMP packet header contains the forbidden bytes attribute", .category = kMetadata,
     .flag = [](const XmpInputs& in) { return in.xmp.packet_has_bytes_attribute; }, .blame = metadata_object},
    {.rule_id = "PDFA1B-XMP-PACKET-ENCODING-001", .profiles = kPdfA1To3,
     .message = "the XMP packet header contains the forbidden encoding attribute", .category = kMetadata,
     .flag = [](const XmpInputs& in) { return in.xmp.packet_has_encoding_attribute; }, .blame = metadata_object},
    {.rule_id = "PDFA1B-XMP-ENCODING-001", .profiles = kPdfA2Or3,
     .message = "the XMP package must be encoded as UTF-8", .category = kMetadata,
     .flag = [](const XmpInputs& in) { return !in.xmp.is_utf8_encoded; }, .blame = metadata_object},
    {.rule_id = "PDFA1B-XMP-PREDEFINED-PROPERTY-001", .profiles = kPdfA1To3,
     .message = "XMP uses undefined predefined-schema properties: ", .category = kMetadata,
     .build = report_joined_keys<&XmpMetadata::undefined_predefined_properties>},
    {.rule_id = "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", .profiles = kPdfA1To3,
     .message = "XMP predefined-schema properties use incompatible value shapes: ", .category = kMetadata,
     .build = report_joined_keys<&XmpMetadata::predefined_value_type_mismatches>},
    {.rule_id = "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", .profiles = kPdfA1To3,
     .message = "XMP extension properties are absent from the current extension schemas: ", .category = kMetadata,
     .build = report_joined_keys<&XmpMetadata::undefined_extension_properties>},
    // PDF/A-2/3 report an undefined property twice: with its key above, and here without.
    {.rule_id = "PDFA1B-XMP-PROPERTY-DEFINITION-001", .profiles = kPdfA2Or3,
     .message = "XMP contains a property not defined by a predefined or declared extension schema",
     .category = kMetadata,
     .flag =
         [](const XmpInputs& in) {
             return !in.xmp.undefined_predefined_properties.empty() || !in.xmp.undefined_extension_properties.empty();
         },
     .blame = metadata_object},
    {.rule_id = "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", .profiles = kPdfA1To3,
     .message = "XMP extension properties use incompatible declared value shapes: ", .category = kMetadata,
     .build = report_joined_keys<&XmpMetadata::extension_value_type_mismatches>},
};

struct CodedRule {
    std::string_view rule_id;
    std::string_view message;
};

// Extension-schema finding codes 1 to 19, in code order.
constexpr CodedRule kExtensionSchemaRules[] = {
    {"PDFA1B-XMP-EXTENSION-FIELDS-001", "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001", "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", "an extension schema definition has an invalid pdfaSchema:schema field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", "an extension schema definition has an invalid property sequence"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", "an extension schema definition has an invalid value-type sequence"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", "an extension-schema property has an invalid pdfaProperty:name field"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", "an extension-schema property has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", "an extension-schema property has an invalid category"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", "an extension-schema property has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", "an extension-schema value type has an invalid pdfaType:type field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", "an extension-schema value type has an invalid namespace URI"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", "an extension-schema value type has an invalid prefix field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", "an extension-schema value type has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", "an extension-schema value type has an invalid field sequence"},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", "an extension-schema field has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", "an extension-schema field has an invalid description"},
};

struct PrefixRule {
    uint8_t code;
    std::string_view rule_id;
    std::string_view message;
    ProfileSet profiles;
};

// pdfaid prefix codes 4 to 7; corr counts for PDF/A-2/3 only.
constexpr PrefixRule kPdfaidPrefixRules[] = {
    {4, "PDFA1B-ID-PART-PREFIX-001", "the PDF/A identification part property uses a lexical prefix other than pdfaid",
     kPdfA1To3},
    {5, "PDFA1B-ID-CONFORMANCE-PREFIX-001",
     "the PDF/A identification conformance property uses a lexical prefix other than pdfaid", kPdfA1To3},
    {6, "PDFA1B-ID-AMD-PREFIX-001", "the PDF/A identification amd property uses a lexical prefix other than pdfaid",
     kPdfA1To3},
    {7, "PDFA1B-ID-CORR-PREFIX-001", "the PDF/A identification corr property uses a lexical prefix other than pdfaid",
     kPdfA2Or3},
};

void stage_xmp_rules(PdfaRun& run) {
    if (!run.document.xmp) return;
    const XmpInputs in{*run.document.xmp, run.document.metadata_id};
    report_fact_rows<XmpInputs>(kXmpRows, in, run.profile, run.failures);
    for (const auto code : in.xmp.extension_schema_codes) {
        if (code < 1 || code > std::size(kExtensionSchemaRules)) continue;
        const CodedRule& rule = kExtensionSchemaRules[code - 1];
        append(run, rule.rule_id, std::string(rule.message), in.metadata_id, FailureCategory::Metadata);
    }
    for (const auto code : in.xmp.pdfaid_prefix_codes) {
        for (const PrefixRule& rule : kPdfaidPrefixRules) {
            if (rule.code == code && rule.profiles.contains(run.profile)) {
                append(run, rule.rule_id, std::string(rule.message), in.metadata_id, FailureCategory::Metadata);
            }
        }
    }
}

void stage_id_schema(PdfaRun& run) {
    if (!run.document.xmp || !run.document.xmp->has_pdfaid_schema) {
        append(run, "PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema",
               run.document.metadata_id, FailureCategory::Metadata);
    }
}

void stage_identification(PdfaRun& run) {
    if (!run.document.xmp || !run.document.xmp->has_pdfaid_schema) return;
    const XmpMetadata& xmp = *run.document.xmp;
    const int part = pdfa_part(run.profile);
    const std::string expected_part = "one value " + std::to_string(part);
    if (auto f = require_single_declared_value(
            xmp.pdfaid_part_values, "PDF/A part", expected_part, "PDFA1B-ID-PART-001", run.document.metadata_id,
            [part](std::string_view v) { return metadata::xmp_integer_value(v) == part; })) {
        run.failures.push_back(std::move(*f));
    }
    const ValidationProfile profile = run.profile;
    const std::string_view rule_id = is_level_a(profile) ? "PDFA1A-ID-CONFORMANCE-001" : "PDFA1B-ID-CONFORMANCE-001";
    const std::string_view expected = is_level_a(profile) ? "one A" : is_level_u(profile) ? "one U" : "one B";
    if (auto f = require_single_declared_value(
            xmp.pdfaid_conformance_values, "PDF/A conformance", expected, rule_id, run.document.metadata_id,
            [profile](std::string_view v) { return conformance_accepted(profile, v); })) {
        run.failures.push_back(std::move(*f));
    }
}

// ------------------------------------ stages 12 to 23: document content

void stage_info_consistency(PdfaRun& run) {
    if (is_pdfa1(run.profile)) info_rules::validate_info_consistency(run.document, run.failures);
}

void stage_tagged_structure(PdfaRun&) {
    // The tagged-document, structure-tree and /Lang rules of the level A
    // profiles belong here. The structure inspector does not exist yet: its
    // summary is always empty, on which the tagged-document rule would fail
    // every document, so these rules stay off until it does.
}

void stage_output_intents(PdfaRun& run) {
    output_intent_rules::validate_output_intents(run.profile, run.document, run.failures);
}

void stage_colour_spaces(PdfaRun&) {
    // The ICC-based, DeviceN and Separation rules read the colour inspector's
    // findings and arrive with that inspector.
}

void stage_device_colour(PdfaRun& run) {
    run.output_color_space = output_intent_rules::pdfa_output_color_space(run.document.output_intents.intents);
    output_intent_rules::validate_device_color_spaces(run.output_color_space, run.inspections.icc, run.failures);
}

// The XObject, graphics-state, annotation, action, form and document-feature
// rules arrive with their inspectors; until then each stage holds its place
// in the order and its stop point.
void stage_xobjects(PdfaRun&) {}
void stage_graphics(PdfaRun&) {}
void stage_annotations(PdfaRun&) {}
void stage_actions(PdfaRun&) {}
void stage_forms(PdfaRun&) {}
void stage_document_features(PdfaRun&) {}

// No stop point inside: with the stop flag set and nothing found before, the
// closing rules all run.
void stage_closing(PdfaRun& run) {
    // UTF-8 names and the embedded-file specification rules come first, with
    // the inspectors that find them.
    syntax_rules::validate_object_limits(run.profile, run.inspections.object_limits, run.inspections.content,
                                         run.failures);
    syntax_rules::validate_stream_safety(run.profile, run.inspections.stream_safety, run.inspections.content,
                                         run.failures);
    // The font and Unicode rules follow here with the font inspector.
}

using Stage = void (*)(PdfaRun&);

constexpr Stage kPdfaStages[] = {
    stage_encryption,         // 1
    stage_header,             // 2
    stage_trailer_id,         // 3
    stage_linearized_trailer_id,
    stage_catalog,            // 5
    stage_metadata_structure,
    stage_metadata_filter,
    stage_xmp_parse,
    stage_xmp_rules,
    stage_id_schema,          // 10
    stage_identification,
    stage_info_consistency,
    stage_tagged_structure,
    stage_output_intents,
    stage_colour_spaces,      // 15
    stage_device_colour,
    stage_xobjects,
    stage_graphics,
    stage_annotations,
    stage_actions,            // 20
    stage_forms,
    stage_document_features,  // 22: the last stop point follows it
    stage_closing,            // 23
};
constexpr size_t kPdfaStopPoints = 22;

// An encrypted document that the object reader could not open has only its
// stub summary: the encryption failure and nothing else.
constexpr size_t kStubCheckCount = 2;

ValidationReport validate_pdfa(PdfDocument document, const InspectionSummary& inspections,
                               ValidationProfile profile, bool stop_at_first_failure) {
    std::vector<ValidationFailure> failures;
    PdfaRun run{document, inspections, profile, failures, std::nullopt};
    const bool stub = document.encrypted && document.inspection_skipped;
    for (size_t i = 0; i < std::size(kPdfaStages); ++i) {
        kPdfaStages[i](run);
        if (i == 0 && stub) return report::finish_report(std::move(document), profile, std::move(failures), kStubCheckCount);
        if (stop_at_first_failure && i < kPdfaStopPoints && !failures.empty()) break;
    }
    return report::finish_report(std::move(document), profile, std::move(failures), implemented_check_count(profile));
}

}  // namespace

int pdfa_part(ValidationProfile profile) {
    if (is_pdfa2(profile)) return 2;
    if (is_pdfa3(profile)) return 3;
    return 1;
}

bool conformance_accepted(ValidationProfile profile, std::string_view value) {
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
    if (values.size() == 1 && accepts(values.front())) return std::nullopt;
    std::string message;
    message.append("XMP declares ")
        .append(label)
        .append(" values ")
        .append(debug_notation::list(values))
        .append(", expected exactly ")
        .append(expected);
    return report::failure(rule_id, std::move(message), object_id, FailureCategory::Metadata);
}

ValidationReport validate_document(PdfDocument document, InspectionSummary inspections, ValidationProfile profile,
                                   bool stop_at_first_failure) {
    if (profile == ValidationProfile::PdfUa1) {
        return pdfua_driver::validate_pdfua1(std::move(document), inspections, stop_at_first_failure);
    }
    return validate_pdfa(std::move(document), inspections, profile, stop_at_first_failure);
}

}  // namespace tessora::pdfa_driver
