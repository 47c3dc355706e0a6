// Content streams made ready to run: decoded once under the size limits.
// The cache of prepared content keeps them by object id
// (prepared_content.h); their bytes are read once, ahead of their run
// (read_ahead.h).
#pragma once

#include "base/result.h"
#include "content/summary.h"
#include "content/syntax_records.h"
#include "core/decoded_streams.h"
#include "core/error.h"
#include "core/limits.h"
#include "pdf/arena.h"
#include "pdf/byte_buffer.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

// The decoded bytes of a content stream. With an object id the bytes come from
// the cache when they are there; otherwise the stream is decoded under
// max_decoded_stream_size (a filter the reader cannot decode leaves the stored
// bytes) and counted towards max_total_decoded_content_size, once per object
// id, every time without one. `keep` stores the bytes in the cache.
Result<DecodedStreamCache::Bytes, PdfError> decode_content_stream_cached(const pdf::Document& document,
                                                                         const pdf::Stream& stream,
                                                                         std::optional<PdfObjectId> id,
                                                                         const SafetyLimits& limits,
                                                                         DecodedStreamCache& cache, bool keep);

// The two halves of it: the decoding alone, which touches nothing shared
// and may run on any thread, and the counting, in the order content runs.
struct DecodedContent {
    pdf::ByteBuffer bytes;  // the decoded bytes, or the stream's own when its data does not decode
    // What the total counts: the bytes run, or those decoded before a late
    // failure when more, so that streams failing late cost the total their work.
    size_t counted_size = 0;
};
Result<DecodedContent, PdfError> decode_content_bytes(const pdf::Document& document, const pdf::Stream& stream,
                                                      size_t limit);
Result<void, PdfError> count_content_size(size_t size, std::optional<PdfObjectId> id, const SafetyLimits& limits,
                                          DecodedStreamCache& cache);
Result<DecodedStreamCache::Bytes, PdfError> count_content_bytes(DecodedContent decoded, std::optional<PdfObjectId> id,
                                                                const SafetyLimits& limits, DecodedStreamCache& cache,
                                                                bool keep);

// What running a stream needs that does not depend on where it runs: its
// bytes, and whether it opens as a glyph without colour of its own.
struct PreparedContent {
    bool opens_uncoloured_glyph = false;  // six numbers and d1 come first
    // None for kept content that its first reading found not to run: what
    // that reading learnt stands in `not_run`.
    std::shared_ptr<const pdf::ByteBuffer> bytes;
    struct NotRun {
        size_t size = 0;  // of its bytes
        bool balanced = false;
        SyntaxLimitFacts facts;  // when balanced
        std::vector<InlineImage> images;
    };
    std::optional<NotRun> not_run;
};

// The streams of a page's /Contents array read as one content stream: their
// bytes in order with one line feed between two, so that a comment at the end
// of one ends there, and where each starts.
struct JoinedContent {
    pdf::ByteBuffer bytes;
    std::vector<size_t> starts;                   // of each stream, the first at 0
    std::vector<std::optional<PdfObjectId>> ids;  // of each stream
    // The bytes of the streams that had been read before, by other content
    // or earlier in the array: their count covers one reading only.
    size_t read_before = 0;
};

// The first tokens are six numbers and the word d1: the metrics of a glyph
// that takes its colour from the text.
bool opens_uncoloured_glyph(std::string_view content);

// The bytes made ready to run. Touches nothing shared: it runs on the worker
// pool for content decoded ahead.
std::shared_ptr<const PreparedContent> prepare_content(DecodedStreamCache::Bytes decoded);

}  // namespace tessora::content
