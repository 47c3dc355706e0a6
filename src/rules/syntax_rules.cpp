#include "rules/syntax_rules.h"

#include "rules/fact_rows.h"

#include <string>

namespace tessora::syntax_rules {

namespace {

using profiles::kPdfA2Or3;
using content_support::ContentExecutionSummary;
using object_limits::ObjectLimitsSummary;
using stream_safety::StreamSafetySummary;

// Everything that is not PDF/A-2 or PDF/A-3 takes the PDF/A-1 rules.
constexpr ProfileSet kPdfA1Rules = all_profiles_except(kPdfA2Or3);
constexpr ProfileSet kAll = all_profiles_except({});

// ---------------------------------------------------------------- header

constexpr std::string_view kHeaderMessage = "the file must start with a PDF header in the form %PDF-n.m";

constexpr FactRow<syntax::HeaderSummary> kHeaderRows[] = {
    {.rule_id = "PDFA1B-HEADER-001", .profiles = kPdfA1Rules, .message = kHeaderMessage,
     .flag = [](const syntax::HeaderSummary& h) { return !h.header_valid; }},
    {.rule_id = "PDFA1B-HEADER-001", .profiles = kPdfA2Or3, .message = kHeaderMessage,
     .flag = [](const syntax::HeaderSummary& h) { return !h.header_1x_valid; }},
    {.rule_id = "PDFA1B-HEADER-BINARY-COMMENT-001", .profiles = kAll,
     .message = "the PDF header must be immediately followed by a comment with four bytes above 127",
     .flag = [](const syntax::HeaderSummary& h) { return !h.binary_comment; }},
    {.rule_id = "PDFA1B-POST-EOF-DATA-001", .profiles = kAll, .message = "data follows the last %%EOF marker",
     .flag = [](const syntax::HeaderSummary& h) { return h.post_eof_data; }},
};

// --------------------------------------------------------- object limits

struct LimitInputs {
    const ObjectLimitsSummary& objects;
    const ContentExecutionSummary& content;
};

constexpr std::string_view kRealRangeMessage = "a real number is outside the inclusive PDF/A range";
constexpr std::string_view kStringLengthMessage = "a string exceeds the PDF/A string-length limit";

// The real-minimum rule takes the FIRST object's id however many there are,
// else the first content finding's id.
void report_real_minimum(const FactRow<LimitInputs>& row, const LimitInputs& in,
                         std::vector<ValidationFailure>& out) {
    std::optional<PdfObjectId> id;
    if (!in.objects.reals_below_minimum.empty()) {
        id = in.objects.reals_below_minimum.front();
    } else if (!in.content.real_minimum.empty()) {
        id = in.content.real_minimum.front().object_id;
    } else {
        return;
    }
    out.push_back(report::failure(row.rule_id, std::string(row.message), id, row.category));
}

// Object-level rows first, then the content findings, so one identifier can
// be reported twice: once with the fixed message, once with the content one.
constexpr FactRow<LimitInputs> kLimitRows[] = {
    {.rule_id = "PDFA1B-INTEGER-RANGE-001", .profiles = kAll,
     .message = "an integer is outside the inclusive PDF/A-1 range",
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.integers_out_of_range); }},
    {.rule_id = "PDFA1B-REAL-RANGE-001", .profiles = kPdfA1Rules, .message = kRealRangeMessage,
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.reals_out_of_pdfa1_range); }},
    {.rule_id = "PDFA1B-REAL-RANGE-001", .profiles = kPdfA2Or3, .message = kRealRangeMessage,
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.reals_out_of_range); }},
    {.rule_id = "PDFA1B-STRING-LENGTH-001", .profiles = kPdfA1Rules, .message = kStringLengthMessage,
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.strings_over_65535); }},
    {.rule_id = "PDFA1B-STRING-LENGTH-001", .profiles = kPdfA2Or3, .message = kStringLengthMessage,
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.strings_over_32767); }},
    {.rule_id = "PDFA1B-NAME-LENGTH-001", .profiles = kAll, .message = "a name exceeds the 127-byte PDF/A-1 limit",
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.names_over_127); }},
    {.rule_id = "PDFA1B-ARRAY-LENGTH-001", .profiles = kPdfA1Rules,
     .message = "an array exceeds the 8,191-entry PDF/A-1 limit",
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.arrays_over_8191); }},
    {.rule_id = "PDFA1B-DICTIONARY-LENGTH-001", .profiles = kPdfA1Rules,
     .message = "a dictionary exceeds the 4,095-entry PDF/A-1 limit",
     .objects = [](const LimitInputs& in) { return std::span<const PdfObjectId>(in.objects.dictionaries_over_4095); }},
    {.rule_id = "PDFA1B-INTEGER-RANGE-001", .profiles = kAll,
     .findings = [](const LimitInputs& in) { return std::span<const RuleFailure>(in.content.integer_range); }},
    {.rule_id = "PDFA1B-REAL-RANGE-001", .profiles = kPdfA1Rules,
     .findings = [](const LimitInputs& in) { return std::span<const RuleFailure>(in.content.real_range_pdfa1); }},
    {.rule_id = "PDFA1B-STRING-LENGTH-001", .profiles = kPdfA1Rules,
     .findings = [](const LimitInputs& in) { return std::span<const RuleFailure>(in.content.string_length_pdfa1); }},
    {.rule_id = "PDFA1B-STRING-LENGTH-001", .profiles = kPdfA2Or3,
     .findings = [](const LimitInputs& in) { return std::span<const RuleFailure>(in.content.string_length_pdfa2); }},
    {.rule_id = "PDFA1B-NAME-LENGTH-001", .profiles = kAll,
     .findings = [](const LimitInputs& in) { return std::span<const RuleFailure>(in.content.name_length); }},
    {.rule_id = "PDFA1B-REAL-MINIMUM-001", .profiles = kPdfA2Or3,
     .message = "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
     .build = report_real_minimum},
    {.rule_id = "PDFA1B-INDIRECT-OBJECT-COUNT-001", .profiles = kAll,
     .message = "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit",
     .flag = [](const LimitInputs& in) { return in.objects.indirect_object_count_exceeded; }},
};

