// Reads the input as CMap text through every CMap reader, then decodes a
// slice of it as shown bytes, with the merged parse and with the decoder that
// shares built-in bases, which must agree. The first input byte picks where
// the shown bytes start, so that both the text and the shown string vary.
#include "fontfile/cmap.h"
#include "fontfile/cmap_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessora::fontfile;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    (void)cmap_tokens(text);
    (void)cmap_usecmap_name(text);
    (void)cmap_has_explicit_mappings(text);
    (void)cmap_content_wmode(text);
    (void)cmap_bytes_system_info(text);
    (void)cmap_maximal_cid(text);

    const std::string_view shown = text.substr(std::min<size_t>(data[0], text.size()));
    tessora::fontfile::predefined_cmaps::DecoderCache cache;
    const CmapDecoder shared = cmap_text_decoder(text, cache);
    CmapNameSet visited;
    auto parsed = parse_cmap_with_bases(text, visited, 0);
    if (!visited.empty()) std::abort();
    if (!parsed) {
        if (shared.kind() == CmapDecoder::Kind::Parsed) std::abort();
        return 0;
    }
    for (const auto& range : parsed->cid_ranges) {
        if (range.high < range.low || uint64_t(range.cid) + (range.high - range.low) > 0xFFFF) std::abort();
    }
    const CmapDecoder decoder = CmapDecoder::parsed(std::move(*parsed));
    auto codes = decoder.codes(shown);
    auto cids = decoder.decode(shown);
    // Decoding splits exactly as the code split does, then maps every code.
    if (cids && (!codes || codes->size() != cids->size())) std::abort();
    if (shared.codes(shown) != codes || shared.decode(shown) != cids) std::abort();
    return 0;
}
