#include "fonts/font_recorder.h"

#include "base/depth_guard.h"
#include "fonts/font_checks.h"
#include "fonts/font_dictionaries.h"

#include <utility>

namespace tessora::fonts {

namespace {

// A font seen again adds what it showed to what was recorded: every
// operation, and its rendered text only when its first use was rendered.
void add_sight(FontModel& use, const content::FontUse& shown, bool rendered) {
    if (!use.shown && rendered) {
        use.shown = &shown;
        return;
    }
    auto merged = use.shown ? std::make_shared<content::FontUse>(*use.shown) : std::make_shared<content::FontUse>();
    merged->codes.add_operations(shown.codes);
    merged->add_type0_text(shown, rendered);
    if (rendered) merged->codes.rendered.add(shown.codes.rendered);
    use.merged = std::move(merged);
    use.shown = use.merged.get();
}

}  // namespace

Result<void, PdfError> FontRecorder::record_font(const FontSight& selected, int64_t render_mode,
                                            const content::FontUse* shown) {
    const bool rendered = render_mode != 3;
    if (auto seen = fonts.find(selected.key); seen != fonts.end()) {
        FontModel& use = seen->second;
        if (shown) add_sight(use, *shown, rendered);
        if (rendered) mark_visible(selected.key);
        return {};
    }

    const Resolver& resolver = resources.resolver;
    TESSORA_TRY(resolved, resolver.resolve(selected.object));
    if (!resolved || !resolved->is_dictionary()) return {};
    const pdf::Dictionary& font = *resolved->dictionary;
    const std::optional<PdfObjectId> id =
        selected.key.is_object() ? std::optional<PdfObjectId>(selected.key.object_id()) : std::nullopt;
    TESSORA_TRY(subtype_name, resolver.name(font, "Subtype"));
    const FontKind kind = subtype_name ? font_kind(*subtype_name) : FontKind::Unknown;
    if (kind == FontKind::Unknown) {
        // No check knows what such a font holds; it is reported once and
        // otherwise left alone.
        if (unknown_subtype_fonts.insert(selected.key).second)
            findings.font_subtype.push_back(font_failure(id, selected.label, "has a missing or unknown /Subtype"));
        return {};
    }

    FontModel model(font, kind, selected.label, id);
    for (const FontCheckEntry& check : kFontChecks)
        if (check.when == CheckTime::FirstSight && check.kinds.contains(kind))
            TESSORA_TRY_VOID(check.check(model, resources, findings));
    // Each `cid_to_gid_map_pdfa1` entry that the checks added belongs to this font.
    cid_to_gid_map_pdfa1_fonts.resize(findings.cid_to_gid_map_pdfa1.size(), selected.key);

    // Content hands over one use per font: the mode of its first use and the
    // codes of all its uses outside rendering mode 3. So the first sight keeps
    // them all whatever its own mode, and rendered codes make the font visible.
    model.shown = shown;
    fonts.emplace(selected.key, std::move(model));

    if (kind == FontKind::Type0) TESSORA_TRY_VOID(record_descendant(font, selected, render_mode));
    if (rendered || (shown && !shown->codes.rendered.empty())) mark_visible(selected.key);
    return {};
}

// A font is visible once any use shows it outside rendering mode 3, and a
// Type 0 font's descendant with it. A loop of Type 0 fonts is walked at most
// once round.
void FontRecorder::mark_visible(const ResourceKey& key) {
    const ResourceKey* next = &key;
    for (size_t steps = 0; next && steps < fonts.size(); ++steps) {
        const auto it = fonts.find(*next);
        if (it == fonts.end()) return;
        it->second.visible = true;
        next = it->second.descendant_key();
    }
}

// Only element 0 of /DescendantFonts is recorded. A descendant that is itself
// a Type 0 font recurses: each level is one frame under the depth guard, so a
// chain of Type 0 fonts ends in the reference-depth error, while a loop ends
// at the first font seen again.
Result<void, PdfError> FontRecorder::record_descendant(const pdf::Dictionary& type0_font, const FontSight& parent,
                                                  int64_t render_mode) {
    const Resolver& resolver = resources.resolver;
    const auto frame = type0_in_progress.enter(parent.key, type0_depth, resources.limits.max_reference_depth,
                                               DepthRule::refuse_at_limit, FirstRefusal::cycle);
    if (frame.entry() == PathEntry::cycle) return {};
    if (frame.entry() == PathEntry::too_deep) return unexpected(resolver.depth_error());

    if (const pdf::Object* stored = type0_font.find("DescendantFonts")) {
        TESSORA_TRY(descendants, resolver.resolve(*stored));
        if (descendants && descendants->is_array() && !descendants->array->empty()) {
            const pdf::Object element = (*descendants->array)[0];
            const FontSight descendant{element, describe_descendant(element, parent.label),
                                          descendant_key(element, parent.key)};
            TESSORA_TRY_VOID(record_font(descendant, render_mode, nullptr));
            fonts.at(parent.key).set_descendant_key(descendant.key);
        }
    }
    return {};
}

void FontRecorder::keep_visible_cid_to_gid_map_pdfa1() {
    std::vector<RuleFailure> kept;
    for (size_t i = 0; i < findings.cid_to_gid_map_pdfa1.size(); ++i) {
        const auto font = fonts.find(cid_to_gid_map_pdfa1_fonts[i]);
        if (font != fonts.end() && font->second.visible) kept.push_back(std::move(findings.cid_to_gid_map_pdfa1[i]));
    }
    findings.cid_to_gid_map_pdfa1 = std::move(kept);
    cid_to_gid_map_pdfa1_fonts.clear();
}

}  // namespace tessora::fonts
