// The two raw-byte steps of loading: the object count that refuses a file
// with too many objects before any is built, and the byte repair that mends
// common defects the strict reader rejects, for when the bytes as received do
// not load. The repaired copy is only ever loaded; every raw-byte rule reads
// the bytes as received.
#pragma once

#include "core/error.h"
#include "core/limits.h"
#include "core/revisions.h"
#include "base/result.h"
#include "pdf/byte_classes.h"
#include "pdf/object.h"
#include "pdf/offsets.h"

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::core::repair {

// The whitespace splitter of the cross-reference repair: the non-empty pieces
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

// An object that an in-use entry of a cross-reference table lists, with the
// generation as the entry writes it: five digits, which may pass the 65535 an
// object id holds (iText lists an object that exists nowhere as generation 65536).
struct ListedObject {
    uint32_t number = 0;
    uint32_t generation = 0;
    friend constexpr bool operator==(ListedObject, ListedObject) = default;
    friend constexpr auto operator<=>(ListedObject, ListedObject) = default;
};

// Where a table stands among the sections of the chain: 0 for the newest;
// a table that the chain does not name ranks after every one it names.
constexpr size_t kUnchainedTable = std::numeric_limits<size_t>::max();

// One in-use entry line of a table: where it starts, the object it lists,
// where the offsets of its table count from (as the section offset that
// names the table counted; from the header for a table that none names), and
// the table's rank in the chain.
struct TableEntryLine {
    size_t line_start = 0;
    ListedObject object;
    pdf::OffsetOrigin origin = pdf::OffsetOrigin::Header;
    size_t chain_rank = kUnchainedTable;
};

// A table that the section chain names: where its xref stands, how the
// offset that named it counted, and its rank in the chain.
struct ChainTable {
    size_t start = 0;
    pdf::OffsetOrigin origin = pdf::OffsetOrigin::Header;
    size_t chain_rank = kUnchainedTable;
};

// Every object whose header stands in the file, the streams the walk for
// them stepped over, and where the objects that in-use entries of the
// cross-reference tables list have their last header, found in one walk of
// the file. A header is "N G obj" as the object reader reads one, wherever it
// stands on its line (incremental updates write "N G obj<<", or their first
// header right after the previous %%EOF). The walk steps over the data of
// streams by their /Length, direct or indirect (resolved through the newest
// table entry of the object that holds it), so that the headers of a PDF
// attached unfiltered are not taken for the file's own.
//
// The walk visits the lines between xref and trailer loosely, wherever they
// stand. A table begins at an xref that is a line of its own, that follows
// endobj and white space on its line (iText writes "endobj xref"), or that the
// final startxref or a /Prev names, as the object reader reads it there.
// Objects are listed with the generation their entries write, which may pass
// what an object header can hold.
class TableObjectHeaders {
public:
    static TableObjectHeaders of(std::string_view bytes);
    // The objects the tables list, none of their headers found yet.
    static TableObjectHeaders listed_in(std::string_view bytes);
    // The same, given the file's section chain as inspect_revisions read it.
    static TableObjectHeaders listed_in(std::string_view bytes, std::span<const revisions::Revision> chain);
    // Walks `bytes` for the headers and the streams; `visit`, when given, is
    // called for each header once it is noted and returns false to stop.
    void walk(std::string_view bytes, const std::function<bool(size_t position, PdfObjectId id)>& visit = {});
    // The position of the listed object's last header; none when no header of it stands in the file.
    std::optional<size_t> position(ListedObject object) const;
    // The same, tried first at the listed index `next`, which it moves past
    // the object found: a walk of the entries by number finds each at once.
    std::optional<size_t> position(ListedObject object, size_t& next) const;
    // Every object whose header the walk found, ascending, each once. The
    // object reader reads an entry for any other object as free when the
    // entry's offset holds no header of the object either, so that the object
    // is absent like any other the file does not hold (macOS lists objects at
    // offset 0 that it never wrote, cairo at the offset of its first object,
    // iText at offset 0 with generation 65536, Word in its cross-reference
    // streams at offset 0).
    std::vector<PdfObjectId> object_headers() const;
    // Every in-use entry line of the tables, in file order.
    std::span<const TableEntryLine> entries() const { return entries_; }
    // The streams the walk stepped over, in file order.
    std::span<const revisions::StreamExtent> streams() const { return streams_; }
    // Whether `position` lies in the data of a stream the walk stepped over:
    // a table there belongs to an attached file.
    bool in_stream_data(size_t position) const;

private:
    // `chain_tables`: the tables the section chain names, ascending.
    static TableObjectHeaders listing(std::string_view bytes, std::span<const ChainTable> chain_tables);
    // Takes one header of the walk; a later header of an object replaces an earlier one.
    void note(size_t position, PdfObjectId id);
    // The integer that the object `id` holds, read where the newest table
    // entry listing it points: the value of an indirect /Length as the walk
    // reads one. None when no entry lists it, no integer stands there, or
    // `budget` has no room for reading the header.
    std::optional<uint64_t> integer_value(std::string_view bytes, PdfObjectId id, raw_parser::ScanBudget& budget) const;

    std::vector<TableEntryLine> entries_;
    std::vector<ListedObject> listed_;  // ascending, each once
    std::vector<size_t> positions_;     // by listed_, kNoHeader when none
    std::vector<size_t> newest_entry_;  // by listed_, the index in entries_ of the newest entry
    std::vector<PdfObjectId> found_;    // every header noted, in the walk's order
    std::vector<revisions::StreamExtent> streams_;
    size_t header_ = 0;  // where "%PDF-" stands in the bytes listed
};

// Fails with ObjectCountExceeded when the in-use entries that the
// cross-reference sections declare, or the one-line object headers in the
// bytes, exceed max_object_count; with ReferenceDepthExceeded from the
// revision walk. Encrypted files are counted too: object headers and
// cross-reference sections are never encrypted. Otherwise gives
// TableObjectHeaders::of(bytes), taken in the walk that counts the headers,
// so that the repair need not walk the file again.
Result<TableObjectHeaders, PdfError> preflight_object_limit(std::string_view bytes, const SafetyLimits& limits);

// What the object reader is given: a copy of the input with a malformed
// header line, misplaced cross-reference offsets of tables, irregular
// cross-reference layout and bad hexadecimal digits mended (none when
// nothing needed mending), and every object whose header stands in it.
// Bytes before the header stay: the reader takes offsets counted from the
// header or from the first byte alike.
struct ObjectReaderInput {
    std::optional<std::string> repaired;
    std::vector<PdfObjectId> object_headers;
};
// `headers_of_input`, when given, is TableObjectHeaders::of(bytes): the
// repair takes it rather than walking its copy again whenever its earlier
// steps left the copy as received.
ObjectReaderInput repair_for_object_reader(std::string_view bytes, const TableObjectHeaders* headers_of_input = nullptr);

// The single steps, in the order repair_for_object_reader runs them. Each
// edits `copy` in place and returns whether it changed anything.
bool repair_header(std::string& copy);
bool repair_xref_entry_eols(std::string& copy);
bool repair_xref_layout(std::string& copy);
// Rewrites the offset of every in-use table entry whose offset holds no
// header of its own object with the position of that object's last header,
// counted from where its table's offsets count, when there is one; `headers`
// is TableObjectHeaders::of(copy). An entry that is right stays, whatever
// other headers of its object stand in the file.
bool repair_xref_offsets(std::string& copy, const TableObjectHeaders& headers);
bool repair_xref_offsets(std::string& copy);
// Replaces the bytes of hexadecimal strings that are no hexadecimal digits
// with 0, outside the data of streams; `headers` is TableObjectHeaders::of(copy)
// and gives the streams.
bool repair_hex_strings(std::string& copy, const TableObjectHeaders& headers);
bool repair_hex_strings(std::string& copy);

}  // namespace tessora::core::repair
