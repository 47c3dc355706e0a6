#include "fonts/font_embedding.h"

#include "fontfile/cmap.h"
#include "fonts/cmap_streams.h"
#include "fonts/font_checks.h"
#include "fonts/font_recorder.h"

#include <array>
#include <cstdint>
#include <initializer_list>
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

// The kinds of font a check reads; the driver runs it for those alone.
class Kinds {
public:
    constexpr Kinds(std::initializer_list<FontKind> kinds) {
        for (const FontKind kind : kinds) bits_ |= bit(kind);
    }
    constexpr bool contains(FontKind kind) const { return (bits_ & bit(kind)) != 0; }

private:
    static constexpr uint16_t bit(FontKind kind) { return uint16_t(1u << unsigned(kind)); }
    uint16_t bits_ = 0;
};

constexpr Kinds kType1Kinds{FontKind::Type1, FontKind::MMType1};
constexpr Kinds kSimpleOrType0{FontKind::Type1, FontKind::MMType1, FontKind::TrueType, FontKind::Type3,
                               FontKind::Type0};
// A CIDFont shown directly is read as a font of one-byte codes.
constexpr Kinds kEveryKind{FontKind::Type1,    FontKind::MMType1,      FontKind::TrueType,    FontKind::Type3,
                           FontKind::Type0,    FontKind::CIDFontType0, FontKind::CIDFontType2};

using FontCheck = Result<void, PdfError> (*)(FontModel&, FontResources&, FontEmbeddingSummary&);
using FindingList = std::vector<RuleFailure> FontEmbeddingSummary::*;

// A check run over every font of its kinds, in key order, before the next
// begins, so that the findings of each list come in key order; some lists
// are put into failure order once a pass is over.
struct Pass {
    FontCheck check;
    Kinds kinds;
    std::array<FindingList, 2> then_sort{};
};

constexpr Pass kPasses[] = {
    // .notdef references of rendered bytes and CIDs, then of PDF/UA-1 text showing.
    {inspect_rendered_notdef_glyphs, kSimpleOrType0},
    {inspect_pdfua_notdef_glyphs, kSimpleOrType0, {&FontEmbeddingSummary::cmap_cid_range}},
    // Glyph presence and widths.
    {inspect_rendered_truetype_glyphs, {FontKind::TrueType}},
    {inspect_rendered_type1_glyphs, kType1Kinds},
    {inspect_rendered_type3_glyphs,
     {FontKind::Type3},
     {&FontEmbeddingSummary::notdef_glyph, &FontEmbeddingSummary::notdef_glyph_pdfua1}},
    {inspect_rendered_cff_type1_glyphs, kType1Kinds},
    {inspect_rendered_cidfont_glyphs, {FontKind::Type0}},
    // Unicode mappings and values, private-use text.
    {inspect_rendered_unicode_mappings, kEveryKind},
    {inspect_unicode_values, kEveryKind},
    {inspect_unicode_pua_actual_text, kEveryKind},
    // Subset character sets.
    {inspect_rendered_type1_subset_charsets, kType1Kinds},
    {inspect_rendered_cid_subset_sets, {FontKind::Type0}},
    {inspect_cid_subset_sets_pdfua1, {FontKind::Type0}},
};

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
                            return fontfile::cmap_maximal_cid(*kept->second.bytes);
                        TESSORA_TRY(decoded, resources.streams.decode(cmap));
                        return fontfile::cmap_maximal_cid(decoded ? std::string_view(*decoded) : cmap.data);
                    }));

    if (!cmap_check_only) {
        for (const Pass& pass : kPasses) {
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
