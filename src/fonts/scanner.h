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
#include "fonts/font_model.h"
#include "fonts/font_resources.h"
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

struct Scanner : FontResources {
    explicit Scanner(const InspectionContext& context) : FontResources(context) {}

    // Every pass walks the fonts in key order: indirect fonts by object id,
    // then direct ones by text key.
    std::map<ResourceKey, FontModel> fonts;
    CurrentPath<ResourceKey, ResourceKey::Hash> type0_in_progress;
    // Fonts left unrecorded for a missing or unknown /Subtype, reported once.
    std::set<ResourceKey> unknown_subtype_fonts;
    // The font of each entry of `findings.cid_to_gid_map_pdfa1`, in step with it.
    std::vector<ResourceKey> cid_to_gid_map_pdfa1_fonts;
    size_t type0_depth = 0;  // nesting of Type 0 fonts being recorded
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
    Result<void, PdfError> inspect_font_dictionary(FontModel& font, std::string_view subtype);

    // The CIDFont checks of a Type 0 font at its first sight: a subset
    // descendant without /CIDSet, an embedded CIDFontType2 descendant without
    // a usable /CIDToGIDMap.
    Result<void, PdfError> inspect_composite_font(FontModel& font, const ResourceKey& key);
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

    // The CIDFontType0C checks of a Type 0 font's rendered CIDs (distinct, ascending).
    Result<void, PdfError> inspect_rendered_cff_cidfont_glyphs(const FontModel& font, const pdf::Dictionary& cid_font,
                                                               std::span<const uint16_t> cids);

    // Checks run at a font's first sight, by kind.
    Result<void, PdfError> inspect_truetype_font(FontModel& font);
    Result<void, PdfError> inspect_type1_subset_font(FontModel& font);
    Result<void, PdfError> inspect_type0_encoding(FontModel& font);
    void record_type0_system_info(const FontModel& font, std::optional<fontfile::CidSystemInfo> font_info,
                                  std::optional<fontfile::CidSystemInfo> cmap_info);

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
