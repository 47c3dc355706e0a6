// The CMap decoder: shown bytes split into codes and mapped to CIDs through first-match range indexes.
#include "fontfile/cmap_decoder.h"

#include "fontfile/predefined_cmaps.h"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <queue>

namespace tessora::fontfile {

// For each code length, the codes that a list of ranges covers, as disjoint
// segments that each name the first range in list order covering them: where
// ranges overlap the earlier one wins, and finding a code's range is one
// binary search however many ranges the CMap holds.
class FirstMatchIndex {
public:
    // Takes any range type with length, low and high, such as codespace and CID ranges; the index
    // keeps only positions into that list, not the ranges.
    template <typename Range>
    explicit FirstMatchIndex(std::span<const Range> ranges) {
        // Codes of different byte lengths never match each other, so each length 1 to 4 gets its
        // own segment list; slot 0 stays empty.
        for (uint8_t length = 1; length <= 4; ++length) {
            std::vector<Span> spans;
            for (size_t source = 0; source < ranges.size(); ++source) {
                if (ranges[source].length == length) spans.push_back({ranges[source].low, ranges[source].high, source});
            }
            segments_[length] = first_match_segments(spans);
        }
    }

    // The position in the list of the first range that covers the code.
    std::optional<size_t> find(CmapCode code) const {
        if (code.length == 0 || code.length > 4) return std::nullopt;
        const auto& segments = segments_[code.length];
        // upper_bound on the segment lows lands just after the last segment starting at or below
        // the value; segments are disjoint, so only that one can hold it, and the high check below
        // rules out a gap.
        auto it = std::upper_bound(segments.begin(), segments.end(), code.value,
                                   [](uint32_t value, const Segment& segment) { return value < segment.low; });
        if (it == segments.begin()) return std::nullopt;
        --it;
        if (code.value > it->high) return std::nullopt;
        return it->source;
    }

private:
    struct Span {
        uint32_t low;
        uint32_t high;
        size_t source;
    };
    struct Segment {
        uint32_t low;
        uint32_t high;
        size_t source;
    };

    // A sweep over the range ends: between two neighbouring ends the covering
    // range of smallest position is the top of a heap, whose ranges that
    // ended before are dropped when they surface.
    static std::vector<Segment> first_match_segments(const std::vector<Span>& spans) {
        std::vector<Segment> segments;
        if (spans.empty()) return segments;
        std::vector<size_t> by_low(spans.size());
        std::iota(by_low.begin(), by_low.end(), size_t{0});
        std::stable_sort(by_low.begin(), by_low.end(),
                         [&](size_t a, size_t b) { return spans[a].low < spans[b].low; });
        // Each range contributes its low and one past its high; the 64-bit ends let a high of
        // 0xFFFFFFFF add one without wrapping.
        std::vector<uint64_t> ends;
        ends.reserve(2 * spans.size());
        for (const Span& span : spans) {
            ends.push_back(span.low);
            ends.push_back(uint64_t(span.high) + 1);
        }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());

        // A min-heap of positions in `spans`, which were pushed in list order, so its top is the
        // earliest covering range.
        std::priority_queue<size_t, std::vector<size_t>, std::greater<>> covering;
        size_t next = 0;
        for (size_t e = 0; e + 1 < ends.size(); ++e) {
            const uint64_t from = ends[e];
            while (next < by_low.size() && spans[by_low[next]].low <= from) covering.push(by_low[next++]);
            while (!covering.empty() && spans[covering.top()].high < from) covering.pop();
            // No range covers this stretch, so it gets no segment and find returns none there.
            if (covering.empty()) continue;
            const size_t source = spans[covering.top()].source;
            const auto low = uint32_t(from);
            const auto high = uint32_t(ends[e + 1] - 1);
            // Neighbouring stretches with the same winning range are joined. Worked case: A
            // <10>-<20> then B <18>-<30> give ends 0x10, 0x18, 0x21, 0x31; A wins 10-17 and 18-20,
            // joined to 10-20, and B wins 21-30.
            if (!segments.empty() && segments.back().source == source && uint64_t(segments.back().high) + 1 == from) {
                segments.back().high = high;
            } else {
                segments.push_back({low, high, source});
            }
        }
        return segments;
    }

    std::array<std::vector<Segment>, 5> segments_;
};

