#include "fonts/font_inspection.h"

#include "fontfile/cmap.h"
#include "fonts/cmap_streams.h"
#include "fonts/font_checks.h"
#include "fonts/font_recorder.h"

#include <map>
#include <utility>

namespace tessora::fonts {

namespace {

using Fonts = std::map<ResourceKey, FontModel>;

// Every font used visibly without a valid program of its own.
std::vector<RuleFailure> unembedded_fonts(const Fonts& fonts) {
    std::vector<RuleFailure> failures;
    for (const auto& [key, font] : fonts)
        if (font.visible && !font.embedded && kKindsWithProgram.contains(font.kind()))
            failures.push_back(RuleFailure{font.object_id(), font.label()});
    return failures;
}

}  // namespace

Result<FontSummary, PdfError> inspect(const InspectionContext& context,
                                      const content::ContentExecutionSummary& content,
                                      bool cmap_check_only) {
    FontResources resources(context);
    FontSummary findings;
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
    // A CMap that a font used is read from the kept streams, its largest CID
    // taken from what the /Encoding rules read of it when they did; one that
    // none used is decoded here and not kept.
    TESSORA_TRY(cmap_max_cid,
                inspect_all_embedded_cmap_cids(
                    context.document,
                    [&resources](const pdf::Stream& cmap) -> Result<std::optional<uint32_t>, PdfError> {
                        if (auto read = resources.cmap_text_facts.find(ObjectKey::record(cmap)); read != resources.cmap_text_facts.end())
                            return read->second.maximal_cid;
                        if (auto kept = resources.kept_streams.find(ObjectKey::record(cmap)); kept != resources.kept_streams.end())
                            return fontfile::cmap_maximal_cid(kept->second.bytes->view());
                        TESSORA_TRY(decoded, resources.streams.decode(cmap));
                        return fontfile::cmap_maximal_cid(decoded ? std::string_view(*decoded) : cmap.data);
                    }));

    if (!cmap_check_only) {
        for (const FontCheckEntry& pass : kFontChecks) {
            if (pass.when != CheckTime::AfterRecording) continue;
            for (auto& [key, font] : fonts)
                if (pass.kinds.contains(font.kind())) TESSORA_TRY_VOID(pass.check(font, resources, findings));
            for (const FindingList list : pass.then_sort)
                if (list) sort_and_dedup_rule_failures(findings.*list);
        }
        findings.unembedded_fonts = unembedded_fonts(fonts);
    }

    findings.cmap_max_cid = std::move(cmap_max_cid);
    return findings;
}

}  // namespace tessora::fonts
