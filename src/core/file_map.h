// The map of the file: every object header as the object reader reads one,
// outside strings, comments and stream data, the streams stepped over on the
// way, the in-use entry lines of the cross-reference tables and where the
// objects they list have their last header, found in one walk of the raw bytes. The pre-load object count, the
// object reader's rule for objects that stand nowhere and the byte repair
// read it.
#pragma once

#include "core/limits.h"
#include "core/raw_parser.h"
#include "core/revisions.h"
#include "pdf/document.h"
#include "pdf/parser.h"
#include "pdf/object.h"
#include "pdf/offsets.h"
#include "pdf/reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessora::core::file_map {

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

// Whether a line (without its end of line) ends a table: the trailer keyword
// alone or before white space or a delimiter, as qpdf writes
// "trailer << ... >>" on one line.
bool starts_trailer_line(std::string_view line);

// Where the offset of an entry line, as written, lands; the header stands at `header`.
std::optional<size_t> entry_position(std::string_view bytes, const TableEntryLine& entry, size_t header);

// Every object whose header stands in the file, the streams the walk for
// them stepped over, and where the objects that in-use entries of the
// cross-reference tables list have their last header, found in one walk of
// the file, and the newest entry of every object that the chain's
// cross-reference streams list. A header is "N G obj" as the object reader reads one, wherever it
// stands on its line (incremental updates write "N G obj<<", or their first
// header right after the previous %%EOF), and never inside a literal or
// hexadecimal string or a comment: after each header the walk steps over the
// object's body, reading strings and comments as the object reader's lexer
// does, a stream's data by its /Length, direct or indirect (resolved through
// the newest entry of the object that holds it, in a table, a
// cross-reference stream or an object stream), so that the headers of a PDF
// attached unfiltered are not taken for the file's own.
//
// A body that does not end in that reading (a string, array or dictionary
// still open at its endobj, a header inside it, or the walk's byte budget
// spent) ends at the first endobj after its header, unless a header stands at
// a line start before that: then it ends right after its header. No string
// ever runs over a header at a line start. The header texts inside a body
// that no newest table entry lists (a superseded or unlisted object) or that
// did not end are noted all the same, so that an entry for their object is
// mended rather than read as absent; when a section of the chain could not
// be read, every body counts as listed.
//
// The walk visits the lines between xref and trailer loosely, wherever they
// stand. A table begins at an xref that is a line of its own, that follows
// endobj and white space on its line (iText writes "endobj xref"), or that the
// final startxref or a /Prev names, as the object reader reads it there.
// Objects are listed with the generation their entries write, which may pass
// what an object header can hold.
class FileMap {
public:
    // The streams the map decodes (cross-reference streams, object streams
    // holding a /Length) decode under `decoded_limit` each, and all
    // cross-reference streams together under it too.
    static constexpr size_t kDefaultDecodedLimit = SafetyLimits::kDefaultMaxDecodedStreamSize;

    static FileMap of(std::string_view bytes, size_t decoded_limit = kDefaultDecodedLimit);
    // The objects the sections list, none of their headers found yet.
    static FileMap listed_in(std::string_view bytes, size_t decoded_limit = kDefaultDecodedLimit);
    // The same, given the file's section chain as inspect_revisions read it.
    static FileMap listed_in(std::string_view bytes, std::span<const revisions::Revision> chain,
                             size_t decoded_limit = kDefaultDecodedLimit);
    size_t decoded_limit() const { return decoded_limit_; }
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
    // Whether the walk noted a header of `object` at `position`: one outside
    // the strings, comments and bodies of the objects the reader reads.
    bool holds_header(size_t position, ListedObject object) const;
    // Every in-use entry line of the tables, in file order.
    std::span<const TableEntryLine> entries() const { return entries_; }
    // The streams the walk stepped over, in file order.
    std::span<const revisions::StreamExtent> streams() const { return streams_; }
    // Whether `position` lies in the data of a stream the walk stepped over:
    // a table there belongs to an attached file.
    bool in_stream_data(size_t position) const;
    // The cross-reference streams of the chain as the listing decoded them,
    // for a load of the same bytes (pdf::LoadOptions::decoded_xref_streams).
    std::span<const pdf::DecodedXrefStream> decoded_xref_streams() const { return decoded_xref_streams_; }

private:
    // The newest entry of an object number that a cross-reference stream lists.
    struct StreamListing {
        uint32_t number = 0;
        pdf::XrefEntry entry;
        size_t chain_rank = kUnchainedTable;
    };
    // Where a header stands and the object it names.
    struct Landing {
        size_t position = 0;
        ListedObject object;
        friend constexpr auto operator<=>(const Landing&, const Landing&) = default;
    };

