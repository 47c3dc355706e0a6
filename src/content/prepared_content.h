// Content streams made ready to run, kept by object id: page content decoded
// ahead on the worker pool, and nested content kept for a new context, each
// under a bound. Content drawn again in the same context is replayed instead
// (replay.h).
#pragma once

#include "base/result.h"
#include "content/content_stream.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/page_tree.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

namespace tessora::content {

class PreparedContentCache {
public:
    explicit PreparedContentCache(const InspectionContext& context);
    PreparedContentCache(const PreparedContentCache&) = delete;
    PreparedContentCache& operator=(const PreparedContentCache&) = delete;

    // Decodes and prepares the content streams of these pages on the worker
    // pool, ahead of running them; they count as content when they run.
    // Streams that `started` names have started already and are left alone.
    void prefetch(std::span<const core::page_tree::PageEntry> pages,
                  const std::function<bool(PdfObjectId)>& started);

    // The stream made ready: kept, decoded ahead, or decoded now, and
    // counted as content unless kept. `keep`: the stream has started before,
    // and may start again in a new context.
    Result<std::shared_ptr<const PreparedContent>, PdfError> ready(const pdf::Stream& stream,
                                                                  std::optional<PdfObjectId> id, bool keep);
    // Kept content that its first reading found not to run (unbalanced, or
    // not read to its end): kept from now on without its bytes, with what
    // that reading learnt, so that drawing it again reads nothing.
    // Unbalanced content is not charged to the step budget where it is
    // drawn again, and reading it on every draw would be unbounded.
    void keep_not_run(PdfObjectId id, const PreparedContent& prepared, PreparedContent::NotRun not_run);

    // A stream of a page's /Contents array, with the id it was reached by.
    struct ArrayStream {
        const pdf::Stream* stream = nullptr;
        std::optional<PdfObjectId> id;
        bool counted_before = false;  // read as content before this page
    };
    // The streams made ready as ready() makes them, each counted once, and
    // joined; none where they are to be read one by one instead: when the
    // joined bytes would pass max_decoded_stream_size, or a stream is kept
    // without its bytes.
    Result<std::optional<JoinedContent>, PdfError> join(std::span<const ArrayStream> streams);

private:
    const InspectionContext& context_;
    Resolver resolver_;
    struct Prefetched {
        std::shared_ptr<const PreparedContent> prepared;
        size_t counted_size = 0;  // what the content total counts for it
    };
    std::unordered_map<PdfObjectId, Prefetched> prefetched_;
    // Nested content prepared once and kept: content drawn again in a new
    // context need not be decoded again.
    std::unordered_map<PdfObjectId, std::shared_ptr<const PreparedContent>> kept_;
    size_t kept_size_ = 0;
};

}  // namespace tessora::content
