// The CMap decoder of composite fonts: shown string bytes split into
// character codes and each code mapped to a CID, the decoder made from CMap
// text, and the cache that decodes each built-in CMap once.
#pragma once

#include "base/current_path.h"
#include "fontfile/cmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fontfile::predefined_cmaps {
class DecoderCache;
}

namespace tessora::fontfile {

struct IndexedCmap;

// Splits shown bytes into codes and maps them to CIDs. Copies share one
// parsed CMap, so a decoder can be cached by its CMap's object or name.
class CmapDecoder {
public:
    enum class Kind : uint8_t {
        Identity,     // two-byte big-endian codes; the CID is the code
        Parsed,       // a parsed CMap
        Unavailable,  // no usable CMap: decodes nothing
    };

    static CmapDecoder identity() { return CmapDecoder(Kind::Identity); }
    static CmapDecoder unavailable() { return CmapDecoder(Kind::Unavailable); }
    static CmapDecoder parsed(ParsedCmap cmap);
    // Own content in front of a Parsed base: decodes as the merged
    // ParsedCmap::inherit(own, base) would, while the base stays shared
    // between every CMap that names it.
    static CmapDecoder layered(ParsedCmap own, const CmapDecoder& base);

    Kind kind() const { return kind_; }
    // The own content of a Parsed decoder's top CMap (the bases it is layered
    // on are not merged in); nullptr otherwise. Only the tests ask it.
    const ParsedCmap* parsed_cmap() const;

    // The CIDs of one shown string; none unless every code maps. An Identity
    // decoder reads an odd last byte as one more CID.
    std::optional<std::vector<uint16_t>> decode(std::string_view shown) const;
    // The codes of one shown string, as slices of it; none when a position
    // matches no code space. An Identity decoder drops an odd last byte and
    // gives none for fewer than two bytes.
    std::optional<std::vector<std::string_view>> codes(std::string_view shown) const;
    // The same codes handed to `visit` one by one, nothing kept: false where
    // codes() gives none (the codes before the failing position were visited).
    template <typename Visit>
    bool for_each_code(std::string_view shown, Visit&& visit) const {
        if (kind_ == Kind::Unavailable || (kind_ == Kind::Identity && shown.size() < 2)) return false;
        for (size_t position = 0; position < shown.size();) {
            const size_t length = code_length(shown, position);
            if (length == 0) return kind_ == Kind::Identity;  // an odd last byte is dropped
            visit(shown.substr(position, length));
            position += length;
        }
        return true;
    }

    // The CID of one code as for_each_code gives it (the CID that decode()
    // gives at its place); none when the CMap maps the code to none.
    std::optional<uint16_t> cid_of_code(std::string_view code) const;

private:
    explicit CmapDecoder(Kind kind) : kind_(kind) {}

    // The length of the code at `position`; 0 when none starts there.
    size_t code_length(std::string_view shown, size_t position) const;

    Kind kind_;
    std::shared_ptr<const IndexedCmap> indexed_;
};

// The decoder of CMap text at `depth` of its usecmap chain. It decodes as
// the result of parse_cmap_with_bases would, but takes built-in bases from
// `predefined`, so that each is parsed once however many CMaps name it.
CmapDecoder cmap_text_decoder(std::string_view bytes, predefined_cmaps::DecoderCache& predefined,
                              unsigned depth = 0);

}  // namespace tessora::fontfile

namespace tessora::fontfile::predefined_cmaps {

// Decoders of built-in CMaps, each parsed at most once while the cache lives.
// One cache belongs to one validation: nothing parsed is kept across
// validations or shared between threads.
class DecoderCache {
public:
    // Identity-H and Identity-V decode as Identity; another built-in name is
    // parsed with its bases; an unknown name or a text that yields nothing
    // is Unavailable.
    fontfile::CmapDecoder decoder(std::string_view name) {
        return base_decoder(name, 0).value_or(fontfile::CmapDecoder::unavailable());
    }

    // The decoder of a base that a CMap at depth - 1 names with usecmap:
    // Unavailable for a name without data and at the chain's depth bound;
    // none when the name's own chain is being built (a cycle).
    std::optional<fontfile::CmapDecoder> base_decoder(std::string_view name, unsigned depth);

    size_t size() const { return decoders_.size(); }

private:
    std::map<std::string, fontfile::CmapDecoder, std::less<>> decoders_;
    CurrentPath<std::string> building_;  // the names whose usecmap chain is being built
};

}  // namespace tessora::fontfile::predefined_cmaps