// One parsed CMap with its indexes, in front of the shared base it inherits
// from. Each lookup stage runs through all layers before the next stage
// starts, which is the order the merged ParsedCmap::inherit result gives:
// chars of every layer, then ranges of every layer, and so on.
struct IndexedCmap {
    // Members are initialised in declaration order, so `cmap` is moved in before the three indexes
    // are built from its vectors; declaring the indexes above `cmap` would index a moved-from
    // object.
    IndexedCmap(ParsedCmap parsed, std::shared_ptr<const IndexedCmap> base_layers)
        : cmap(std::move(parsed)),
          code_spaces(std::span<const CmapCodeSpace>(cmap.code_spaces)),
          cid_ranges(std::span<const CmapCidRange>(cmap.cid_ranges)),
          notdef_ranges(std::span<const CmapCidRange>(cmap.notdef_ranges)),
          base(std::move(base_layers)) {}

    template <typename Lookup>
    auto first_in_layers(Lookup&& lookup) const -> decltype(lookup(*this)) {
        // Layers are tried from this CMap down its base chain; the first nonempty answer wins.
        for (const IndexedCmap* layer = this; layer; layer = layer->base.get()) {
            if (auto found = lookup(*layer)) return found;
        }
        return std::nullopt;
    }

    // The code at `position`: the shortest code length whose code spaces
    // hold the value read there.
    std::optional<CmapCode> code_at(std::string_view shown, size_t position) const {
        uint32_t value = 0;
        // Worked case: with one-byte spaces <00>-<80> and two-byte <8140>-<9FFC>, bytes 81 40 fail
        // as the one-byte code 81 and succeed as the two-byte code 8140; running out of bytes
        // first gives none.
        for (uint8_t length = 1; length <= 4 && position + length <= shown.size(); ++length) {
            value = (value << 8) | uint8_t(shown[position + length - 1]);
            const CmapCode code{length, value};
            if (first_in_layers([&](const IndexedCmap& layer) { return layer.code_spaces.find(code); })) return code;
        }
        return std::nullopt;
    }

    // The four stages keep a fixed precedence, cidchar, cidrange, notdefchar, notdefrange, each
    // across all layers, so a base's cidchar beats this layer's cidrange.
    std::optional<uint16_t> cid_for(CmapCode code) const {
        if (auto cid = first_in_layers([&](const IndexedCmap& layer) { return layer.cmap.cid_chars.find(code); }))
            return cid;
        if (auto cid = first_in_layers([&](const IndexedCmap& layer) -> std::optional<uint16_t> {
                auto range = layer.cid_ranges.find(code);
                if (!range) return std::nullopt;
                const CmapCidRange& found = layer.cmap.cid_ranges[*range];
                // The CID is the range's start plus the code's offset in it: in <0100>-<01FF> from
                // CID 500, <0100> gives 500 and <0105> gives 505.
                return uint16_t(found.cid + (code.value - found.low));
            }))
            return cid;
        if (auto cid = first_in_layers([&](const IndexedCmap& layer) { return layer.cmap.notdef_chars.find(code); }))
            return cid;
        return first_in_layers([&](const IndexedCmap& layer) -> std::optional<uint16_t> {
            auto range = layer.notdef_ranges.find(code);
            if (!range) return std::nullopt;
            return layer.cmap.notdef_ranges[*range].cid;
        });
    }

    ParsedCmap cmap;
    FirstMatchIndex code_spaces;
    FirstMatchIndex cid_ranges;
    FirstMatchIndex notdef_ranges;
    std::shared_ptr<const IndexedCmap> base;
};

CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    CmapDecoder decoder(Kind::Parsed);
    decoder.indexed_ = std::make_shared<const IndexedCmap>(std::move(cmap), nullptr);
    return decoder;
}

CmapDecoder CmapDecoder::layered(ParsedCmap own, const CmapDecoder& base) {
    CmapDecoder decoder(Kind::Parsed);
    // The base's layers are shared through the pointer, not rebuilt, so layering costs only the
    // index of `own`.
    decoder.indexed_ = std::make_shared<const IndexedCmap>(std::move(own), base.indexed_);
    return decoder;
}

const ParsedCmap* CmapDecoder::parsed_cmap() const { return indexed_ ? &indexed_->cmap : nullptr; }

