#include "content/prepared_content.h"

#include "pdf/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::content {

namespace {

// Page content decoded ahead on the worker pool: each stream up to this size,
// all of one batch up to this total.
constexpr size_t kMaxPrefetchedStreamBytes = size_t(1) << 20;
constexpr size_t kMaxPrefetchedBytes = size_t(16) << 20;
constexpr size_t kMaxPrefetchedStreams = 256;
// Nested content prepared and kept for another context, in bytes.
constexpr size_t kMaxKeptContentBytes = size_t(32) << 20;

}  // namespace

PreparedContentCache::PreparedContentCache(const InspectionContext& context)
    : context_(context), resolver_(context.resolver()) {}

void PreparedContentCache::prefetch(std::span<const core::page_tree::PageEntry> pages,
                                    const std::function<bool(PdfObjectId)>& started) {
    struct Wanted {
        PdfObjectId id;
        const pdf::Stream* stream;
    };
    std::vector<Wanted> wanted;
    std::unordered_set<PdfObjectId> seen;
    auto want = [&](const pdf::Object& value) {
        const std::optional<PdfObjectId> id = stored_reference(&value);
        if (!id || wanted.size() >= kMaxPrefetchedStreams || started(*id) || prefetched_.contains(*id) ||
            context_.decoded_streams.find(*id) || !seen.insert(*id).second)
            return;
        const pdf::Object* stream = context_.document.find(*id);
        if (stream && stream->is_stream()) wanted.push_back({*id, stream->stream});
    };
    for (const core::page_tree::PageEntry& entry : pages) {
        const pdf::Dictionary* page = entry.resolve(context_.document);
        const pdf::Object* contents = page ? page->find("Contents") : nullptr;
        if (!contents) continue;
        want(*contents);
        auto resolved = resolver_.resolve(*contents);
        if (!resolved || !*resolved || !(*resolved)->is_array()) continue;
        for (const pdf::Object& element : *(*resolved)->array) {
            if (wanted.size() >= kMaxPrefetchedStreams) break;
            want(element);
        }
    }
    if (wanted.size() < 2) return;

    // Decoded in parallel, each under a small limit and all under a total:
    // what does not fit is decoded when it runs, as without prefetching.
    const size_t limit = std::min(context_.limits.max_decoded_stream_size, kMaxPrefetchedStreamBytes);
    std::vector<std::optional<Prefetched>> done(wanted.size());
    std::atomic<size_t> total = 0;
    pdf::run_parallel(wanted.size(), [&](size_t i) {
        auto decoded = decode_content_bytes(context_.document, *wanted[i].stream, limit);
        if (!decoded || total.fetch_add(decoded->bytes.size()) + decoded->bytes.size() > kMaxPrefetchedBytes) return;
        const size_t counted_size = decoded->counted_size;
        done[i] = Prefetched{prepare_content(std::make_shared<const pdf::ByteBuffer>(std::move(decoded->bytes))), counted_size};
    });
    for (size_t i = 0; i < wanted.size(); ++i)
        if (done[i]) prefetched_.emplace(wanted[i].id, std::move(*done[i]));
}

Result<std::shared_ptr<const PreparedContent>, PdfError> PreparedContentCache::ready(
    const pdf::Stream& stream, std::optional<PdfObjectId> id, bool keep) {
    if (id) {
        auto it = kept_.find(*id);
        if (it != kept_.end()) return it->second;
    }
    std::shared_ptr<const PreparedContent> prepared;
    if (auto fetched = id ? prefetched_.extract(*id) : decltype(prefetched_)::node_type{}) {
        TESSORA_TRY_VOID(count_content_size(fetched.mapped().counted_size, id, context_.limits, context_.decoded_streams));
        prepared = std::move(fetched.mapped().prepared);
    } else {
        TESSORA_TRY(bytes, decode_content_stream_cached(context_.document, stream, id, context_.limits,
                                                        context_.decoded_streams, false));
        prepared = prepare_content(std::move(bytes));
    }
    // Content drawn again in the same context is replayed; what is kept
    // serves content drawn again in a new context.
    const size_t size = prepared->bytes->size();
    if (id && keep && kept_size_ + size <= kMaxKeptContentBytes) {
        kept_size_ += size;
        kept_.emplace(*id, prepared);
    }
    return prepared;
}

Result<std::optional<JoinedContent>, PdfError> PreparedContentCache::join(std::span<const ArrayStream> streams) {
    const size_t limit = context_.limits.max_decoded_stream_size;
    JoinedContent joined;
    joined.starts.reserve(streams.size());
    joined.ids.reserve(streams.size());
    // A stream named again is made ready once.
    std::unordered_map<PdfObjectId, std::shared_ptr<const PreparedContent>> named;
    for (const ArrayStream& part : streams) {
        std::shared_ptr<const PreparedContent> prepared;
        bool read_before = false;
        if (auto it = part.id ? named.find(*part.id) : named.end(); it != named.end()) {
            prepared = it->second;
            read_before = true;
        } else {
            // A stream read again, by pages that share it, is kept for the
            // readings after.
            read_before = part.counted_before;
            TESSORA_TRY(ready_part, ready(*part.stream, part.id, read_before));
            prepared = std::move(ready_part);
            if (part.id) named.emplace(*part.id, prepared);
        }
        if (!prepared->bytes) return std::optional<JoinedContent>{};
        const std::string_view bytes = prepared->bytes->view();
        const size_t start = joined.starts.empty() ? 0 : joined.bytes.size() + 1;
        if (start > limit || bytes.size() > limit - start) return std::optional<JoinedContent>{};
        if (!joined.starts.empty()) joined.bytes.push_back('\n');
        joined.bytes.append(bytes);
        joined.starts.push_back(start);
        joined.ids.push_back(part.id);
        if (read_before) joined.read_before += bytes.size();
    }
    return std::optional<JoinedContent>(std::move(joined));
}

void PreparedContentCache::keep_not_run(PdfObjectId id, const PreparedContent& prepared,
                                        PreparedContent::NotRun not_run) {
    // What else is kept, and so what is counted as content again, stays as
    // it always was: unbalanced content never kept its bytes, and is kept
    // whatever room is left; other content keeps the room its bytes took
    // where they were kept, and is not kept where they were not.
    auto it = kept_.find(id);
    if (it == kept_.end() && not_run.balanced) return;
    if (it != kept_.end() && !not_run.balanced) kept_size_ -= not_run.size;
    auto kept = std::make_shared<PreparedContent>();
    kept->opens_uncoloured_glyph = prepared.opens_uncoloured_glyph;
    kept->not_run = std::move(not_run);
    kept_[id] = std::move(kept);
}

}  // namespace tessora::content
