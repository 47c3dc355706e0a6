// The file-structure scan: facts about the file as written that the object
// reader hides or repairs away (header line, data after %%EOF, linearization,
// trailer identifiers, object-header and endobj spacing, cross-reference
// spacing, where each stream's data lies and what /Length it declares) and
// every value that breaks a PDF/A implementation limit.
#pragma once

#include "core/error.h"
#include "core/limits.h"
#include "core/object_limits.h"
#include "core/raw_parser.h"
#include "base/result.h"
#include "pdf/document.h"
#include "pdf/object.h"
#include "pdf/value_facts.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::core::syntax {

struct HeaderSummary {
    std::optional<std::string> first_trailer_id;  // linearized files: /ID bytes of the lowest-offset revision
    std::optional<std::string> last_trailer_id;   // /ID bytes of the highest-offset revision
    size_t header_offset = 0;                     // first %PDF- (0 when there is none)
    bool header_valid = false;                    // the file starts with the 8-byte line %PDF-d.d
    bool header_1x_valid = false;                 // ... naming 1.0 to 1.7
    bool binary_comment = false;                  // the second line is % and four bytes of 128 or above
    bool post_eof_data = false;                   // no %%EOF, or anything but one optional end of line after the last
    bool linearized = false;
    bool first_trailer_has_id = false;

    friend bool operator==(const HeaderSummary&, const HeaderSummary&) = default;
};

// One stream object found in the raw bytes.
struct RawStreamLocation {
    std::optional<size_t> endstream_position;  // first delimited endstream at or after the data start
    std::optional<size_t> declared_length;     // /Length as the raw dictionary text declares it
    size_t data_start = 0;                     // right after the end of line that follows "stream"

    friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

// Where the delimited stream and endstream keywords stand in the bytes, each
// list ascending.
struct StreamKeywords {
    std::vector<size_t> streams;
    std::vector<size_t> endstreams;

    friend bool operator==(const StreamKeywords&, const StreamKeywords&) = default;
};
// Both lists in one pass over the bytes.
StreamKeywords find_stream_keywords(std::string_view bytes);

struct SyntaxSummary {
    core::object_limits::ObjectLimitsSummary object_limits;
    HeaderSummary header;
    std::map<PdfObjectId, RawStreamLocation> raw_streams;
    // The keywords the scan found, which the stream checks read again rather
    // than search the bytes twice more; none in a summary inspect did not make.
    std::optional<StreamKeywords> stream_keywords;
    // The /Prev offsets of the sections the revision walk read, as written,
    // ascending and each once: what names the revisions that later ones follow.
    std::vector<size_t> section_prevs;
    bool hex_string_odd_length = false;
    bool hex_string_invalid_character = false;
    bool xref_subsection_spacing_invalid = false;
    bool xref_eol_invalid = false;
    bool indirect_object_syntax_invalid = false;

    friend bool operator==(const SyntaxSummary&, const SyntaxSummary&) = default;
};

// Scans the input as received (never a repaired copy) beside the loaded
// document. The only error is ReferenceDepthExceeded(max_xref_revisions) from
// the revision walk.
Result<SyntaxSummary, PdfError> inspect(std::string_view bytes, const pdf::Document& document,
                                        const SafetyLimits& limits);

// Value-limit findings of one raw value under `id`; also sets the two
// hexadecimal-string flags.
void collect_value_findings(const raw_parser::RawValue& value, PdfObjectId id, SyntaxSummary& summary);

// Value-limit findings of one loaded object under `id` (streams count as
// their dictionary). Walks with an explicit stack, whatever the nesting. The
// reader keeps reals in single precision; when the verdicts on the object's
// reals as written (in double precision) are given, they count instead of
// the loaded reals.
void collect_object_reader_value_findings(const pdf::Object& object, PdfObjectId id, SyntaxSummary& summary,
                                          const pdf::ValueTally* written_reals = nullptr);

// The value limits of the checks above, for the object reader to record its
// facts against while it loads (pdf::LoadOptions::value_limits).
pdf::ValueLimits value_limits();

// The /Length that the dictionary text (from the value start to the stream
// keyword) declares: the last /Length, direct or as a reference looked up
// directly in the object table.
std::optional<size_t> raw_stream_declared_length(std::string_view dictionary_text, const pdf::Document& document);

}  // namespace tessora::core::syntax