std::optional<std::vector<uint16_t>> CmapDecoder::decode(std::string_view shown) const {
    std::vector<uint16_t> cids;
    switch (kind_) {
        case Kind::Unavailable:
            return std::nullopt;
        case Kind::Identity:
            cids.reserve((shown.size() + 1) / 2);
            // Worked case: bytes 01 02 03 give CIDs 0x0102 and 0x03, a trailing odd byte becoming
            // a CID of its own.
            for (size_t i = 0; i + 1 < shown.size(); i += 2) {
                cids.push_back(uint16_t((uint8_t(shown[i]) << 8) | uint8_t(shown[i + 1])));
            }
            if (shown.size() % 2 != 0) cids.push_back(uint8_t(shown.back()));
            return cids;
        case Kind::Parsed:
            for (size_t position = 0; position < shown.size();) {
                const auto code = indexed_->code_at(shown, position);
                // A byte position with no code, or a code with no CID, fails the whole string
                // rather than yielding a partial list.
                if (!code) return std::nullopt;
                const auto cid = indexed_->cid_for(*code);
                if (!cid) return std::nullopt;
                cids.push_back(*cid);
                position += code->length;
            }
            return cids;
    }
    return std::nullopt;
}

std::optional<uint16_t> CmapDecoder::cid_of_code(std::string_view code) const {
    switch (kind_) {
        case Kind::Unavailable: return std::nullopt;
        case Kind::Identity:
            if (code.size() != 2) return std::nullopt;
            return uint16_t((uint8_t(code[0]) << 8) | uint8_t(code[1]));
        case Kind::Parsed: {
            // A parsed code is read as a big-endian value of its byte count, with no code-space
            // check: only the mappings decide.
            if (code.empty() || code.size() > 4) return std::nullopt;
            uint32_t value = 0;
            for (const char byte : code) value = (value << 8) | uint8_t(byte);
            return indexed_->cid_for(CmapCode{uint8_t(code.size()), value});
        }
    }
    return std::nullopt;
}

size_t CmapDecoder::code_length(std::string_view shown, size_t position) const {
    switch (kind_) {
        case Kind::Unavailable: return 0;
        case Kind::Identity: return position + 1 < shown.size() ? 2 : 0;
        case Kind::Parsed: {
            const auto code = indexed_->code_at(shown, position);
            return code ? code->length : 0;
        }
    }
    return 0;
}

std::optional<std::vector<std::string_view>> CmapDecoder::codes(std::string_view shown) const {
    std::vector<std::string_view> codes;
    if (kind_ == Kind::Identity) codes.reserve(shown.size() / 2);
    if (!for_each_code(shown, [&codes](std::string_view code) { codes.push_back(code); })) return std::nullopt;
    return codes;
}

CmapDecoder cmap_text_decoder(std::string_view bytes, predefined_cmaps::DecoderCache& predefined, unsigned depth) {
    if (!within_usecmap_depth(depth)) return CmapDecoder::unavailable();
    auto own = parse_cmap_without_bases(bytes);
    const auto base_name = cmap_usecmap_name(bytes);
    // An identity base is merged into this CMap's own content as one layer rather than fetched
    // from the cache.
    if (base_name && is_identity_cmap_name(*base_name)) {
        return CmapDecoder::parsed(own ? ParsedCmap::inherit(std::move(*own), identity_parsed_cmap())
                                       : identity_parsed_cmap());
    }
    const auto base = base_name ? predefined.base_decoder(*base_name, depth + 1) : CmapDecoder::unavailable();
    if (!base) return CmapDecoder::unavailable();  // this CMap closes a cycle
    // With no usecmap, an unknown base or one past the depth limit, the base is not parsed and
    // this CMap stands on its own content, or is unavailable when it has none.
    if (base->kind() != CmapDecoder::Kind::Parsed) {
        return own ? CmapDecoder::parsed(std::move(*own)) : CmapDecoder::unavailable();
    }
    // With no own content the base's decoder serves as this CMap's, sharing its layers.
    return own ? CmapDecoder::layered(std::move(*own), *base) : *base;
}

}  // namespace tessora::fontfile

namespace tessora::fontfile::predefined_cmaps {

std::optional<fontfile::CmapDecoder> DecoderCache::base_decoder(std::string_view name, unsigned depth) {
    if (name == "Identity-H" || name == "Identity-V") return fontfile::CmapDecoder::identity();
    if (auto found = decoders_.find(name); found != decoders_.end()) return found->second;
    auto bytes = get(name);
    // An unknown name or one past the depth limit gives an unavailable decoder, which is returned
    // before caching and so is not stored.
    if (!bytes || !within_usecmap_depth(depth)) return fontfile::CmapDecoder::unavailable();
    const auto building = building_.enter(std::string(name));
    // When enter yields nothing, none is returned, which cmap_text_decoder reads as this CMap
    // closing a cycle.
    if (!building) return std::nullopt;
    auto decoder = fontfile::cmap_text_decoder(*bytes, *this, depth);
    decoders_.emplace(std::string(name), decoder);
    return decoder;
}

}  // namespace tessora::fontfile::predefined_cmaps
