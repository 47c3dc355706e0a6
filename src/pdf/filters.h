// Stream filters, each decoding under a byte limit: the output never grows
// past limit + 1 bytes, and passing the limit is a distinct error.
#pragma once

#include "base/result.h"
#include "pdf/byte_buffer.h"
#include "pdf/object.h"
#include "pdf/reader.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tessora::pdf::filters {

using Decoded = Result<ByteBuffer, DecodeError>;

Decoded flate(std::string_view in, size_t limit);
Decoded lzw(std::string_view in, size_t limit, bool early_change);
Decoded ascii85(std::string_view in, size_t limit);
Decoded ascii_hex(std::string_view in, size_t limit);
Decoded run_length(std::string_view in, size_t limit);

struct PredictorParameters {
    int64_t predictor = 1;
    int64_t colors = 1;
    int64_t bits_per_component = 8;
    int64_t columns = 1;
};
// PNG (10 to 15) and TIFF (2) predictors; 1 leaves the data unchanged.
Decoded unpredict(ByteBuffer data, const PredictorParameters& parameters, size_t limit);

// Gives the direct value of an object (follows references; a missing object
// is null), or nullptr when a reference cannot be followed.
using Resolver = std::function<const Object*(const Object&)>;

// Real files chain two or three filters. Some filters can give back their
// own input (Crypt, RunLengthDecode of 0xFF 0xFF pairs), so every step may
// cost a full pass over data of the limit's size: the number of steps is
// capped, and a longer chain fails to decode.
inline constexpr size_t kMaxFilterChainLength = 16;

// The whole filter chain of a stream (see decode_stream in reader.h).
Decoded decode(const Stream& stream, size_t limit, const Resolver& resolve);
// The first bytes of the chain's output (see decode_stream_prefix in reader.h).
Decoded decode_prefix(const Stream& stream, size_t limit, const Resolver& resolve);

// `partial`: the output so far, which a filter hands on with the breach.
DecodeError limit_error(size_t limit, ByteBuffer partial = {});
DecodeError failure(std::string message, size_t decoded_before_failure = 0);

}  // namespace tessora::pdf::filters
