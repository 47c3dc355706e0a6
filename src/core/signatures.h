// The structural signature checks: whether /ByteRange covers the whole file
// but the signature value, and whether /Contents holds PKCS#7 signedData with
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

// Reads the signature dictionaries of one document. Many can share one long
// /ByteRange array or one long /Contents string through references; each is
// read once.
class SignatureReader {
public:
    SignatureReader(const Resolver& resolver, size_t input_length) : resolver_(resolver), input_length_(input_length) {}

    // None when `dictionary` is not a signature dictionary (/Type /Sig).
    Result<std::optional<SignatureReading>, PdfError> read(const pdf::Dictionary& dictionary);

private:
    const Resolver& resolver_;
    size_t input_length_;
    std::unordered_map<ObjectKey, bool> byte_range_covers_;  // by the stored /ByteRange value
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

// /ByteRange covers the whole file but the signature value: four non-negative
// integers a b c d with a = 0, b <= c and c + d reaching the end of the input.
Result<bool, PdfError> signature_byte_range_covers_document(const Resolver& resolver, const pdf::Dictionary& signature,
                                                            size_t input_length);

// None when the bytes are not a signedData structure this reading understands.
std::optional<SignedDataShape> read_signed_data(std::string_view contents);

}  // namespace tessora::core::signatures
