/*
 * Declares the row tables for the header line, the object and content limits, and stream and
 * cross-reference syntax, and reports each one through report_rows under the caller's profile.
 * Rows that need two summaries take a small input of pointers to both, which the member paths
 * follow, so one row can read the object scan and the next the content findings. Rows within a
 * table run in order, so failures appear in table order. Reporting a table also registers its rows
 * in the rule catalogue.
 */
#include "rules/syntax_rules.h"

#include "rules/rule_row.h"

#include <string>

namespace tessora::rules::syntax_rules {

namespace {

using namespace rules::rule_row;
using rules::profiles::kAll;
using rules::profiles::kPdfA2Or3;
using content::ContentExecutionSummary;
using core::object_limits::ObjectLimitsSummary;
using core::stream_syntax::StreamSyntaxSummary;

using rules::profiles::kPdfA1Rules;

// ---------------------------------------------------------------- header

constexpr std::string_view kHeaderMessage = "the file must start with a PDF header in the form %PDF-n.m";

using core::syntax::HeaderSummary;

// PDF/A-2/3 accept only a 1.x version in the header line.
constexpr RuleRow<HeaderSummary> kHeaderRows[] = {
    {"PDFA1B-HEADER-001", kPdfA1Rules, unless<&HeaderSummary::header_valid>(kHeaderMessage)},
    {"PDFA1B-HEADER-001", kPdfA2Or3, unless<&HeaderSummary::header_1x_valid>(kHeaderMessage)},
    {"PDFA1B-HEADER-BINARY-COMMENT-001", kAll,
     unless<&HeaderSummary::binary_comment>(
         "the PDF header must be immediately followed by a comment with four bytes above 127")},
    {"PDFA1B-POST-EOF-DATA-001", kAll, when<&HeaderSummary::post_eof_data>("data follows the last %%EOF marker")},
};

// --------------------------------------------------------- object limits

struct LimitInputs {
    // Pointer members: follow dereferences them on the way down a path, so a path such as kObjects
    // followed by a summary field reads through them.
    const ObjectLimitsSummary* objects;
    const ContentExecutionSummary* content;
};

// A path's first member fixes its input type, so kObjects makes every row that starts with it a
// LimitInputs row.
constexpr auto kObjects = &LimitInputs::objects;
constexpr auto kLimitContent = &LimitInputs::content;

// Each message serves two rows of one identifier, one for each profile group; only the list they
// read differs.
constexpr std::string_view kRealRangeMessage = "a real number is outside the inclusive PDF/A range";
// The PDF/A-1 rows read strings_over_65535 and the PDF/A-2/3 rows read strings_over_32767.
constexpr std::string_view kStringLengthMessage = "a string exceeds the PDF/A string-length limit";

// The real-minimum rule takes the FIRST object's id however many there are,
// else the first content finding's id.
void report_real_minimum(const LimitInputs& in, std::string_view message, const RowOutput& output) {
    // Unlike an object-list row, which blames an id only when its list holds exactly one: with
    // reals_below_minimum holding 5 0 and 8 0, this blames 5 0.
    std::optional<PdfObjectId> id;
    // The object scan wins; the content findings are looked at only when the scan found none.
    if (!in.objects->reals_below_minimum.empty()) {
        id = in.objects->reals_below_minimum.front();
    } else if (!in.content->real_minimum.empty()) {
        // Only the first content finding counts, and its id may be absent, which gives a failure
        // with no object id.
        id = in.content->real_minimum.front().object_id;
    } else {
        // Neither source found anything, so there is no failure.
        return;
    }
    // The text is the row's fixed message; the content finding's own message is not used.
    output.add(std::string(message), id);
}

// Object-level rows first, then the content findings, so one identifier can
// be reported twice: once with the fixed message, once with the content one.
constexpr RuleRow<LimitInputs> kLimitRows[] = {
    {"PDFA1B-INTEGER-RANGE-001", kAll,
     objects<kObjects, &ObjectLimitsSummary::integers_out_of_range>(
         "an integer is outside the inclusive PDF/A-1 range")},
    {"PDFA1B-REAL-RANGE-001", kPdfA1Rules, objects<kObjects, &ObjectLimitsSummary::reals_out_of_pdfa1_range>(kRealRangeMessage)},
    {"PDFA1B-REAL-RANGE-001", kPdfA2Or3, objects<kObjects, &ObjectLimitsSummary::reals_out_of_range>(kRealRangeMessage)},
    {"PDFA1B-STRING-LENGTH-001", kPdfA1Rules, objects<kObjects, &ObjectLimitsSummary::strings_over_65535>(kStringLengthMessage)},
    {"PDFA1B-STRING-LENGTH-001", kPdfA2Or3, objects<kObjects, &ObjectLimitsSummary::strings_over_32767>(kStringLengthMessage)},
    {"PDFA1B-NAME-LENGTH-001", kAll,
     objects<kObjects, &ObjectLimitsSummary::names_over_127>("a name exceeds the 127-byte PDF/A-1 limit")},
    {"PDFA1B-ARRAY-LENGTH-001", kPdfA1Rules,
     objects<kObjects, &ObjectLimitsSummary::arrays_over_8191>("an array exceeds the 8,191-entry PDF/A-1 limit")},
    {"PDFA1B-DICTIONARY-LENGTH-001", kPdfA1Rules,
     objects<kObjects, &ObjectLimitsSummary::dictionaries_over_4095>(
         "a dictionary exceeds the 4,095-entry PDF/A-1 limit")},
    {"PDFA1B-INTEGER-RANGE-001", kAll, findings<kLimitContent, &ContentExecutionSummary::integer_range>()},
    {"PDFA1B-REAL-RANGE-001", kPdfA1Rules, findings<kLimitContent, &ContentExecutionSummary::real_range_pdfa1>()},
    {"PDFA1B-REAL-RANGE-001", kPdfA2Or3, findings<kLimitContent, &ContentExecutionSummary::real_range_pdfa2>()},
    {"PDFA1B-STRING-LENGTH-001", kPdfA1Rules, findings<kLimitContent, &ContentExecutionSummary::string_length_pdfa1>()},
    {"PDFA1B-STRING-LENGTH-001", kPdfA2Or3, findings<kLimitContent, &ContentExecutionSummary::string_length_pdfa2>()},
    {"PDFA1B-NAME-LENGTH-001", kAll, findings<kLimitContent, &ContentExecutionSummary::name_length>()},
    {"PDFA1B-REAL-MINIMUM-001", kPdfA2Or3,
     Built<LimitInputs>{report_real_minimum, "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum"}},
    {"PDFA1B-INDIRECT-OBJECT-COUNT-001", kAll,
     when<kObjects, &ObjectLimitsSummary::indirect_object_count_exceeded>(
         "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit")},
};

// --------------------------------------------------------- stream safety

struct StreamInputs {
    // Both pointers must be set, because the row functions dereference them without checks.
    const StreamSyntaxSummary* streams;
    const ContentExecutionSummary* content;
};

// Only streams has a short alias; the inline-filter row spells out &StreamInputs::content.
constexpr auto kStreams = &StreamInputs::streams;

// "stream object 7 0 contains F, FFilter; stream object 9 0 contains F".
void report_external_data(const StreamInputs& in, std::string_view, const RowOutput& output) {
    // The row gives no message, so the text is built from the entries alone.
    const auto& entries = in.streams->external_data;
    if (entries.empty()) return;
    std::string message;
    for (const core::stream_syntax::StreamFailure& entry : entries) {
        // Entries are separated by "; " and each entry's keys by ", ", in list order.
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
    // There is an object id only for a single entry; with several entries the failure blames none,
    // as object-list rows do.
    if (entries.size() == 1) id = PdfObjectId{entries.front().object, entries.front().generation};
    output.add(std::move(message), id);
}

// Fires on the reader's flag alone as well as on listed streams.
void report_xref_stream(const StreamInputs& in, std::string_view message, const RowOutput& output) {
    const auto& ids = in.streams->xref_streams;
    // Example: the flag set with an empty list gives one failure with no object id; a one-item
    // list blames that stream; two or more items blame none.
    if (!in.streams->cross_reference_stream && ids.empty()) return;
    output.add(std::string(message), ids.size() == 1 ? std::optional(ids.front()) : std::nullopt);
}

// The raw scan and content execution both find malformed hexadecimal strings.
bool hex_string_odd(const StreamInputs& in) { return in.streams->hex_string_odd_length || in.content->hex_string_odd; }
// Either source alone fires the row, and the row reports once whatever both found.
bool hex_string_invalid(const StreamInputs& in) {
    return in.streams->hex_string_invalid_character || in.content->hex_string_invalid;
}

// The Flag rows here name no blame function and validate_stream_syntax passes no subject, so their
// failures carry no object id.
constexpr RuleRow<StreamInputs> kStreamRows[] = {
    {"PDFA1B-STREAM-EXTERNAL-DATA-001", kAll, Built<StreamInputs>{report_external_data}},
    {"PDFA1B-STREAM-LZW-001", kPdfA1Rules,
     objects<kStreams, &StreamSyntaxSummary::lzw_streams>("a parsed stream declares the forbidden LZWDecode filter")},
    {"PDFA1B-STREAM-FILTER-001", kPdfA2Or3,
     objects<kStreams, &StreamSyntaxSummary::invalid_pdfa2_filters>(
         "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, including LZWDecode")},
    {"PDFA1B-SIGNATURE-BYTERANGE-001", kPdfA2Or3,
     objects<kStreams, &StreamSyntaxSummary::signature_byte_ranges>(
         "a signature /ByteRange does not cover the complete PDF except for its signature contents")},
    {"PDFA1B-SIGNATURE-CERTIFICATE-001", kPdfA2Or3,
     objects<kStreams, &StreamSyntaxSummary::signatures_without_certificate>(
         "a parsed PKCS#7 signature does not contain a signing certificate")},
    {"PDFA1B-SIGNATURE-SIGNER-COUNT-001", kPdfA2Or3,
     objects<kStreams, &StreamSyntaxSummary::signature_signer_counts>(
         "a parsed PKCS#7 signature does not contain exactly one signer")},
    {"PDFA1B-INLINE-IMAGE-FILTER-001", kPdfA2Or3,
     at_location<&StreamInputs::content, &ContentExecutionSummary::pdfa2_forbidden_inline_filter>(
         " declares a filter that PDF/A-2 and PDF/A-3 do not permit")},
    {"PDFA1B-XREF-STREAM-001", kPdfA1Rules,
     Built<StreamInputs>{report_xref_stream, "the document contains an xref stream"}},
    {"PDFA1B-HEX-STRING-LENGTH-001", kAll,
     Flag<StreamInputs>{hex_string_odd, "a hexadecimal string contains an odd number of non-whitespace characters"}},
    {"PDFA1B-HEX-STRING-CHARACTERS-001", kAll,
     Flag<StreamInputs>{hex_string_invalid, "a hexadecimal string contains a non-hexadecimal character"}},
    {"PDFA1B-XREF-SUBSECTION-SPACING-001", kPdfA1Rules,
     when<kStreams, &StreamSyntaxSummary::xref_subsection_spacing_invalid>(
         "an xref subsection header does not separate its numbers with one SPACE character")},
    {"PDFA1B-XREF-EOL-001", kAll,
     when<kStreams, &StreamSyntaxSummary::xref_eol_invalid>(
         "the xref keyword is not followed by exactly one EOL marker")},
    {"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", kAll,
     when<kStreams, &StreamSyntaxSummary::indirect_object_syntax_invalid>(
         "an indirect object header or endobj keyword has invalid PDF/A-1 spacing")},
    {"PDFA1B-STREAM-LENGTH-001", kAll,
     objects<kStreams, &StreamSyntaxSummary::length_mismatches>(
         "a stream /Length does not match its raw content length")},
    {"PDFA1B-STREAM-EOL-001", kAll,
     objects<kStreams, &StreamSyntaxSummary::eol_errors>("a stream has invalid EOL markers around stream data")},
};

}  // namespace

void validate_header(ValidationProfile profile, const core::syntax::HeaderSummary& header,
                     std::vector<ValidationFailure>& out) {
    // Each header row runs only where its profile set holds the profile; no subject is passed, so
    // header failures carry no object id.
    report_rows<kHeaderRows>(header, profile, out);
}

void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& object_limits,
                            const ContentExecutionSummary& content, std::vector<ValidationFailure>& out) {
    // The input holds the addresses of the caller's summaries and lives only for this call, which
    // is as long as the rows read it.
    report_rows<kLimitRows>(LimitInputs{&object_limits, &content}, profile, out);
}

void validate_stream_syntax(ValidationProfile profile, const StreamSyntaxSummary& stream_syntax,
                            const ContentExecutionSummary& content, std::vector<ValidationFailure>& out) {
    // Rows run in table order, so when the external-data row fires, its failure comes before all
    // the others.
    report_rows<kStreamRows>(StreamInputs{&stream_syntax, &content}, profile, out);
}

}  // namespace tessora::rules::syntax_rules
