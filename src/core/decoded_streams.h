// Decoded streams of one validation, by object id. Content, XObjects, Type 3
// glyph procedures and fonts read the same streams; each is decoded once while
// it stays cached. The total of decoded content is counted here too, once per
// object, so that evicting a stream never lets its bytes be counted again.
#pragma once

#include "core/ids.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace tessora {

class DecodedStreamCache {
public:
    using Bytes = std::shared_ptr<const std::string>;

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
        total_content_ += decoded_size;
        return true;
    }
    // Content without an object id (direct streams cannot exist; kept for
    // inline data that a caller counts itself).
    void count_content_without_id(size_t decoded_size) { total_content_ += decoded_size; }
    size_t total_content() const { return total_content_; }

private:
    std::unordered_map<PdfObjectId, Bytes> streams_;
    std::unordered_set<PdfObjectId> counted_;
    size_t total_content_ = 0;
};

}  // namespace tessora
