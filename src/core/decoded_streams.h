// Decoded streams of one validation, by object id. Content, XObjects, Type 3
// glyph procedures and fonts read the same streams; each is decoded once while
// it stays cached. The decoded-byte totals are counted here too, once per
// stream, so that evicting a stream never lets its bytes be counted again.
#pragma once

#include "base/result.h"
#include "base/step_budget.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/limits.h"
#include "pdf/object.h"
#include "pdf/reader.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessora {

// The three decoded-byte totals, each bounded by
// max_total_decoded_content_size and counted apart: content, font streams,
// and every other stream. One validation has its own; all nested validations
// of one outer validation share another.
struct DecodedTotals {
    size_t content = 0;
    size_t fonts = 0;
    size_t other = 0;
};

// Everything that bounds the work of a validation as a whole: the step
// budget of the walks and the decoded-byte totals.
struct ValidationTotals {
    explicit ValidationTotals(const SafetyLimits& limits) : steps(limits.max_object_count) {}
    StepBudget steps;
    DecodedTotals decoded;
};

class DecodedStreamCache {
public:
    using Bytes = std::shared_ptr<const std::string>;
    // A decoding under a byte limit, as pdf::decode_stream answers.
    using Decoding = Result<std::string, pdf::DecodeError>;

    DecodedStreamCache() : totals_(&own_totals_) {}
    // Counts into totals that outlive the cache and that other documents share.
    explicit DecodedStreamCache(DecodedTotals& shared) : totals_(&shared) {}
    // The totals are held by address.
    DecodedStreamCache(const DecodedStreamCache&) = delete;
    DecodedStreamCache& operator=(const DecodedStreamCache&) = delete;

    Bytes find(PdfObjectId id) const {
        auto it = streams_.find(id);
        return it == streams_.end() ? nullptr : it->second;
    }
    void insert(PdfObjectId id, Bytes bytes) { streams_.insert_or_assign(id, std::move(bytes)); }
    void erase(PdfObjectId id) { streams_.erase(id); }
    void clear() { streams_.clear(); }
    size_t size() const { return streams_.size(); }

    // Adds the decoded size of `id` to the content total the first time the
    // object is counted; false when it was counted before.
    bool count_content(PdfObjectId id, size_t decoded_size) {
        if (!counted_.insert(id).second) return false;
        totals_->content += decoded_size;
        return true;
    }
    // Content without an object id (direct streams cannot exist; kept for
    // inline data that a caller counts itself).
    void count_content_without_id(size_t decoded_size) { totals_->content += decoded_size; }
    size_t total_content() const { return totals_->content; }
    // The font total, which the font checks count themselves.
    size_t& font_total() { return totals_->fonts; }
    size_t other_total() const { return totals_->other; }

    // Decodes a stream that is neither content nor a font stream with
    // `decode` (pdf::decode_stream unless given), under `stream_limit`. The
    // first decoding of a stream may only fill what is left of the other
    // total, so that the bytes decoded never pass it: passing it is the error,
    // which ends the run. A stream met again costs its decoding again but is
    // counted once, as its work is bounded by the callers' own caches.
    // `stream` must be the document's own record: its address is its identity.
    Result<Decoding, PdfError> decode_other(const pdf::Document& document, const pdf::Stream& stream,
                                            size_t stream_limit, const SafetyLimits& limits,
                                            const std::function<Decoding(size_t limit)>& decode = {}) {
        const bool first_decoding = !other_counted_.contains(&stream);
        const size_t total_limit = limits.max_total_decoded_content_size;
        const size_t remaining = total_limit > totals_->other ? total_limit - totals_->other : 0;
        const bool total_bounds = first_decoding && remaining < stream_limit;
        const size_t limit = total_bounds ? remaining : stream_limit;
        Decoding decoded = decode ? decode(limit) : pdf::decode_stream(document, stream, limit);
        if (!decoded) {
            if (total_bounds && decoded.error().limit_exceeded())
                return unexpected(PdfError::total_other_streams_too_large(total_limit));
            // What a failing decoding produced was work all the same: many streams that
            // inflate to the limit and then fail, or pass it, must not cost unbounded time.
            if (first_decoding) {
                other_counted_.insert(&stream);
                totals_->other += decoded.error().limit_exceeded() ? limit + 1 : decoded.error().decoded_before_failure;
            }
            return decoded;
        }
        if (first_decoding) {
            other_counted_.insert(&stream);
            totals_->other += decoded->size();
        }
        return decoded;
    }

private:
    std::unordered_map<PdfObjectId, Bytes> streams_;
    std::unordered_set<PdfObjectId> counted_;
    std::unordered_set<const pdf::Stream*> other_counted_;
    DecodedTotals own_totals_;
    DecodedTotals* totals_;
};

}  // namespace tessora
