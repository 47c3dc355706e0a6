// The catalog's /OutputIntents, summarised for the output-intent and
// device-colour rules: one entry per array element with the header of its
// destination ICC profile.
#pragma once

#include "base/kinded_error.h"
#include "core/decoded_streams.h"
#include "core/error.h"
#include "core/icc_header.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessora {

struct OutputIntentSummary {
    std::optional<PdfObjectId> intent_id;        // the array element, when it is a reference
    std::optional<PdfObjectId> dest_profile_id;  // /DestOutputProfile, when it is a reference
    std::optional<std::string> subtype;          // /S when it is a name, one character per byte
    std::optional<IccHeader> icc_header;
    std::optional<std::string> icc_error;        // why the destination profile could not be decoded
    bool is_dictionary = false;
    bool has_subtype = false;
    bool has_dest_output_profile = false;
    bool has_dest_output_profile_ref = false;
    bool dest_profile_is_stream = false;

    friend bool operator==(const OutputIntentSummary&, const OutputIntentSummary&) = default;
};

struct OutputIntentsSummary {
    std::vector<OutputIntentSummary> intents;  // in array order
    bool present = false;                      // the catalog has /OutputIntents
    bool is_array = false;                     // ... and it resolves to an array

    friend bool operator==(const OutputIntentsSummary&, const OutputIntentsSummary&) = default;
};

}  // namespace tessora

namespace tessora::core::output_intents {

enum class AsciiHexErrorKind : uint8_t {
    InvalidDigit,   // "invalid ASCII hexadecimal stream"
    LimitExceeded,  // the output would pass the limit
};
using AsciiHexError = KindedError<AsciiHexErrorKind>;

// Decodes a stream whose /Filter is directly the name ASCIIHexDecode from its
// stored data (no other filter, no /DecodeParms). None for any other /Filter.
Result<std::optional<pdf::ByteBuffer>, AsciiHexError> decode_ascii_hex_stream(const pdf::Stream& stream, size_t limit);

// Fails with ReferenceDepthExceeded, or with IccTooLarge when the object
// reader stops decoding a destination profile at max_decoded_stream_size;
// every other profile problem is recorded in the entry's icc_error. The
// profiles decoded count towards the other-streams total of `decoding` (a
// total of their own when none), whose breach ends the run.
Result<OutputIntentsSummary, PdfError> summarize_output_intents(const pdf::Document& document,
                                                                const pdf::Dictionary& catalog,
                                                                const SafetyLimits& limits,
                                                                DecodedStreamCache* decoding = nullptr);

}  // namespace tessora::core::output_intents