// --------------------------------------------------------- stream safety

struct StreamInputs {
    const StreamSafetySummary& streams;
    const ContentExecutionSummary& content;
};

// "stream object 7 0 contains F, FFilter; stream object 9 0 contains F".
void report_external_data(const FactRow<StreamInputs>& row, const StreamInputs& in,
                          std::vector<ValidationFailure>& out) {
    const auto& entries = in.streams.external_data;
    if (entries.empty()) return;
    std::string message;
    for (const stream_safety::StreamFailure& entry : entries) {
        if (!message.empty()) message += "; ";
        message.append("stream object ")
            .append(std::to_string(entry.object))
            .append(" ")
            .append(std::to_string(entry.generation))
            .append(" contains ");
        for (size_t i = 0; i < entry.keys.size(); ++i) {
            if (i > 0) message += ", ";
            message.append(entry.keys[i]);
        }
    }
    std::optional<PdfObjectId> id;
    if (entries.size() == 1) id = PdfObjectId{entries.front().object, entries.front().generation};
    out.push_back(report::failure(row.rule_id, std::move(message), id, row.category));
}

void report_inline_image_filter(const FactRow<StreamInputs>& row, const StreamInputs& in,
                                std::vector<ValidationFailure>& out) {
    const auto& location = in.content.pdfa2_forbidden_inline_filter;
    if (!location) return;
    out.push_back(report::failure(row.rule_id, *location + " declares a filter that PDF/A-2 and PDF/A-3 do not permit",
                                  std::nullopt, row.category));
}

// Fires on the reader's flag alone as well as on listed streams.
void report_xref_stream(const FactRow<StreamInputs>& row, const StreamInputs& in,
                        std::vector<ValidationFailure>& out) {
    const auto& ids = in.streams.xref_streams;
    if (!in.streams.cross_reference_stream && ids.empty()) return;
    const std::optional<PdfObjectId> sole = ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
    out.push_back(report::failure(row.rule_id, std::string(row.message), sole, row.category));
}

