/*
 * Decodes one font stream through the shared decoded-stream cache and maps the outcome: passing
 * the font total or the per-stream limit becomes an error, and any other filter failure becomes
 * none.
 */
#include "fonts/font_streams.h"

#include "core/decoded_streams.h"
#include "pdf/reader.h"

#include <utility>

namespace tessora::fonts {

Result<std::optional<pdf::ByteBuffer>, PdfError> FontStreams::decode(const pdf::Stream& stream) {
    DecodedStreamCache::CountedDecoding counted = DecodedStreamCache::decode_counted(
        stream, stream_limit_, total_limit_, *total_, counted_,
        [&](size_t limit) { return pdf::decode_stream(*document_, stream, limit); });
    // The total is tested before the decoding's own result, so passing it is reported even when
    // this stream itself decoded.
    if (counted.total_passed) return unexpected(PdfError::total_font_too_large(total_limit_));
    if (!counted.decoded) {
        if (counted.decoded.error().limit_exceeded()) return unexpected(PdfError::font_program_too_large(stream_limit_));
        return std::optional<pdf::ByteBuffer>{};
    }
    return std::optional<pdf::ByteBuffer>(std::move(*counted.decoded));
}

}  // namespace tessora::fonts
