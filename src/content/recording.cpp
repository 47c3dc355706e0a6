#include "content/recording.h"

#include "content/color_selection.h"
#include "core/compact_findings.h"

#include <algorithm>
#include <functional>

namespace tessora::content {

using core::compact_findings::keep_compact;
using core::compact_findings::is_full;

Recording Recording::nested() const {
    Recording recording;
    recording.summary.owned.arena = summary.owned.arena;
    recording.summary.owned.names = summary.owned.names;
    recording.summary.owned.rebuilt_arrays = summary.owned.rebuilt_arrays;
    return recording;
}

namespace {

// A run's fields without its bytes copied: equal runs are found before one
// is built.
struct RunView {
    std::optional<int64_t> mcid;
    std::optional<PdfObjectId> object;
    std::string_view bytes;
    bool inside_actual_text = false;

    bool operator==(const FontTextRun& run) const {
        return mcid == run.mcid && object == run.object && bytes == run.bytes &&
               inside_actual_text == run.inside_actual_text;
    }
};

uint64_t run_hash(const RunView& run) {
    uint64_t h = std::hash<std::string_view>{}(run.bytes);
    auto mix = [&h](uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(run.mcid ? uint64_t(*run.mcid) * 2 + 1 : 0);
    mix(run.object ? run.object->packed() * 2 + 1 : 0);
    mix(run.inside_actual_text);
    // The table takes the low bits, and the mixing above leaves them alone
    // for runs that differ only in their page (an object number lives in
    // bits 17 and up): text repeated on every page would share one probe
    // chain. A final avalanche spreads every bit over the low ones.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// The font use filed under `key`, added in order of first use.
size_t font_use_index(Recording& recording, const pdf::Object& font, const std::string& label, const ResourceKey& key,
                      int64_t render_mode) {
    auto [it, added] = recording.font_index.try_emplace(key, recording.summary.font_uses.size());
    if (added) {
        FontUse use;
        use.font = font;
        use.render_mode = render_mode;
        use.label = label;
        use.key = key;
        recording.summary.font_uses.push_back(std::move(use));
        recording.run_index.emplace_back();
    }
    return it->second;
}

void keep_distinct_run(Recording& recording, size_t index, const RunView& run) {
    FontUse& use = recording.summary.font_uses[index];
    FontRunIndex& runs = recording.run_index[index];
    const uint64_t hash = run_hash(run);
    if (runs.slots.size() < 2 * (use.runs.size() + 1)) {
        // Keep the table at most half full: rebuild it twice as large.
        runs.slots.assign(std::max<size_t>(16, runs.slots.size() * 2), 0);
        const size_t mask = runs.slots.size() - 1;
        for (uint32_t position = 0; position < runs.hashes.size(); ++position) {
            size_t slot = runs.hashes[position] & mask;
            while (runs.slots[slot] != 0) slot = (slot + 1) & mask;
            runs.slots[slot] = position + 1;
        }
    }
    const size_t mask = runs.slots.size() - 1;
    size_t slot = hash & mask;
    for (; runs.slots[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t position = runs.slots[slot] - 1;
        if (runs.hashes[position] == hash && run == use.runs[position]) return;
    }
    runs.slots[slot] = uint32_t(use.runs.size()) + 1;
    runs.hashes.push_back(hash);
    use.runs.push_back(FontTextRun{run.mcid, run.object, std::string(run.bytes), run.inside_actual_text});
}

ResourceKey key_at(const ResourceKey& key, const MergePlace& place) {
    if (key.is_object()) return key;
    return ResourceKey::text(with_location(key.text_key(), place.marker, place.location));
}

void merge_findings(const std::vector<RuleFailure>& from, std::vector<RuleFailure>& into, const MergePlace& place) {
    for (const RuleFailure& finding : from) {
        if (is_full(into)) return;
        keep_compact(into, {finding.object_id, with_location(finding.message, place.marker, place.location)});
    }
}

void merge_first_locations(const std::map<std::string, std::string>& from, std::map<std::string, std::string>& into,
                           const MergePlace& place) {
    for (const auto& [key, location] : from)
        if (!into.contains(key)) into.emplace(key, with_location(location, place.marker, place.location));
}

void merge_first(const std::optional<std::string>& from, std::optional<std::string>& into, const MergePlace& place) {
    if (from && !into) into = with_location(*from, place.marker, place.location);
}

// Every compact finding list of the summary, for the merge.
constexpr std::vector<RuleFailure> ContentExecutionSummary::*kFindingLists[] = {
    &ContentExecutionSummary::graphics_state_nesting,
    &ContentExecutionSummary::integer_range,
    &ContentExecutionSummary::real_range_pdfa1,
    &ContentExecutionSummary::real_range_pdfa2,
    &ContentExecutionSummary::real_minimum,
    &ContentExecutionSummary::name_length,
    &ContentExecutionSummary::string_length_pdfa1,
    &ContentExecutionSummary::string_length_pdfa2,
    &ContentExecutionSummary::marked_content_lang_pdfa1,
    &ContentExecutionSummary::marked_content_lang_pdfa2,
    &ContentExecutionSummary::marked_content_lang_pdfua1,
    &ContentExecutionSummary::text_without_lang,
    &ContentExecutionSummary::span_actual_text_without_lang,
    &ContentExecutionSummary::span_alt_without_lang,
    &ContentExecutionSummary::span_e_without_lang,
    &ContentExecutionSummary::artifact_inside_tagged,
    &ContentExecutionSummary::tagged_inside_artifact,
    &ContentExecutionSummary::untagged_content,
    &ContentExecutionSummary::inherited_page_resources,
    &ContentExecutionSummary::icc_cmyk_overprint,
};

}  // namespace

void record_font_run(Recording& recording, const FontRun& run) {
    const size_t index = font_use_index(recording, run.font, run.label, run.key, run.render_mode);
    if (run.render_mode != 3) recording.summary.font_uses[index].shown_bytes.append(run.bytes);
    keep_distinct_run(recording, index, RunView{run.mcid, run.object, run.bytes, run.inside_actual_text});
}

std::string location_marker(size_t level) { return "\xFF" + std::to_string(level) + "\xFF"; }

std::string with_location(std::string_view text, std::string_view marker, std::string_view location) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, from)) {
        out.append(text.substr(from, at - from));
        out.append(location);
        from = at + marker.size();
    }
    out.append(text.substr(from));
    return out;
}

void merge_recording(const Recording& from, Recording& into, const MergePlace& place) {
    const ContentExecutionSummary& recorded = from.summary;
    ContentExecutionSummary& summary = into.summary;

    for (const SelectedColorSpace& selection : recorded.selected_color_spaces) {
        std::string location = with_location(selection.location, place.marker, place.location);
        if (std::string identity = selection_identity(selection.color_space, location); !identity.empty())
            if (!summary.owned.selections->insert(std::move(identity)).second) continue;
        summary.selected_color_spaces.push_back(SelectedColorSpace{selection.color_space, std::move(location)});
    }
    for (const ExtGStateUse& use : recorded.extgstate_uses) {
        ResourceKey key = key_at(use.key, place);
        if (into.extgstate_seen.emplace(key, use.dictionary.as_dictionary()).second)
            summary.extgstate_uses.push_back(ExtGStateUse{use.dictionary, std::move(key)});
    }
    for (const FontUse& use : recorded.font_uses) {
        const size_t index = font_use_index(into, use.font, with_location(use.label, place.marker, place.location),
                                            key_at(use.key, place), use.render_mode);
        summary.font_uses[index].shown_bytes.append(use.shown_bytes);
        for (const FontTextRun& run : use.runs)
            keep_distinct_run(into, index, RunView{run.mcid, place.page, run.bytes, run.inside_actual_text});
    }
    for (auto list : kFindingLists) merge_findings(recorded.*list, summary.*list, place);
    merge_first(recorded.lzw_inline_image, summary.lzw_inline_image, place);
    merge_first(recorded.pdfa2_forbidden_inline_filter, summary.pdfa2_forbidden_inline_filter, place);
    merge_first(recorded.interpolated_inline_image, summary.interpolated_inline_image, place);
    for (const auto& [recorded_key, recorded_use] : recorded.xobject_uses) {
        ResourceKey key = key_at(recorded_key, place);
        auto [it, added] = summary.xobject_uses.try_emplace(key);
        XObjectUse& use = it->second;
        if (added) {
            use.object = recorded_use.object;
            use.key = std::move(key);
        }
        add_uses(use.uses, recorded_use.uses);
        use.invoked_by_do |= recorded_use.invoked_by_do;
        use.used_as_alternate |= recorded_use.used_as_alternate;
        use.used_as_mask |= recorded_use.used_as_mask;
        use.used_as_smask |= recorded_use.used_as_smask;
        use.used_as_appearance |= recorded_use.used_as_appearance;
    }
    for (const auto& [id, recorded_use] : recorded.form_xobject_uses) {
        FormXObjectUse& use = summary.form_xobject_uses[id];
        add_uses(use.uses, recorded_use.uses);
        use.has_mcid |= recorded_use.has_mcid;
    }
    merge_first_locations(recorded.nonstandard_rendering_intents, summary.nonstandard_rendering_intents, place);
    merge_first_locations(recorded.undefined_operators, summary.undefined_operators, place);
    if (!recorded.transparent_pages.empty()) summary.transparent_pages.insert(place.page_number);
    summary.has_page_annotations |= recorded.has_page_annotations;
    summary.has_widget_annotations |= recorded.has_widget_annotations;
    summary.has_actions |= recorded.has_actions;
    summary.hex_string_odd |= recorded.hex_string_odd;
    summary.hex_string_invalid |= recorded.hex_string_invalid;
    summary.uses_default_color |= recorded.uses_default_color;
    if (from.saw_mcid) {
        into.saw_mcid = true;
        for (const PdfObjectId& form : place.form_path) {
            auto use = summary.form_xobject_uses.find(form);
            if (use != summary.form_xobject_uses.end()) use->second.has_mcid = true;
        }
    }
}

RecordingSize recording_size(const Recording& recording) {
    const ContentExecutionSummary& summary = recording.summary;
    RecordingSize size;
    auto add = [&size](size_t bytes) {
        ++size.entries;
        size.bytes += bytes;
    };
    for (const SelectedColorSpace& selection : summary.selected_color_spaces) add(selection.location.size());
    for (const ExtGStateUse& use : summary.extgstate_uses) add(use.key.is_object() ? 0 : use.key.text_key().size());
    for (const FontUse& use : summary.font_uses) {
        add(use.label.size() + use.shown_bytes.size());
        for (const FontTextRun& run : use.runs) add(run.bytes.size());
    }
    for (auto list : kFindingLists)
        for (const RuleFailure& finding : summary.*list) add(finding.message.size());
    for (const auto& [key, use] : summary.xobject_uses) add(key.is_object() ? 0 : key.text_key().size());
    size.entries += summary.form_xobject_uses.size();
    for (const auto* map : {&summary.nonstandard_rendering_intents, &summary.undefined_operators})
        for (const auto& [key, location] : *map) add(key.size() + location.size());
    return size;
}

}  // namespace tessora::content
