#include "base/depth_guard.h"
#include "fonts/font_dictionaries.h"
#include "fonts/scanner.h"

#include <utility>

namespace tessora::fonts {

namespace {

constexpr std::string_view kRecordedSubtypes[] = {"Type0",   "Type1",        "Type3",       "MMType1",
                                                  "TrueType", "CIDFontType0", "CIDFontType2"};

bool is_recorded_subtype(std::string_view subtype) {
    for (std::string_view recorded : kRecordedSubtypes)
        if (subtype == recorded) return true;
    return false;
}

void append_occurrences(FontUse& use, std::span<const content::FontTextRun> runs) {
    for (const auto& run : runs) use.occurrences.push_back({run.bytes, run.inside_actual_text, run.object, run.mcid});
}

}  // namespace

Result<void, PdfError> Scanner::record_font(const SelectedFont& selected, int64_t render_mode,
                                            std::string_view shown_bytes,
                                            std::span<const content::FontTextRun> runs) {
    const bool rendered = render_mode != 3;
    if (auto seen = fonts.find(selected.key); seen != fonts.end()) {
        append_occurrences(seen->second, runs);
        if (rendered) {
            seen->second.rendered_bytes.append(shown_bytes);
            mark_visible(selected.key);
        }
        return {};
    }

    TESSORA_TRY(resolved, resolver.resolve(selected.object));
    if (!resolved || !resolved->is_dictionary()) return {};
    const pdf::Dictionary& font = *resolved->dictionary;
    const std::optional<PdfObjectId> id =
        selected.key.is_object() ? std::optional<PdfObjectId>(selected.key.object_id()) : std::nullopt;
    TESSORA_TRY(subtype_name, resolver.name(font, "Subtype"));
    if (!subtype_name || !is_recorded_subtype(*subtype_name)) {
        // No check knows what such a font holds; it is reported once and
        // otherwise left alone.
        if (unknown_subtype_fonts.insert(selected.key).second)
            findings.font_subtype.push_back(font_failure(id, selected.label, "has a missing or unknown /Subtype"));
        return {};
    }
    const std::string subtype(*subtype_name);

    TESSORA_TRY_VOID(inspect_font_dictionary(font, id, selected.label, subtype));
    // The kind checks that read only the dictionary join here, in this order:
    // TrueType encodings and cmaps, Type 1 subset character sets, composite
    // fonts with their CMaps.
    if (subtype == "TrueType") TESSORA_TRY_VOID(inspect_truetype_font(font, id, selected.label));
    if (subtype == "Type1" || subtype == "MMType1") TESSORA_TRY_VOID(inspect_type1_subset_font(font, id, selected.label));
    if (subtype == "Type0") TESSORA_TRY_VOID(inspect_composite_font(font, id, selected.label, selected.key));
    if (subtype == "Type0") TESSORA_TRY_VOID(inspect_type0_encoding(font, id, selected.label));

    bool embedded = false;
    if (subtype != "Type3" && subtype != "Type0") {
        TESSORA_TRY(has_program, font_is_embedded(font));
        embedded = has_program;
    }

    // Content hands over one use per font: the mode of its first use and the
    // bytes of all its uses outside rendering mode 3. So the first sight keeps
    // them all whatever its own mode, and bytes make the font visible.
    FontUse use{selected.object, subtype, selected.label, std::string(shown_bytes), {}, id, embedded, false, {}};
    append_occurrences(use, runs);
    fonts.emplace(selected.key, std::move(use));

    if (subtype == "Type0") TESSORA_TRY_VOID(record_descendant(font, selected, render_mode));
    if (rendered || !shown_bytes.empty()) mark_visible(selected.key);
    return {};
}

// A font is visible once any use shows it outside rendering mode 3, and a
// Type 0 font's descendant with it. A loop of Type 0 fonts is walked at most
// once round.
void Scanner::mark_visible(const ResourceKey& key) {
    const ResourceKey* next = &key;
    for (size_t steps = 0; next && steps < fonts.size(); ++steps) {
        const auto it = fonts.find(*next);
        if (it == fonts.end()) return;
        it->second.visible = true;
        next = it->second.descendant ? &*it->second.descendant : nullptr;
    }
}

// Only element 0 of /DescendantFonts is recorded. A descendant that is itself
// a Type 0 font recurses: each level is one frame under the depth guard, so a
// chain of Type 0 fonts ends in the reference-depth error, while a loop ends
// at the first font seen again.
Result<void, PdfError> Scanner::record_descendant(const pdf::Dictionary& type0_font, const SelectedFont& parent,
                                                  int64_t render_mode) {
    const auto on_path = type0_in_progress.enter(parent.key);
    if (!on_path) return {};
    DepthGuard guard(type0_depth, limits.max_reference_depth, DepthRule::refuse_at_limit);
    if (guard.exceeded()) return unexpected(resolver.depth_error());

    if (const pdf::Object* stored = type0_font.find("DescendantFonts")) {
        TESSORA_TRY(descendants, resolver.resolve(*stored));
        if (descendants && descendants->is_array() && !descendants->array->empty()) {
            const pdf::Object element = (*descendants->array)[0];
            const SelectedFont descendant{element, describe_descendant(element, parent.label),
                                          object_key(element, parent.label + "/descendant 0")};
            TESSORA_TRY_VOID(record_font(descendant, render_mode, {}, {}));
            fonts.at(parent.key).descendant = descendant.key;
        }
    }
    return {};
}

}  // namespace tessora::fonts
