#include "fonts/font_embedding.h"

#include "fontfile/cmap.h"
#include "fonts/cmap_streams.h"
#include "fonts/scanner.h"
#include "fonts/type3_font.h"

#include <utility>

namespace tessora::fonts {

namespace {

// Every font used visibly without a valid program of its own. Type 3 and
// Type 0 fonts carry no program; a Type 0 font's descendant answers for it.
std::vector<RuleFailure> unembedded_fonts(const Scanner& scanner) {
    std::vector<RuleFailure> failures;
    for (auto& [key, use] : scanner.fonts)
        if (use.visible && !use.embedded && use.kind() != FontKind::Type3 && use.kind() != FontKind::Type0)
            failures.push_back(RuleFailure{use.object_id(), use.label()});
    return failures;
}

}  // namespace

Result<FontEmbeddingSummary, PdfError> inspect(const InspectionContext& context,
                                               const content::ContentExecutionSummary& content,
                                               bool cmap_check_only) {
    Scanner scanner(context);

    if (!cmap_check_only) {
        // Recording runs the checks of each font's dictionary at its first
        // sight, in the order content used the fonts.
        for (const auto& use : content.font_uses) {
            TESSORA_TRY_VOID(scanner.record_font(FontSight{use.font, use.label, use.key}, use.render_mode, &use));
        }
        // PDF/A-1 spares the /CIDToGIDMap of fonts used only invisibly, which
        // is known once every use is recorded.
        scanner.keep_visible_cid_to_gid_map_pdfa1();
    }

    // The scan of every embedded CMap stream, used or not, runs in both modes
    // and fills `cmap_max_cid`; its decoding counts towards the font total.
    // A CMap that a font used is read from the scanner; one that none used is
    // decoded here and not kept.
    TESSORA_TRY(cmap_max_cid,
                inspect_all_embedded_cmap_cids(
                    context.document, [&scanner](const pdf::Stream& cmap) -> Result<std::string, PdfError> {
                        if (auto kept = scanner.kept_streams.find(&cmap); kept != scanner.kept_streams.end())
                            return *kept->second.bytes;
                        TESSORA_TRY(decoded, scanner.streams.decode(cmap));
                        return decoded ? std::move(*decoded) : std::string(cmap.data);
                    }));

    if (!cmap_check_only) {
        // The passes over the recorded fonts run here in key order: .notdef
        // references of rendered bytes and CIDs, then of PDF/UA-1 text showing;
        // then `cmap_cid_range` is put into failure order.
        TESSORA_TRY_VOID(scanner.inspect_rendered_notdef_glyphs());
        TESSORA_TRY_VOID(scanner.inspect_pdfua_notdef_glyphs());
        sort_and_dedup_rule_failures(scanner.findings.cmap_cid_range);
        // TrueType, Type 1 and Type 3 glyph presence and widths; then the
        // .notdef lists are put into failure order.
        TESSORA_TRY_VOID(scanner.inspect_rendered_truetype_glyphs());
        TESSORA_TRY_VOID(scanner.inspect_rendered_type1_glyphs());
        TESSORA_TRY_VOID(inspect_rendered_type3_glyphs(scanner));
        sort_and_dedup_rule_failures(scanner.findings.notdef_glyph);
        sort_and_dedup_rule_failures(scanner.findings.notdef_glyph_pdfua1);
        // CFF and CIDFont glyphs, Unicode mappings and values, private-use
        // text, Type 1 subset character sets and CIDFont subset sets follow.
        TESSORA_TRY_VOID(scanner.inspect_rendered_cff_type1_glyphs());
        TESSORA_TRY_VOID(scanner.inspect_rendered_cidfont_glyphs());
        TESSORA_TRY_VOID(scanner.inspect_rendered_unicode_mappings());
        TESSORA_TRY_VOID(scanner.inspect_unicode_values());
        TESSORA_TRY_VOID(scanner.inspect_unicode_pua_actual_text());
        TESSORA_TRY_VOID(scanner.inspect_rendered_type1_subset_charsets());
        TESSORA_TRY_VOID(scanner.inspect_rendered_cid_subset_sets());
        TESSORA_TRY_VOID(scanner.inspect_cid_subset_sets_pdfua1());
        scanner.findings.unembedded_fonts = unembedded_fonts(scanner);
    }

    FontEmbeddingSummary summary = std::move(scanner.findings);
    summary.cmap_max_cid = std::move(cmap_max_cid);
    return summary;
}

}  // namespace tessora::fonts
