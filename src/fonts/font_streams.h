// Decoding of the streams that the font checks read (font programs, CMaps,
// encodings) for one font inspection. Each stream's decoded size counts once
// towards a total of its own, apart from the content total: a document that
// holds many distinct fonts, each inflating to the per-stream limit, stops at
// that total instead of decoding without end. Decoded bytes are handed to the
// caller and never kept; what a check learns from them is cached by the check.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/limits.h"
#include "core/object_key.h"
#include "pdf/byte_buffer.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>

namespace tessora::fonts {

class FontStreams {
public:
    // The font total uses the same bound as the content total; the two are
    // counted apart. `total` is the validation's (nested validations share
    // one) and outlives the inspection.
    FontStreams(const pdf::Document& document, const SafetyLimits& limits, size_t& total)
        : document_(&document), stream_limit_(limits.max_decoded_stream_size),
          total_limit_(limits.max_total_decoded_content_size), total_(&total) {}

    // The decoded bytes; none when the filters fail for any reason but the
    // size. `stream` is the document's own record (as the resolver answers
    // it), never a copy: its address is the stream's identity. Past max_decoded_stream_size: FontProgramTooLarge. The first
    // decoding of a stream adds its size to the font total; passing the total
    // is TotalFontTooLarge.
    Result<std::optional<pdf::ByteBuffer>, PdfError> decode(const pdf::Stream& stream);

    size_t total() const { return *total_; }

private:
    const pdf::Document* document_;
    size_t stream_limit_;
    size_t total_limit_;
    size_t* total_;
    // By the record decoded (see ObjectKey).
    std::unordered_set<ObjectKey> counted_;
};

}  // namespace tessora::fonts
