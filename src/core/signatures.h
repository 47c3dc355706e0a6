// The structural signature checks: whether /ByteRange covers the whole file
// but the signature value (for a signature that later revisions follow, the
// revision that holds it), and whether /Contents holds PKCS#7 signedData with
// certificates and one signer. Nothing here verifies a signature
// cryptographically.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/object_key.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessora::core::signatures {

// What the /Contents of a signature holds, read as PKCS#7 signedData.
struct SignedDataShape {
    bool has_certificates = false;
    size_t signer_count = 0;
};

// What one signature dictionary shows.
struct SignatureReading {
    bool byte_range_covers_document = false;
    // None when /Contents is not a signedData structure this reading understands.
    std::optional<SignedDataShape> contents;
};

// The file a signature's range is measured against.
struct SignedInput {
    std::string_view bytes;                 // as received
    std::span<const size_t> section_prevs;  // the /Prev offsets of the file's sections, ascending
    size_t header_offset = 0;               // where the first %PDF- stands
};

// Reads the signature dictionaries of one document. Many can share one long
// /ByteRange array or one long /Contents string through references; each is
// read once. A range may end where an earlier revision ends, and then covers
// only the dictionaries that revision holds: what is shared is where the
// range ends, and the verdict is each dictionary's.
class SignatureReader {
public:
    SignatureReader(const Resolver& resolver, SignedInput input);

    // None when `dictionary`, the object `id`, is not a signature dictionary (/Type /Sig).
    Result<std::optional<SignatureReading>, PdfError> read(PdfObjectId id, const pdf::Dictionary& dictionary);

private:
    // The range ending at `covered_end` reaches the end of the input, or ends
    // an earlier revision that holds the object `id`.
    bool covers_its_revision(PdfObjectId id, std::optional<uint64_t> covered_end);
    // Where the object `id` stands in the input, as its newest cross-reference
    // entry gives it (a member of an object stream: where that stream stands).
    std::optional<size_t> object_position(PdfObjectId id) const;

    const Resolver& resolver_;
    SignedInput input_;
    // The document was read from these very bytes as written, so its
    // entries' offsets name positions in them; a repaired copy's, or entries
    // the recovery mended, are not taken for such positions.
    bool entries_locate_objects_ = false;
    std::unordered_map<ObjectKey, std::optional<uint64_t>> covered_ends_;  // by the stored /ByteRange value
    // Whether a position ends an earlier revision, read once each: many
    // ranges may end at one marker that a long run of white space precedes.
    std::unordered_map<size_t, bool> revision_ends_;
    // By where the string's bytes lie, never by their content, which would cost a pass each.
    std::map<std::pair<const char*, size_t>, std::optional<SignedDataShape>> shapes_;
};

// --- the pieces of the reading, exposed for tests ----------------------------

// One DER element: its tag byte and the span of its content.
struct DerElement {
    uint8_t tag = 0;
    size_t content_start = 0;
    size_t content_end = 0;

    friend bool operator==(const DerElement&, const DerElement&) = default;
};

// The element whose tag byte stands at `position`. Short and long (one to
// four length bytes) definite lengths only; never reads past `bytes`.
std::optional<DerElement> der_tlv(std::string_view bytes, size_t position);

// The elements that tile [start, end) exactly, each as (tag position, content end).
std::optional<std::vector<std::pair<size_t, size_t>>> der_children(std::string_view bytes, size_t start, size_t end);

// Where /ByteRange ends, c + d (held at the largest value rather than
// overflowing), when it is four non-negative integers a b c d with a = 0 and
// b <= c; none otherwise. Whether that end covers the file is the reader's
// verdict.
Result<std::optional<uint64_t>, PdfError> byte_range_end(const Resolver& resolver, const pdf::Dictionary& signature);

// None when the bytes are not a signedData structure this reading understands.
std::optional<SignedDataShape> read_signed_data(std::string_view contents);

}  // namespace tessora::core::signatures
