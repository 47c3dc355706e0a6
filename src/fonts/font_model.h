// One recorded font, loaded once at its first sight and read by every font
// check: its dictionary, kind, subject and id, what content showed with it,
// and what the checks learn from it. What only some checks read for some
// fonts (descriptor, CMap decoder, rendered CIDs, ToUnicode CMap) is read at
// the first check that asks and kept, so that reading it costs what it did
// when each check read it for itself.
#pragma once

#include "base/result.h"
#include "content/content_support.h"
#include "core/error.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "fontfile/cmap.h"
#include "fontfile/tounicode.h"
#include "fonts/font_resources.h"
#include "pdf/object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::fonts {

// A font as the recorder receives it: from content, or as a Type 0 font's
// descendant.
struct FontSight {
    pdf::Object object;  // a reference or a direct dictionary, not resolved
    std::string label;   // the subject of the font's findings
    ResourceKey key;
};

class FontModel {
public:
    FontModel(const pdf::Dictionary& dictionary, FontKind kind, std::string label, std::optional<PdfObjectId> id)
        : dictionary_(&dictionary), kind_(kind), label_(std::move(label)), object_id_(id) {}

    const pdf::Dictionary& dictionary() const { return *dictionary_; }
    FontKind kind() const { return kind_; }
    const std::string& label() const { return label_; }
    // Carried by every finding about the font.
    const std::optional<PdfObjectId>& object_id() const { return object_id_; }

    bool embedded = false;  // never for Type 3 and Type 0 fonts
    bool visible = false;   // some recorded use was not in rendering mode 3
    // A Type 0 font's recorded descendant, which shows what the font shows.
    std::optional<ResourceKey> descendant;

    // What content showed with the font: the content summary's record of
    // the use, which outlives the inspection; a font seen again gets a merged
    // copy of its own. None for a descendant that nothing showed directly.
    const content::FontUse* shown = nullptr;
    std::shared_ptr<const content::FontUse> merged;

    const content::ShownCodes& codes() const {
        static const content::ShownCodes nothing;
        return shown ? shown->codes : nothing;
    }
    // A Type 0 font's bytes, as rendered outside mode 3 and as shown by each
    // operation; other kinds are read through their codes.
    std::string_view type0_rendered_bytes() const {
        return shown && kind_ == FontKind::Type0 ? std::string_view(shown->shown_bytes) : std::string_view();
    }
    std::span<const content::FontTextRun> type0_runs() const {
        return shown && kind_ == FontKind::Type0 ? std::span<const content::FontTextRun>(shown->runs)
                                                 : std::span<const content::FontTextRun>();
    }

    // /FontDescriptor, when it resolves to a dictionary.
    Result<const pdf::Dictionary*, PdfError> descriptor(const Resolver& resolver);
    // The decoder of a Type 0 font's /Encoding; null without the entry.
    Result<const fontfile::CmapDecoder*, PdfError> cmap_decoder(FontResources& resources);
    // The distinct CIDs (ascending) that a Type 0 font's rendered bytes decode
    // to; null without /Encoding or when the bytes do not decode as a whole.
    Result<const std::vector<uint16_t>*, PdfError> rendered_cids(FontResources& resources);
    // The parsed /ToUnicode CMap; null when it is missing, unresolved, no
    // stream or malformed.
    Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> to_unicode(FontResources& resources);

private:
    const pdf::Dictionary* dictionary_;
    FontKind kind_;
    std::string label_;
    std::optional<PdfObjectId> object_id_;

    std::optional<const pdf::Dictionary*> descriptor_;
    std::optional<std::optional<fontfile::CmapDecoder>> cmap_decoder_;
    std::optional<std::optional<std::vector<uint16_t>>> rendered_cids_;
    std::optional<std::shared_ptr<const fontfile::UnicodeCmap>> to_unicode_;
};

// "<subject> <text>" about the font, carrying its object id.
RuleFailure font_failure(const FontModel& font, std::string_view text);

}  // namespace tessora::fonts
