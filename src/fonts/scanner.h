// The state of one font inspection: every font that content used, recorded
// once under its resource key, and the finding lists that the font checks
// fill. One scanner lives for one call of `fonts::inspect`.
#pragma once

#include "base/current_path.h"
#include "base/result.h"
#include "content/content_support.h"
#include "core/error.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/resolver.h"
#include "fontfile/tounicode.h"
#include "fonts/cid_fonts.h"
#include "fonts/font_embedding.h"
#include "fonts/font_streams.h"
#include "fonts/truetype_font.h"
#include "fontfile/predefined_cmaps.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tessora::fonts {

// A font as the recorder receives it: from content, or as a Type 0 font's
// descendant.
struct FontSight {
    pdf::Object object;  // a reference or a direct dictionary, not resolved
    std::string label;   // the subject of the font's findings
    ResourceKey key;
};

// One recorded font.
struct FontUse {
    pdf::Object object;  // as selected, not resolved
    FontKind kind = FontKind::Unknown;
    std::string label;
    std::optional<PdfObjectId> object_id;  // carried by every finding about the font
    bool embedded = false;                 // never for Type 3 and Type 0 fonts
    bool visible = false;                  // some recorded use was not in rendering mode 3
    // A Type 0 font's recorded descendant, which shows what the font shows.
    std::optional<ResourceKey> descendant;

    // What content showed with the font: the content summary's record of
    // the use, which outlives the scanner; a font seen again gets a merged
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
        return shown && kind == FontKind::Type0 ? std::string_view(shown->shown_bytes) : std::string_view();
    }
    std::span<const content::FontTextRun> type0_runs() const {
        return shown && kind == FontKind::Type0 ? std::span<const content::FontTextRun>(shown->runs)
                                                : std::span<const content::FontTextRun>();
    }
};

struct CidFontProgram;

// A recorded Type 0 font's dictionary with the distinct CIDs (ascending)
// that its rendered bytes decode to.
struct RenderedCids {
    const pdf::Dictionary* font = nullptr;
    const std::vector<uint16_t>* cids = nullptr;
};

struct Scanner {
    explicit Scanner(const InspectionContext& context)
        : resolver(context.resolver()), limits(context.limits),
          streams(context.document, context.limits, context.decoded_streams.font_total()) {}

    Resolver resolver;
    const SafetyLimits& limits;
    FontStreams streams;
    // Every pass walks the fonts in key order: indirect fonts by object id,
    // then direct ones by text key.
    std::map<ResourceKey, FontUse> fonts;
    CurrentPath<ResourceKey, ResourceKey::Hash> type0_in_progress;
    // Fonts left unrecorded for a missing or unknown /Subtype, reported once.
    std::set<ResourceKey> unknown_subtype_fonts;
    // The font of each entry of `findings.cid_to_gid_map_pdfa1`, in step with it.
    std::vector<ResourceKey> cid_to_gid_map_pdfa1_fonts;
    size_t type0_depth = 0;  // nesting of Type 0 fonts being recorded
    // Every font stream decoded so far, and what the CID and Unicode checks
    // learnt from them, so that every pass reads a stream once: ToUnicode
    // CMaps (null: malformed), CFF and sfnt programs.
    struct KeptStream {
        std::shared_ptr<const std::string> bytes;
        bool decoded = false;  // false: the filters failed and `bytes` are the stored ones
    };
    std::map<const pdf::Stream*, KeptStream> kept_streams;
    Result<const KeptStream*, PdfError> kept_stream(const pdf::Stream& stream);
    std::map<const pdf::Stream*, std::shared_ptr<const fontfile::UnicodeCmap>> unicode_cmaps;
    std::map<std::pair<const pdf::Stream*, bool>, std::shared_ptr<const CidFontProgram>> cid_font_programs;
    // Verdicts of the programs already read, by stream and font-file key.
    std::map<std::pair<const pdf::Stream*, std::string_view>, bool> program_verdicts;
    // Built-in CMaps, each parsed at most once during the inspection.
    fontfile::predefined_cmaps::DecoderCache predefined_cmaps;
    // Decoders of the Type 0 /Encoding objects stored as references, by object id.
    std::map<PdfObjectId, fontfile::CmapDecoder> cmap_decoders;
    // The cmap tables of the /FontFile2 programs already read, by stream.
    std::map<const pdf::Stream*, std::optional<TrueTypeCmapSummary>> truetype_cmaps;
    // Every list except `unembedded_fonts` and `cmap_max_cid`, which the
    // driver builds at the end.
    FontEmbeddingSummary findings;

    // Records a use of a font with what content showed with it (none for a
    // descendant). The first sight of a key resolves the font, keeps only the
    // kinds the checks handle, runs the checks that read the font dictionary
    // alone and, for a Type 0 font, records its descendant; later sights only
    // add what was shown. `shown` must outlive the scanner.
    Result<void, PdfError> record_font(const FontSight& font, int64_t render_mode, const content::FontUse* shown);

    // /Type, /BaseFont, the character range with /Widths, and the subtype of
    // an embedded FontFile3 program.
    Result<void, PdfError> inspect_font_dictionary(const pdf::Dictionary& font, std::optional<PdfObjectId> id,
                                                   const std::string& label, std::string_view subtype);

