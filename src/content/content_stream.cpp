/*
 * Turns a content stream into the bytes that are run. decode_content_bytes decodes one stream
 * under a per-stream limit, and count_content_size then adds its size to the cache's running total
 * under the total limit. decode_content_stream_cached chains the two and reuses cached bytes by
 * object id. prepare_content wraps decoded bytes with the glyph test done once.
 */
#include "content/content_stream.h"

#include "content/content_lexer.h"
#include "fontfile/strict_decimal.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/reader.h"
#include "text/utf.h"

#include <cmath>
#include <limits>

namespace tessora::content {

// Token by token: the first six must be Word tokens that read as strict decimals, and the seventh
// must be the word d1. For example, "0 0 0 0 10 10 d1" gives true. Any other token kind, a failing
// number, or the bytes ending early gives false.
bool opens_uncoloured_glyph(std::string_view content) {
    size_t position = 0;
    for (size_t numbers = 0;; ++numbers) {
        const auto token = next_content_token(content, position);
        if (!token || token->kind != ContentTokenKind::Word) return false;
        if (numbers == 6) return token->bytes == "d1";
        if (!fontfile::read_strict_decimal(token->bytes)) return false;
        position = token->end;
    }
}

Result<DecodedContent, PdfError> decode_content_bytes(const pdf::Document& document, const pdf::Stream& stream,
                                                      size_t limit) {
    auto decoded = pdf::decode_stream(document, stream, limit);
    DecodedContent content;
    // When the only failure is a filter that does not decode, the stream's stored bytes stand in.
    // The total is still charged with what was decoded before the failure.
    if (decoded) {
        content.bytes = std::move(*decoded);
    } else if (decoded.error().limit_exceeded()) {
        return unexpected(PdfError::content_stream_too_large(limit));
    } else {
        content.bytes = pdf::ByteBuffer::copy_of(stream.data);
        content.counted_size = decoded.error().decoded_before_failure;
    }
    // Checked again here because the stored bytes kept on failure never passed the decoder's
    // limit.
    if (content.bytes.size() > limit) return unexpected(PdfError::content_stream_too_large(limit));
    // The count is never less than the bytes actually run.
    content.counted_size = std::max(content.counted_size, content.bytes.size());
    return content;
}

Result<void, PdfError> count_content_size(size_t size, std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                          DecodedStreamCache& cache) {
    // The cache keeps the set of counted ids, so bytes evicted and decoded
    // again are never counted twice.
    if (id) cache.count_content(*id, size);
    else cache.count_content_without_id(size);
    if (cache.total_content() > limits.max_total_decoded_content_size)
        return unexpected(PdfError::total_content_too_large(limits.max_total_decoded_content_size));
    return {};
}

Result<DecodedStreamCache::Bytes, PdfError> count_content_bytes(DecodedContent decoded, std::optional<PdfObjectId> id,
                                                                const SafetyLimits& limits, DecodedStreamCache& cache,
                                                                bool keep) {
    TESSORA_TRY_VOID(count_content_size(decoded.counted_size, id, limits, cache));
    auto shared = std::make_shared<const pdf::ByteBuffer>(std::move(decoded.bytes));
    // Without an id or `keep`, the bytes are counted but not cached, so a later call decodes them
    // again.
    if (id && keep) cache.insert(*id, shared);
    return shared;
}

Result<DecodedStreamCache::Bytes, PdfError> decode_content_stream_cached(const pdf::Document& document,
                                                                         const pdf::Stream& stream,
                                                                         std::optional<PdfObjectId> id,
                                                                         const SafetyLimits& limits,
                                                                         DecodedStreamCache& cache, bool keep) {
    if (id) {
        // A hit is returned without counting, so cached bytes add nothing more to the total.
        if (auto cached = cache.find(*id)) return cached;
    }
    TESSORA_TRY(decoded, decode_content_bytes(document, stream, limits.max_decoded_stream_size));
    return count_content_bytes(std::move(decoded), id, limits, cache, keep);
}

std::shared_ptr<const PreparedContent> prepare_content(DecodedStreamCache::Bytes decoded) {
    auto prepared = std::make_shared<PreparedContent>();
    // Read before the move below, which empties `decoded`.
    prepared->opens_uncoloured_glyph = opens_uncoloured_glyph(decoded->view());
    prepared->bytes = std::move(decoded);
    return prepared;
}

}  // namespace tessora::content
