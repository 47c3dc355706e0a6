// The file's cross-reference revisions exactly as written, and the small
// raw-byte scanners that the file-structure scan, the pre-load object count
// and the byte repair share. Nothing here reports an error except the
// revision limit; every other irregularity reads as "not found".
#pragma once

#include "core/error.h"
#include "core/limits.h"
#include "core/raw_parser.h"
#include "base/result.h"
#include "pdf/byte_classes.h"
#include "pdf/offsets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::core::revisions {

// One cross-reference section of the revision chain.
struct Revision {
    // Where the section stands: where its offset (startxref, /Prev or
    // /XRefStm) landed, or, for an offset that lands on no section, where it
    // names counting from the header.
    size_t offset = 0;
    pdf::OffsetOrigin origin = pdf::OffsetOrigin::Header;  // how that offset counted
    std::optional<raw_parser::RawValue> trailer;  // a table's trailer value, or a stream's dictionary
    std::optional<size_t> prev;
    std::optional<size_t> xref_stm;  // tables only
    size_t in_use_entries = 0;
    bool subsection_spacing_ok = true;  // every subsection header separates its numbers with one SPACE
    bool xref_eol_ok = true;            // xref is followed by exactly one end-of-line marker
};

// The first CR or LF in [from, limit), or std::string_view::npos.
size_t find_line_end(std::string_view bytes, size_t from, size_t limit);
// The position after the end-of-line marker at `eol` (CR LF counts as one).
size_t after_line_end(std::string_view bytes, size_t eol);

// The sections along the startxref, /XRefStm and /Prev chain, in the order
// read, each offset landed as the object reader lands it (pdf::SectionLocator);
// fails with ReferenceDepthExceeded(max_xref_revisions) when the chain holds
// more sections than allowed.
Result<std::vector<Revision>, PdfError> inspect_revisions(std::string_view bytes, const SafetyLimits& limits);

struct StartxrefParts {
    size_t digits_begin = 0;
    size_t digits_end = 0;
    size_t value = 0;
};

// The offset digits after the startxref nearest before the last %%EOF.
std::optional<StartxrefParts> final_startxref_parts(std::string_view bytes);

// Where the final startxref value lands, when it lands on a section.
std::optional<pdf::SectionLanding> final_section(std::string_view bytes, pdf::SectionLocator& locator);

// Whether `position` ends a revision that a later one follows: it stands
// right after a %%EOF marker, or after the one end of line that follows the
// marker, and the marker follows "startxref", white space, an offset that
// some section's /Prev names (`prevs`, ascending) and white space. A
// linearized file's first-page trailer (startxref 0) and a marker inside
// stream data or a string that no /Prev names end no revision. Reads back
// only over the white space and digits before the marker.
bool ends_earlier_revision(std::string_view bytes, size_t position, std::span<const size_t> prevs);

// The first `keyword` at or after `start` with white space, a delimiter or an
// edge of `bytes` on both sides. Pass a prefix of the input to bound the search.
std::optional<size_t> find_bounded_keyword(std::string_view bytes, std::string_view keyword, size_t start);

struct SubsectionHeader {
    size_t entry_count = 0;
    bool single_space = false;  // the numbers are separated by exactly one SPACE
};

// One line without its end-of-line marker: digits, non-digits, digits, and
// any SPACE and TAB bytes after them.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line);

// The whitespace splitter of cross-reference lines: the non-empty pieces
// between TAB, LF, FF, CR and space (NUL and VT are no separators here).
constexpr bool is_field_separator(unsigned char c) { return pdf::is_pdf_blank(c); }
// The next piece at or after `position`, which moves past it; none at the end.
// Inline, as it runs for every cross-reference line.
inline std::optional<std::string_view> next_field(std::string_view text, size_t& position) {
    while (position < text.size() && is_field_separator(static_cast<unsigned char>(text[position]))) ++position;
    if (position >= text.size()) return std::nullopt;
    const size_t begin = position;
    while (position < text.size() && !is_field_separator(static_cast<unsigned char>(text[position]))) ++position;
    return text.substr(begin, position - begin);
}
// The first three pieces of a line (empty past its last) and how many it has.
struct LeadingFields {
    std::array<std::string_view, 3> first{};
    size_t count = 0;
};
LeadingFields leading_fields(std::string_view text);

// The value of an indirect /Length as the raw walks read one, when they can.
using IndirectLength = std::function<std::optional<uint64_t>(PdfObjectId)>;

// Where a stream stands in the raw bytes.
struct StreamExtent {
    size_t keyword = 0;  // where "stream" stands
    size_t end = 0;      // just after its endstream, or the end of the bytes read when none follows
};

// What stream_after_object reads of an object before its stream's data.
struct StreamHead {
    size_t read_to = 0;               // where the read stopped: what a walk's budget is charged
    bool scan_limit_reached = false;  // the read ran into the scan limit: the budget is spent
    bool stream = false;              // a dictionary, then "stream" and an end of line
    size_t keyword = 0;               // where "stream" stands
    size_t data_start = 0;
    std::optional<uint64_t> direct_length;        // /Length as an integer from 0 to 4294967295
    std::optional<PdfObjectId> length_reference;  // else /Length as a reference

    friend bool operator==(const StreamHead&, const StreamHead&) = default;
};
// The head of the object whose value starts at `start`, as the raw parser
// reads it, reading no byte at or after `scan_limit` unless it records that
// it reached it.
StreamHead read_stream_head(std::string_view view, size_t start, size_t scan_limit);
// The same for the dictionaries writers write, read in one pass that builds
// no value, so that a walk over every object of a large file does not parse
// them all; none where the read is unsure (comments, escaped keys, deep
// nesting, a /Length that is no plain integer or reference, bytes near the
// end or the scan limit, anything the parser would refuse), and then
// read_stream_head reads.
std::optional<StreamHead> quick_stream_head(std::string_view view, size_t start, size_t scan_limit);

// For the object whose value starts at `start` (the input read up to `end`):
// when it is a stream dictionary, where the stream stands. Its data ends by
// its /Length when that is an integer, or a reference that `indirect_length`
// resolves, and the endstream keyword follows there after white space;
// otherwise at the first endstream after the data's start. A walk that calls
// this for many objects passes its ScanBudget, so that overlapping values
// cannot make it quadratic.
std::optional<StreamExtent> stream_after_object(std::string_view bytes, size_t end, size_t start,
                                                raw_parser::ScanBudget* budget = nullptr,
                                                const IndirectLength& indirect_length = {});

// The concatenated bytes of the strings in a trailer's /ID array.
std::optional<std::string> trailer_id(const raw_parser::RawValue& trailer);

}  // namespace tessora::core::revisions
