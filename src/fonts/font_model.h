// One recorded font, loaded once at its first sight and read by every font
// check: its dictionary, kind, subject and id, what content showed with it,
// and what the checks learn from it. The rest (descriptor, font files and
// the verdict of their programs, encoding, widths, CMap decoder and the text
// read through it, ToUnicode CMap, a Type 0 font's descendant) is read at the
// first check that asks and kept for the others: nothing is read ahead, so a
// font whose checks ask for nothing costs nothing more. Programs, CMaps and
// streams that fonts share are kept once in `FontResources`.
#pragma once

#include "base/result.h"
#include "base/kept_until_exit.h"
#include "content/summary.h"
#include "core/error.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "fontfile/cmap_decoder.h"
#include "fontfile/encodings.h"
#include "fontfile/tounicode.h"
#include "fonts/cid_fonts.h"
#include "fonts/font_dictionaries.h"
#include "fonts/font_resources.h"
#include "fonts/glyph_widths.h"
#include "pdf/object.h"

#include <array>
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

// What a Type 0 font's text reads as through its CMap, read in one walk of
// its rendered bytes and one of its operations, as the checks need it. The
// views point into the text the model holds.
struct Type0Text {
    // The rendered bytes read as one sequence: their distinct CIDs, ascending
    // (none unless every code has a CID), and their distinct codes in the
    // order met (none when the bytes do not split into codes).
    std::optional<std::vector<uint16_t>> rendered_cids;
    std::optional<std::vector<std::string_view>> rendered_codes;
    // Some operation, read alone, decodes as a whole and to CID 0 somewhere.
    bool an_operation_shows_cid_0 = false;
    // The distinct codes of the operations outside every /ActualText that
    // split into codes, in the order met.
    std::vector<std::string_view> codes_outside_actual_text;
    // The rendered text from the first text that does not split alone, read
    // as one: the codes met in it point here.
    std::unique_ptr<const std::string> joined_rest;
};

class FontModel {
public:
    FontModel(const pdf::Dictionary& dictionary, FontKind kind, std::string label, std::optional<PdfObjectId> id)
        : dictionary_(&dictionary), kind_(kind), label_(std::move(label)), object_id_(id),
          type0_(kind == FontKind::Type0 ? std::make_unique<Type0Part>() : nullptr) {}

    const pdf::Dictionary& dictionary() const { return *dictionary_; }
    FontKind kind() const { return kind_; }
    const std::string& label() const { return label_; }
    // Carried by every finding about the font.
    const std::optional<PdfObjectId>& object_id() const { return object_id_; }

    bool embedded = false;  // never for Type 3 and Type 0 fonts
    bool visible = false;   // some recorded use was not in rendering mode 3
    // The key of a Type 0 font's recorded descendant, which is visible when
    // the font is; null for other kinds and before it is recorded.
    const ResourceKey* descendant_key() const {
        return type0_ && type0_->descendant_key ? &*type0_->descendant_key : nullptr;
    }
    void set_descendant_key(ResourceKey key) {
        if (type0_) type0_->descendant_key = std::move(key);
    }

    // What content showed with the font: the content summary's record of
    // the use, which outlives the inspection; a font seen again gets a merged
    // copy of its own. None for a descendant that nothing showed directly.
    const content::FontUse* shown = nullptr;
    std::shared_ptr<const content::FontUse> merged;

    const content::ShownCodes& codes() const {
        static const content::ShownCodes& nothing = kept_until_exit(content::ShownCodes{});
        return shown ? shown->codes : nothing;
    }
    // A Type 0 font's text, as rendered outside mode 3 and as shown by each
    // operation; other kinds are read through their codes.
    const content::FontUse& type0_shown() const {
        static const content::FontUse& nothing = kept_until_exit(content::FontUse{});
        return shown && type0_ ? *shown : nothing;
    }

    // /FontDescriptor, when it resolves to a dictionary.
    Result<const pdf::Dictionary*, PdfError> descriptor(const Resolver& resolver);
    // The stream under a font-file key of the descriptor; null without one.
    Result<const pdf::Stream*, PdfError> font_file(const Resolver& resolver, FontFileKey key);
    // Whether some font-file stream of the descriptor holds a valid program
    // of its kind: the verdict of the program, read once.
    Result<bool, PdfError> holds_valid_program(FontResources& resources);
    // A simple font's /Encoding as a base encoding with /Differences.
    Result<const fontfile::encodings::SimpleFontEncoding*, PdfError> encoding(FontResources& resources);
    // /FirstChar with /Widths.
    Result<const DictionaryWidths*, PdfError> widths(const Resolver& resolver);
    // What only a Type 0 font has; null (none) for the other kinds.
    // The decoder of a Type 0 font's /Encoding; null without the entry.
    Result<const fontfile::CmapDecoder*, PdfError> cmap_decoder(FontResources& resources);
    // A Type 0 font's text read through its CMap; null without /Encoding.
    Result<const Type0Text*, PdfError> type0_text(FontResources& resources);
    // The distinct CIDs (ascending) that a Type 0 font's rendered bytes decode
    // to; null without /Encoding or when the bytes do not decode as a whole.
    Result<const std::vector<uint16_t>*, PdfError> rendered_cids(FontResources& resources);
    // The parsed /ToUnicode CMap; null when it is missing, unresolved, no
    // stream or malformed.
    Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> to_unicode(FontResources& resources);
    // A Type 0 font's descendant CIDFont, element 0 of /DescendantFonts when
    // it resolves to a dictionary, as a model of its own (of any kind, also
    // unknown) that every Type 0 font sharing it reads; null without one.
    Result<FontModel*, PdfError> descendant_font(FontResources& resources);
    // A CIDFont's /DW and /W.
    Result<const CidWidths*, PdfError> cid_widths(FontResources& resources);

private:
    const pdf::Dictionary* dictionary_;
    FontKind kind_;
    std::string label_;
    std::optional<PdfObjectId> object_id_;

    std::optional<const pdf::Dictionary*> descriptor_;
    std::array<std::optional<const pdf::Stream*>, kFontFileKeys.size()> font_files_;
    std::optional<bool> holds_valid_program_;
    // Owned by the encodings of `FontResources`.
    std::optional<const fontfile::encodings::SimpleFontEncoding*> encoding_;
    std::optional<DictionaryWidths> widths_;
    std::optional<std::shared_ptr<const fontfile::UnicodeCmap>> to_unicode_;
    std::shared_ptr<const CidWidths> cid_widths_;

    // What only a Type 0 font's model holds: its recorded descendant, its
    // CMap decoder, the text read through it and its descendant CIDFont.
    struct Type0Part {
        std::optional<ResourceKey> descendant_key;
        std::optional<std::optional<fontfile::CmapDecoder>> cmap_decoder;
        std::optional<Type0Text> text;
        std::optional<FontModel*> descendant_font;
    };
    std::unique_ptr<Type0Part> type0_;
};

// "<subject> <text>" about the font, carrying its object id.
RuleFailure font_failure(const FontModel& font, std::string_view text);

}  // namespace tessora::fonts
