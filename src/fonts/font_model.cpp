#include "fonts/font_model.h"

#include "fonts/font_dictionaries.h"

#include <bitset>
#include <memory>
#include <utility>

namespace tessora::fonts {

namespace {

// The distinct CIDs, ascending, without sorting a list as long as the text.
std::vector<uint16_t> distinct_cids(const std::vector<uint16_t>& cids) {
    auto seen = std::make_unique<std::bitset<0x10000>>();
    for (uint16_t cid : cids) seen->set(cid);
    std::vector<uint16_t> distinct;
    for (uint32_t cid = 0; cid < 0x10000; ++cid)
        if (seen->test(cid)) distinct.push_back(uint16_t(cid));
    return distinct;
}

}  // namespace

Result<const pdf::Dictionary*, PdfError> FontModel::descriptor(const Resolver& resolver) {
    if (!descriptor_) {
        TESSORA_TRY(found, font_descriptor_dictionary(resolver, *dictionary_));
        descriptor_ = found;
    }
    return *descriptor_;
}

Result<const fontfile::CmapDecoder*, PdfError> FontModel::cmap_decoder(FontResources& resources) {
    if (!cmap_decoder_) {
        const pdf::Object* encoding = dictionary_->find("Encoding");
        if (!encoding) {
            cmap_decoder_.emplace();
        } else {
            TESSORA_TRY(decoder, resources.cmap_decoder(*encoding));
            cmap_decoder_.emplace(std::move(decoder));
        }
    }
    return *cmap_decoder_ ? &**cmap_decoder_ : nullptr;
}

Result<const std::vector<uint16_t>*, PdfError> FontModel::rendered_cids(FontResources& resources) {
    if (!rendered_cids_) {
        TESSORA_TRY(decoder, cmap_decoder(resources));
        if (!decoder) return static_cast<const std::vector<uint16_t>*>(nullptr);
        std::optional<std::vector<uint16_t>> cids = decoder->decode(type0_rendered_bytes());
        if (cids) *cids = distinct_cids(*cids);
        rendered_cids_.emplace(std::move(cids));
    }
    return *rendered_cids_ ? &**rendered_cids_ : nullptr;
}

Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> FontModel::to_unicode(FontResources& resources) {
    if (!to_unicode_) {
        TESSORA_TRY(stream, resources.resolver.stream(*dictionary_, "ToUnicode"));
        std::shared_ptr<const fontfile::UnicodeCmap> cmap;
        if (stream) {
            TESSORA_TRY(parsed, resources.unicode_cmap(*stream));
            cmap = std::move(parsed);
        }
        to_unicode_ = std::move(cmap);
    }
    return *to_unicode_;
}

RuleFailure font_failure(const FontModel& font, std::string_view text) {
    return font_failure(font.object_id(), font.label(), text);
}

}  // namespace tessora::fonts
