#include "fonts/font_streams.h"

#include "pdf/reader.h"

#include <utility>

namespace tessora::font_embedding {

Result<std::optional<std::string>, PdfError> FontStreams::decode(const pdf::Stream& stream) {
    const bool first_decoding = !counted_.contains(&stream);
    // A first decoding may only fill what is left of the total, so that the
    // bytes decoded never pass it.
    const size_t remaining = total_limit_ > *total_ ? total_limit_ - *total_ : 0;
    const bool total_bounds = first_decoding && remaining < stream_limit_;
    auto decoded = pdf::decode_stream(*document_, stream, total_bounds ? remaining : stream_limit_);
    if (!decoded) {
        if (!decoded.error().limit_exceeded()) {
            // A program that fails late was decoded all the same: it counts, once.
            if (first_decoding) {
                counted_.insert(&stream);
                *total_ += decoded.error().decoded_before_failure;
            }
            return std::optional<std::string>{};
        }
        if (total_bounds) return unexpected(PdfError::total_font_too_large(total_limit_));
        return unexpected(PdfError::font_program_too_large(stream_limit_));
    }
    if (first_decoding) {
        counted_.insert(&stream);
        *total_ += decoded->size();
    }
    return std::optional<std::string>(std::move(*decoded));
}

}  // namespace tessora::font_embedding
