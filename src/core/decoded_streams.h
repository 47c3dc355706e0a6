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
#include "core/object_key.h"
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
    using Bytes = std::shared_ptr<const pdf::ByteBuffer>;
    // A decoding under a byte limit, as pdf::decode_stream answers.
    using Decoding = Result<pdf::ByteBuffer, pdf::DecodeError>;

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
    // Whether `id` was counted as content: its bytes have been read before.
    bool content_counted(PdfObjectId id) const { return counted_.contains(id); }
    // Content without an object id (direct streams cannot exist; kept for
    // inline data that a caller counts itself).
    void count_content_without_id(size_t decoded_size) { totals_->content += decoded_size; }
    size_t total_content() const { return totals_->content; }
    // The font total, which the font checks count themselves.
    size_t& font_total() { return totals_->fonts; }

    // Decodes a stream that is neither content nor a font stream with
    // `decode` (pdf::decode_stream unless given), under `stream_limit`,
    // counted towards the other total; passing that total is the error, which
    // ends the run. A stream met again costs its decoding again but is counted
    // once, as its work is bounded by the callers' own caches. `stream` must
    // be the document's own record: its address is its identity.
    Result<Decoding, PdfError> decode_other(const pdf::Document& document, const pdf::Stream& stream,
                                            size_t stream_limit, const SafetyLimits& limits,
                                            const std::function<Decoding(size_t limit)>& decode = {}) {
        CountedDecoding counted = decode_counted(
            stream, stream_limit, limits.max_total_decoded_content_size, totals_->other, other_counted_,
            [&](size_t limit) { return decode ? decode(limit) : pdf::decode_stream(document, stream, limit); });
        if (counted.total_passed)
            return unexpected(PdfError::total_other_streams_too_large(limits.max_total_decoded_content_size));
        // Unlike a font program's, a breach of the stream limit does not end the run here (an
        // embedded file that passes it is "no data"), so its work counts: the limit's worth.
        if (counted.first_decoding && !counted.decoded && counted.decoded.error().limit_exceeded())
            totals_->other += stream_limit + 1;
        return std::move(counted.decoded);
    }

    struct CountedDecoding {
        Decoding decoded;
        bool total_passed = false;    // the first decoding passed what was left of the total
        bool first_decoding = false;  // the stream was not counted before
    };
    // One decoded-byte total: each stream counts once, at its first decoding,
    // and a first decoding may only fill what is left of `total_limit`, so the
    // bytes decoded never pass it. A decoding that fails counts what it
    // produced: many streams that inflate almost to the limit and then fail
    // must not cost unbounded time either. A breach of the stream limit is
    // the caller's to count or to end the run with.
    template <typename Decode>
    static CountedDecoding decode_counted(const pdf::Stream& stream, size_t stream_limit, size_t total_limit,
                                          size_t& total, std::unordered_set<ObjectKey>& counted,
                                          Decode&& decode) {
        const bool first_decoding = !counted.contains(ObjectKey::record(stream));
        const size_t remaining = total_limit > total ? total_limit - total : 0;
        const bool total_bounds = first_decoding && remaining < stream_limit;
        const size_t limit = total_bounds ? remaining : stream_limit;
        CountedDecoding result{decode(limit), false, first_decoding};
        if (!result.decoded && total_bounds && result.decoded.error().limit_exceeded()) {
            result.total_passed = true;
            return result;
        }
        if (first_decoding) {
            counted.insert(ObjectKey::record(stream));
            if (result.decoded) {
                total += result.decoded->size();
            } else if (!result.decoded.error().limit_exceeded()) {
                total += result.decoded.error().decoded_before_failure;
            }
        }
        return result;
    }

private:
    std::unordered_map<PdfObjectId, Bytes> streams_;
    std::unordered_set<PdfObjectId> counted_;
    std::unordered_set<ObjectKey> other_counted_;  // by the record decoded
    DecodedTotals own_totals_;
    DecodedTotals* totals_;
};

}  // namespace tessora
