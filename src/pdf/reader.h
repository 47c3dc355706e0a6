// The PDF object reader: loads a whole document from one byte buffer, and
// decodes stream data under a byte limit. Strict and deterministic: no
// reconstruction of damaged files (the byte repair before loading exists for
// exactly the defects refused here).
#pragma once

#include "base/result.h"
#include "pdf/byte_buffer.h"
#include "pdf/document.h"
#include "pdf/read_error.h"
#include "pdf/value_facts.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessora::pdf {

enum class HeaderMode : uint8_t {
    Strict,   // nothing but an end of line after the version digits
    Lenient,  // anything after the version digits
};

// A table entry as the recovery mends it: the ten offset digits of the entry
// line starting at `line_start` read as `offset` (counted as its table's
// offsets count), whatever the line writes there.
struct MendedEntry {
    size_t line_start = 0;
    uint64_t offset = 0;
    friend constexpr bool operator==(const MendedEntry&, const MendedEntry&) = default;
};

// A cross-reference stream's data as one reading of the file decoded it,
// kept for a later reading of the same bytes: `stored` views the stream's
// data in the file, `limit` is the limit it decoded under.
struct DecodedXrefStream {
    std::string_view stored;
    size_t limit = 0;
    std::shared_ptr<const ByteBuffer> decoded;
};

struct LoadOptions {
    // Limit on the decoded size of streams decoded while loading
    // (cross-reference and object streams); a breach fails the load.
    size_t max_decoded_stream_size = 33554432;
    HeaderMode header_mode = HeaderMode::Lenient;
    // Limit on the decoded size of all those streams together. Their objects
    // stay in memory with the document, so without it a file of many small
    // compressed object streams could ask for memory a thousand times its size.
    size_t max_total_decoded_size = 1073741824;
    // When set, every object read at a byte offset keeps the facts of its
    // value against these limits (Document::value_facts_at), and so does every
    // object-stream member holding a real that single precision may misjudge
    // (Document::member_value_facts), so that checks of the file as written
    // need not parse it, nor decode its object streams, again.
    std::optional<ValueLimits> value_limits{};
    // Every object whose one-line header "N G obj" stands somewhere in the
    // file, ascending, when the caller walked the file for them. An in-use
    // entry, of a table or of a stream, whose offset holds no header of its
    // object is then read as free when its object is not among them (by the
    // generation the entry gives it), so that a reference to the object gives
    // null, as for any object that does not exist. Without the list every such
    // entry is an error. The view must outlive the load.
    std::optional<std::span<const PdfObjectId>> object_headers{};
    // Table entries read as mended rather than as written, ascending by line
    // start; the document then says entries_mended(). The view must outlive the load.
    std::span<const MendedEntry> mended_entries{};
    // Cross-reference streams of this buffer decoded before, which a stream
    // of the same stored data under the same limit takes instead of decoding
    // again. The view must outlive the load.
    std::span<const DecodedXrefStream> decoded_xref_streams{};
};

// Load failures carry a stable English message, and the kind of the read
// error behind it (Malformed for a refusal of the loader's own).
struct LoadError {
    std::string message;
    ReadErrorKind kind = ReadErrorKind::Malformed;
};

// Reads from the first "%PDF-" in the buffer. Section offsets count from
// there or from the buffer's first byte, whichever lands on a section
// (SectionLocator); the entries of a section count as its offset did. The
// document keeps `input` alive and views into it; its positions count from
// the buffer's first byte.
Result<Document, LoadError> load(std::shared_ptr<const std::string> input, const LoadOptions& options = {});

struct DecodeError {
    enum class Kind : uint8_t {
        LimitExceeded,  // the decoded output passed the byte limit
        Failed,         // any other failure (bad data, unknown filter, bad parameters)
    };
    Kind kind = Kind::Failed;
    std::string message;
    // LimitExceeded: the first bytes decoded before the breach, at most one past the limit.
    ByteBuffer partial;
    // Failed: how many bytes the filters had produced when the chain failed, so that a
    // decoding that fails late still counts towards a validation's decoded totals.
    size_t decoded_before_failure = 0;

    bool limit_exceeded() const { return kind == Kind::LimitExceeded; }
};

// Applies the stream's filter chain (FlateDecode, LZWDecode, ASCII85Decode,
// ASCIIHexDecode, RunLengthDecode, predictors, Crypt /Identity) under a byte
// limit, stopping as soon as the output passes it. Stops before the first
// image codec (DCTDecode, JPXDecode, JBIG2Decode, CCITTFaxDecode) and returns
// the bytes that enter it. Filter names and parameters may be indirect; they
// are resolved in `document` within a small fixed depth.
Result<ByteBuffer, DecodeError> decode_stream(const Document& document, const Stream& stream, size_t limit);
// The first decoded bytes of a stream, for a caller that decides on them
// before decoding the whole: all of it when it decodes within `limit`, else
// what the filters gave up to the first that passed `limit` (a few bytes
// more than `limit`, or fewer when a filter stops at a coarser step), the
// filters after it reading only that. Fails as decode_stream fails, but
// never for the limit; a filter may fail on the input cut short.
Result<ByteBuffer, DecodeError> decode_stream_prefix(const Document& document, const Stream& stream, size_t limit);

}  // namespace tessora::pdf
