// Cross-reference reading: startxref, tables, streams, hybrid sections and
// the /Prev chain, giving the newest definition of every object number.
#pragma once

#include "base/result.h"
#include "pdf/document.h"
#include "pdf/parser.h"
#include "pdf/read_error.h"
#include "pdf/reader.h"

#include <cstddef>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessora::pdf {

// No file needs more sections than this; the cap bounds the work a hostile chain can ask for.
inline constexpr size_t kMaxCrossReferenceSections = 4096;
// Raw entries over all sections; far above any real file (PDF/A allows
// 8388607 objects), it bounds the memory that many large sections can take.
inline constexpr size_t kMaxCrossReferenceEntries = size_t(1) << 25;

// A cross-reference stream read through a section offset.
struct StreamSection {
    PdfObjectId id;       // from its own header
    size_t position;      // of its header
    OffsetOrigin origin;  // how the section offset that reached it counted
};

struct CrossReference {
    std::vector<std::pair<uint32_t, XrefEntry>> entries;  // ascending by number, newest definition
    Object trailer;                                       // the newest trailer dictionary
    bool is_stream = false;                               // the newest section is a stream
    // Cross-reference stream objects read on the way, by position, so that no
    // object is parsed twice.
    std::unordered_map<size_t, IndirectObject> parsed;
    // The same streams, newest first.
    std::vector<StreamSection> streams;
};

// Limits of the streams decoded while loading: each one, and all together
// (`total_remaining` is what is left of the whole load's allowance; reading
// the cross-reference streams uses it up).
struct LoadDecodeBudget {
    size_t per_stream = 0;
    size_t total_remaining = 0;
    size_t total_limit = 0;
};

// Charges `decoded_size` to the budget; the load error when the total is passed.
std::optional<ReadError> charge_decoded(LoadDecodeBudget& budget, size_t decoded_size);

// One entry of a section and the object number it lists.
struct Numbered {
    uint32_t number;
    XrefEntry entry;
};

// The entries of a cross-reference stream object whose header stands at
// `offset`, its offsets counting from `origin`; its data decoded under the
// budget, which it is charged to.
// A stream whose data is among `decoded_before` (the same stored bytes,
// decoded under the budget's per-stream limit) takes that data instead of
// decoding it again; `keep`, when given, receives the data this call decoded.
Result<std::vector<Numbered>, ReadError> read_stream_entries(const Stream& stream, size_t offset, OffsetOrigin origin,
                                                             LoadDecodeBudget& budget,
                                                             std::span<const DecodedXrefStream> decoded_before = {},
                                                             std::vector<DecodedXrefStream>* keep = nullptr);

// The read error of a stream decoded while loading whose filters fail or pass
// the per-stream limit.
ReadError decode_failure(const DecodeError& error);

// Section offsets land as SectionLocator lands them, `header` being where
// the header stands in the parser's buffer.
// `mended`: table entries read as mended (LoadOptions::mended_entries);
// `decoded_before`: LoadOptions::decoded_xref_streams.
Result<CrossReference, ReadError> read_cross_reference(ObjectParser& parser, EndstreamIndex& endstreams,
                                                       LoadDecodeBudget& budget, size_t header,
                                                       std::span<const MendedEntry> mended = {},
                                                       std::span<const DecodedXrefStream> decoded_before = {});

// The 20-byte entry at `p`, or nothing when it is malformed; its offset
// counts from `origin`.
std::optional<XrefEntry> parse_table_entry(std::string_view buffer, size_t p, OffsetOrigin origin);

}  // namespace tessora::pdf