    // The CIDFont checks of a Type 0 font at its first sight: a subset
    // descendant without /CIDSet, an embedded CIDFontType2 descendant without
    // a usable /CIDToGIDMap.
    Result<void, PdfError> inspect_composite_font(const pdf::Dictionary& font, std::optional<PdfObjectId> id,
                                                  const std::string& label, const ResourceKey& key);
    // Drops the PDF/A-1 /CIDToGIDMap findings of fonts that no use showed
    // visibly; run once every use is recorded.
    void keep_visible_cid_to_gid_map_pdfa1();
    // Passes over the recorded fonts, in key order: CID and CFF glyphs, Unicode
    // mappings and values, private-use text, CIDFont subset sets.
    Result<void, PdfError> inspect_rendered_cff_type1_glyphs();
    Result<void, PdfError> inspect_rendered_cidfont_glyphs();
    Result<void, PdfError> inspect_rendered_unicode_mappings();
    Result<void, PdfError> inspect_unicode_values();
    Result<void, PdfError> inspect_unicode_pua_actual_text();
    Result<void, PdfError> inspect_rendered_cid_subset_sets();
    Result<void, PdfError> inspect_cid_subset_sets_pdfua1();

    // /CIDToGIDMap resolved: Identity, a stream's bytes, or Unavailable.
    Result<CidToGidMap, PdfError> cid_to_gid_map(const pdf::Object& value);
    // The bytes of a font stream (program, CMap, /CIDSet, /CIDToGIDMap): the
    // decoded bytes, or the stored bytes when the filters fail for any reason
    // but the size. Decoded once per inspection; every later pass that reads
    // the stream takes the same bytes.
    Result<std::shared_ptr<const std::string>, PdfError> kept_stream_bytes(const pdf::Stream& stream);
    // A font's /ToUnicode CMap, parsed once per stream; null when the entry is
    // missing, no stream or malformed.
    Result<std::shared_ptr<const fontfile::UnicodeCmap>, PdfError> unicode_cmap(const pdf::Stream& stream);
    // A CFF (`cff`) or sfnt program read once per stream.
    Result<std::shared_ptr<const CidFontProgram>, PdfError> cid_font_program(const pdf::Stream& stream, bool cff);
    // None when the font does not resolve to a dictionary, has no /Encoding,
    // or its rendered bytes do not decode as a whole through it. A font's
    // text is decoded once for every check that reads its CIDs.
    Result<std::optional<RenderedCids>, PdfError> rendered_cids(const ResourceKey& key, const FontUse& use);
    std::map<ResourceKey, std::optional<std::vector<uint16_t>>> rendered_cid_sets;
    // The CIDFontType0C checks of a Type 0 font's rendered CIDs (distinct, ascending).
    Result<void, PdfError> inspect_rendered_cff_cidfont_glyphs(const pdf::Dictionary& cid_font,
                                                               std::span<const uint16_t> cids,
                                                               std::optional<PdfObjectId> id, const std::string& label);

    // True when the font descriptor holds a font-file stream with a valid program.
    Result<bool, PdfError> font_is_embedded(const pdf::Dictionary& font);

    // Whether the stream under the font-file key holds a program of its kind:
    // a Type 1 program (FontFile), an sfnt face (FontFile2), a bare CFF
    // program or an OpenType face (FontFile3, by the stream's /Subtype). A
    // stream whose filters fail holds no valid program.
    Result<bool, PdfError> valid_font_program(std::string_view key, const pdf::Stream& stream);

    // The decoded program; the stored bytes when the filters fail for any
    // reason but the size. The view lives as long as the scanner.
    Result<std::string_view, PdfError> decode_font_stream(const pdf::Stream& stream);

    // The dictionary of a recorded font; null when the object dangles or is
    // no dictionary (such a font is skipped by every pass).
    Result<const pdf::Dictionary*, PdfError> font_dictionary(const FontUse& use) const;

    // Checks run at a font's first sight, by kind.
    Result<void, PdfError> inspect_truetype_font(const pdf::Dictionary& font, std::optional<PdfObjectId> id,
                                                 const std::string& label);
    Result<void, PdfError> inspect_type1_subset_font(const pdf::Dictionary& font, std::optional<PdfObjectId> id,
                                                     const std::string& label);
    Result<void, PdfError> inspect_type0_encoding(const pdf::Dictionary& font, std::optional<PdfObjectId> id,
                                                  const std::string& label);
    void record_type0_system_info(std::optional<PdfObjectId> id, const std::string& label,
                                  std::optional<fontfile::CidSystemInfo> font_info, std::optional<fontfile::CidSystemInfo> cmap_info);

    // The decoder of a Type 0 font's /Encoding (as stored), built once per
    // referenced object.
    Result<fontfile::CmapDecoder, PdfError> cmap_decoder(const pdf::Object& encoding);

    // Passes over the recorded fonts, in key order.
    Result<void, PdfError> inspect_rendered_notdef_glyphs();
    Result<void, PdfError> inspect_pdfua_notdef_glyphs();
    Result<void, PdfError> inspect_rendered_truetype_glyphs();
    Result<void, PdfError> inspect_rendered_type1_glyphs();
    Result<void, PdfError> inspect_rendered_type1_subset_charsets();

private:
    void mark_visible(const ResourceKey& key);
    Result<void, PdfError> record_descendant(const pdf::Dictionary& type0_font, const FontSight& parent,
                                             int64_t render_mode);
};

}  // namespace tessora::fonts