    // `chain_tables`: the tables the section chain names, ascending.
    static FileMap listing(std::string_view bytes, std::span<const ChainTable> chain_tables);
    // Reads the entries of the chain's cross-reference streams; false when a
    // section of the chain could not be read.
    bool list_streams(std::string_view bytes, std::span<const revisions::Revision> chain);
    // Where the newest entries of the sections land.
    void note_landings(std::string_view bytes);
    // Whether the newest entry of the object `id` lands on its header at
    // `position`; true for every header when the chain could not be read whole.
    bool listed_at(size_t position, PdfObjectId id) const;
    // The walk itself; false when `visit` stopped it.
    bool walk_headers(std::string_view bytes, const std::function<bool(size_t position, PdfObjectId id)>& visit);
    // Notes the headers whose obj keyword stands in [from, to); false when `visit` stopped the walk.
    bool note_header_texts(std::string_view bytes, size_t from, size_t to,
                           const std::function<bool(size_t position, PdfObjectId id)>& visit);
    // Takes one header of the walk; a later header of an object replaces an earlier one.
    void note(size_t position, PdfObjectId id);
    // The newest stream entry of `number`, when a stream lists it.
    const StreamListing* stream_listing(uint32_t number) const;
    // Where the newest entry of `number`, of a table or a stream, lands, when it is in use.
    std::optional<size_t> newest_position(std::string_view bytes, uint32_t number) const;
    // The integer that the object `id` holds, read where its newest entry
    // points, in the file or in an object stream: the value of an indirect
    // /Length as the walk reads one. None when no entry lists it, no integer
    // stands there, or `budget` has no room for reading it.
    std::optional<uint64_t> integer_value(std::string_view bytes, PdfObjectId id, raw_parser::ScanBudget& budget);
    // The integer at `position` after the header of `id`.
    static std::optional<uint64_t> integer_at(std::string_view bytes, size_t position, PdfObjectId id,
                                              raw_parser::ScanBudget& budget);
    // The integer that member `index` of object stream `stream` is.
    std::optional<uint64_t> member_integer(std::string_view bytes, uint64_t stream, uint64_t index,
                                           raw_parser::ScanBudget& budget);

    std::vector<TableEntryLine> entries_;
    std::vector<ListedObject> listed_;  // ascending, each once
    std::vector<size_t> positions_;     // by listed_, kNoHeader when none
    std::vector<size_t> newest_entry_;  // by listed_, the index in entries_ of the newest entry
    std::vector<StreamListing> stream_listings_;  // ascending by number, each once
    std::vector<pdf::DecodedXrefStream> decoded_xref_streams_;
    std::vector<Landing> landings_;     // ascending; empty when the chain could not be read whole
    bool chain_read_ = false;
    std::vector<Landing> noted_;        // every header noted, in file order
    std::vector<revisions::StreamExtent> streams_;
    // An object stream's data and where its members start, by index.
    struct DecodedObjectStream {
        std::string data;
        std::vector<size_t> offsets;
    };
    static DecodedObjectStream read_object_stream(std::string_view data, size_t first);
    // Object streams decoded for a /Length, by number; none when one does not decode.
    std::unordered_map<uint64_t, std::optional<DecodedObjectStream>> object_streams_;
    std::unique_ptr<pdf::EndstreamIndex> endstreams_;  // while the walk reads object streams
    size_t header_ = 0;  // where "%PDF-" stands in the bytes listed
    size_t decoded_limit_ = kDefaultDecodedLimit;
};

}  // namespace tessora::core::file_map
