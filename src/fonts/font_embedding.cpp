#include "fonts/font_embedding.h"

#include "fontfile/cmap.h"
#include "fonts/cmap_streams.h"
#include "fonts/font_checks.h"
#include "fonts/font_recorder.h"

#include <map>
#include <utility>

namespace tessora::fonts {

namespace {

using Fonts = std::map<ResourceKey, FontModel>;

// Every font used visibly without a valid program of its own. Type 3 and
// Type 0 fonts carry no program; a Type 0 font's descendant answers for it.
std::vector<RuleFailure> unembedded_fonts(const Fonts& fonts) {
    std::vector<RuleFailure> failures;
    for (const auto& [key, font] : fonts)
        if (font.visible && !font.embedded && font.kind() != FontKind::Type3 && font.kind() != FontKind::Type0)
            failures.push_back(RuleFailure{font.object_id(), font.label()});
    return failures;
}

// One check over every recorded font, in key order.
template <typename Check>
Result<void, PdfError> check_each_font(Fonts& fonts, Check check) {
    for (auto& [key, font] : fonts) TESSORA_TRY_VOID(check(font));
    return {};
}

}  // namespace

Result<FontEmbeddingSummary, PdfError> inspect(const InspectionContext& context,
                                               const content::ContentExecutionSummary& content,
                                               bool cmap_check_only) {
    FontResources resources(context);
    FontEmbeddingSummary findings;
    FontRecorder recorder(resources, findings);
    Fonts& fonts = recorder.fonts;

    if (!cmap_check_only) {
        // Recording runs the checks of each font's dictionary at its first
        // sight, in the order content used the fonts.
        for (const auto& use : content.font_uses) {
            TESSORA_TRY_VOID(recorder.record_font(FontSight{use.font, use.label, use.key}, use.render_mode, &use));
        }
        // PDF/A-1 spares the /CIDToGIDMap of fonts used only invisibly, which
        // is known once every use is recorded.
        recorder.keep_visible_cid_to_gid_map_pdfa1();
    }

    // The scan of every embedded CMap stream, used or not, runs in both modes
    // and fills `cmap_max_cid`; its decoding counts towards the font total.
    // A CMap that a font used is read from the kept streams; one that none
    // used is decoded here and not kept.
    TESSORA_TRY(cmap_max_cid,
                inspect_all_embedded_cmap_cids(
                    context.document, [&resources](const pdf::Stream& cmap) -> Result<std::string, PdfError> {
                        if (auto kept = resources.kept_streams.find(&cmap); kept != resources.kept_streams.end())
                            return *kept->second.bytes;
                        TESSORA_TRY(decoded, resources.streams.decode(cmap));
                        return decoded ? std::move(*decoded) : std::string(cmap.data);
                    }));

    if (!cmap_check_only) {
        // Each pass runs over every font before the next begins, so that the
        // findings of each list come in key order.
        auto pass = [&](auto check) {
            return check_each_font(fonts, [&](FontModel& font) { return check(font, resources, findings); });
        };
        // .notdef references of rendered bytes and CIDs, then of PDF/UA-1
        // text showing; then `cmap_cid_range` is put into failure order.
        TESSORA_TRY_VOID(pass(inspect_rendered_notdef_glyphs));
        TESSORA_TRY_VOID(pass(inspect_pdfua_notdef_glyphs));
        sort_and_dedup_rule_failures(findings.cmap_cid_range);
        // TrueType, Type 1 and Type 3 glyph presence and widths; then the
        // .notdef lists are put into failure order.
        TESSORA_TRY_VOID(pass(inspect_rendered_truetype_glyphs));
        TESSORA_TRY_VOID(pass(inspect_rendered_type1_glyphs));
        TESSORA_TRY_VOID(pass(inspect_rendered_type3_glyphs));
        sort_and_dedup_rule_failures(findings.notdef_glyph);
        sort_and_dedup_rule_failures(findings.notdef_glyph_pdfua1);
        // CFF and CIDFont glyphs, Unicode mappings and values, private-use
        // text, Type 1 subset character sets and CIDFont subset sets follow.
        TESSORA_TRY_VOID(pass(inspect_rendered_cff_type1_glyphs));
        TESSORA_TRY_VOID(pass(inspect_rendered_cidfont_glyphs));
        TESSORA_TRY_VOID(pass(inspect_rendered_unicode_mappings));
        TESSORA_TRY_VOID(pass(inspect_unicode_values));
        TESSORA_TRY_VOID(pass(inspect_unicode_pua_actual_text));
        TESSORA_TRY_VOID(pass(inspect_rendered_type1_subset_charsets));
        TESSORA_TRY_VOID(pass(inspect_rendered_cid_subset_sets));
        TESSORA_TRY_VOID(pass(inspect_cid_subset_sets_pdfua1));
        findings.unembedded_fonts = unembedded_fonts(fonts);
    }

    findings.cmap_max_cid = std::move(cmap_max_cid);
    return findings;
}

}  // namespace tessora::fonts