constexpr FactRow<StreamInputs> kStreamRows[] = {
    {.rule_id = "PDFA1B-STREAM-EXTERNAL-DATA-001", .profiles = kAll, .build = report_external_data},
    {.rule_id = "PDFA1B-STREAM-LZW-001", .profiles = kPdfA1Rules,
     .message = "a parsed stream declares the forbidden LZWDecode filter",
     .objects = [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.lzw_streams); }},
    {.rule_id = "PDFA1B-STREAM-FILTER-001", .profiles = kPdfA2Or3,
     .message = "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode",
     .objects = [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.invalid_pdfa2_filters); }},
    {.rule_id = "PDFA1B-SIGNATURE-BYTERANGE-001", .profiles = kPdfA2Or3,
     .message = "a signature /ByteRange does not cover the complete PDF except for its signature contents",
     .objects = [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.signature_byte_ranges); }},
    {.rule_id = "PDFA1B-SIGNATURE-CERTIFICATE-001", .profiles = kPdfA2Or3,
     .message = "a parsed PKCS#7 signature does not contain a signing certificate",
     .objects =
         [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.signatures_without_certificate); }},
    {.rule_id = "PDFA1B-SIGNATURE-SIGNER-COUNT-001", .profiles = kPdfA2Or3,
     .message = "a parsed PKCS#7 signature does not contain exactly one signer",
     .objects = [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.signature_signer_counts); }},
    {.rule_id = "PDFA1B-INLINE-IMAGE-FILTER-001", .profiles = kPdfA2Or3, .build = report_inline_image_filter},
    {.rule_id = "PDFA1B-XREF-STREAM-001", .profiles = kPdfA1Rules, .message = "the document contains an xref stream",
     .build = report_xref_stream},
    {.rule_id = "PDFA1B-HEX-STRING-LENGTH-001", .profiles = kAll,
     .message = "a hexadecimal string contains an odd number of non-whitespace characters",
     .flag = [](const StreamInputs& in) { return in.streams.hex_string_odd_length || in.content.hex_string_odd; }},
    {.rule_id = "PDFA1B-HEX-STRING-CHARACTERS-001", .profiles = kAll,
     .message = "a hexadecimal string contains a non-hexadecimal character",
     .flag =
         [](const StreamInputs& in) { return in.streams.hex_string_invalid_character || in.content.hex_string_invalid; }},
    {.rule_id = "PDFA1B-XREF-SUBSECTION-SPACING-001", .profiles = kPdfA1Rules,
     .message = "an xref subsection header does not separate its numbers with one SPACE character",
     .flag = [](const StreamInputs& in) { return in.streams.xref_subsection_spacing_invalid; }},
    {.rule_id = "PDFA1B-XREF-EOL-001", .profiles = kAll,
     .message = "the xref keyword is not followed by exactly one EOL marker",
     .flag = [](const StreamInputs& in) { return in.streams.xref_eol_invalid; }},
    {.rule_id = "PDFA1B-INDIRECT-OBJECT-SYNTAX-001", .profiles = kAll,
     .message = "an indirect object header or endobj keyword has invalid PDF/A-1 spacing",
     .flag = [](const StreamInputs& in) { return in.streams.indirect_object_syntax_invalid; }},
    {.rule_id = "PDFA1B-STREAM-LENGTH-001", .profiles = kAll,
     .message = "a stream /Length does not match its raw content length",
     .objects = [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.length_mismatches); }},
    {.rule_id = "PDFA1B-STREAM-EOL-001", .profiles = kAll,
     .message = "a stream has invalid EOL markers around stream data",
     .objects = [](const StreamInputs& in) { return std::span<const PdfObjectId>(in.streams.eol_errors); }},
};

}  // namespace

void validate_header(ValidationProfile profile, const syntax::HeaderSummary& header,
                     std::vector<ValidationFailure>& out) {
    report_fact_rows<syntax::HeaderSummary>(kHeaderRows, header, profile, out);
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& object_limits,
                            const ContentExecutionSummary& content, std::vector<ValidationFailure>& out) {
    report_fact_rows<LimitInputs>(kLimitRows, LimitInputs{object_limits, content}, profile, out);
}

void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& stream_safety,
                            const ContentExecutionSummary& content, std::vector<ValidationFailure>& out) {
    report_fact_rows<StreamInputs>(kStreamRows, StreamInputs{stream_safety, content}, profile, out);
}

}  // namespace tessora::syntax_rules
