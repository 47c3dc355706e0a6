/*
 * Files what content execution meets into a ContentExecutionSummary and keeps repeated facts out
 * of it through side indexes. Tables of member pointers map each finding, first-location,
 * inline-image and fact kind to its summary field, so recording, merging and sizing walk every
 * kind the same way. Text runs of Type0 font uses are deduplicated per font use by a hashed
 * open-addressing index that runs parallel to summary_.font_uses. A nested recorder writes places
 * with a location marker, and merge replaces the marker with the place's location before sending
 * each item through the same dedup paths a direct run would take.
 */
#include "content/recording.h"

#include "base/siphash.h"
#include "content/color_selection.h"
#include "core/compact_findings.h"

#include <algorithm>

namespace tessora::content {

using core::compact_findings::is_full;
using core::compact_findings::keep_compact;

namespace {

// The compact finding lists, in the order of ContentFinding.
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
// size_t(kind) indexes this table, so the assert catches a missing or extra entry; it cannot catch
// entries in the wrong order.
static_assert(std::size(kFindingLists) == kContentFindingCount);

// Indexed by size_t(FirstLocation); each map keeps one location per key, the first one filed.
constexpr std::map<std::string, std::string> ContentExecutionSummary::*kFirstLocations[] = {
    &ContentExecutionSummary::nonstandard_rendering_intents,
    &ContentExecutionSummary::undefined_operators,
};

// Indexed by size_t(InlineImageFinding); each optional holds only the first location met.
constexpr std::optional<std::string> ContentExecutionSummary::*kInlineImages[] = {
    &ContentExecutionSummary::lzw_inline_image,
    &ContentExecutionSummary::pdfa2_forbidden_inline_filter,
    &ContentExecutionSummary::interpolated_inline_image,
};

// Indexed by size_t(ContentFact); facts are only ever set, and merge ORs them.
constexpr bool ContentExecutionSummary::*kFacts[] = {
    &ContentExecutionSummary::hex_string_odd,         &ContentExecutionSummary::hex_string_invalid,
    &ContentExecutionSummary::uses_default_color,     &ContentExecutionSummary::has_page_annotations,
    &ContentExecutionSummary::has_widget_annotations, &ContentExecutionSummary::has_actions,
};

// Hashes every field that RunView::operator== compares, so equal runs always hash alike.
uint64_t run_hash(std::string_view bytes, std::optional<int64_t> mcid, std::optional<PdfObjectId> object,
                  bool inside_actual_text) {
    uint64_t h = input_hash(bytes);
    // The combining step of the widely used hash_combine pattern.
    auto mix = [&h](uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    // A present value mixes 2v+1 and an absent one mixes 0, so no MCID (0) differs from MCID 0
    // (1).
    mix(mcid ? uint64_t(*mcid) * 2 + 1 : 0);
    mix(object ? object->packed() * 2 + 1 : 0);
    mix(inside_actual_text);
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

// Object keys name their object wherever they ran and are returned as they are. Text keys get the
// marker replaced by the place's location, so they match the key a direct run at that place would
// give.
ResourceKey key_at(const ResourceKey& key, const MergePlace& place) {
    if (key.is_object()) return key;
    return ResourceKey::text(with_location(key.text_key(), place.marker, place.location));
}

}  // namespace

// A run's fields without its bytes copied: equal runs are found before one
// is built.
struct SummaryRecorder::RunView {
    std::optional<int64_t> mcid;
    std::optional<PdfObjectId> object;
    std::string_view bytes;
    bool inside_actual_text = false;

    // Confirms a hash match against a kept run field by field, so hash collisions never drop a
    // distinct run.
    bool operator==(const FontTextRun& run) const {
        return mcid == run.mcid && object == run.object && bytes == run.bytes &&
               inside_actual_text == run.inside_actual_text;
    }
};

// A null coverage makes this a record recorder (see kept_run).
SummaryRecorder::SummaryRecorder(OwnedObjects owned, ActualTextCoverage* coverage) : coverage_(coverage) {
    summary_.owned = std::move(owned);
}

// Turns false once is_full reports the kind's list full; merge stops copying a kind's findings at
// that point.
bool SummaryRecorder::keeps(ContentFinding kind) const { return !is_full(summary_.*kFindingLists[size_t(kind)]); }

void SummaryRecorder::finding(ContentFinding kind, RuleFailure finding) {
    keep_compact(summary_.*kFindingLists[size_t(kind)], std::move(finding));
}

// try_emplace leaves an existing entry untouched, so a repeated key keeps its first location.
void SummaryRecorder::first_location(FirstLocation kind, std::string key, const std::string& location) {
    (summary_.*kFirstLocations[size_t(kind)]).try_emplace(std::move(key), location);
}

void SummaryRecorder::inline_image(InlineImageFinding kind, const std::string& location) {
    std::optional<std::string>& first = summary_.*kInlineImages[size_t(kind)];
    if (!first) first = location;
}

void SummaryRecorder::fact(ContentFact fact) { summary_.*kFacts[size_t(fact)] = true; }

// An empty identity skips the dedup set, so such a selection is always appended. Otherwise a
// repeat of an identity already in the owned selections set is dropped.
void SummaryRecorder::colour_space(const pdf::Object& space, std::string location) {
    if (std::string identity = selection_identity(space, location); !identity.empty())
        if (!summary_.owned.selections->insert(std::move(identity)).second) return;
    summary_.selected_color_spaces.push_back(SelectedColorSpace{space, std::move(location)});
}

// Dedups by key together with the dictionary's address, so the same key bound to another
// dictionary is filed again.
void SummaryRecorder::graphics_state(const pdf::Object& dictionary, ResourceKey key) {
    if (extgstate_seen_.emplace(key, dictionary.as_dictionary()).second)
        summary_.extgstate_uses.push_back(ExtGStateUse{dictionary, std::move(key)});
}

// The key alone picks the use: a later call with the same key returns the first use's index and
// ignores its font, label, kind and render mode. An empty FontRunIndex is appended with each new
// use, so run_index_ stays parallel to font_uses.
size_t SummaryRecorder::font_use_index(const pdf::Object& font, const std::string& label, const ResourceKey& key,
                                       FontKind kind, int64_t render_mode) {
    auto [it, added] = font_index_.try_emplace(key, summary_.font_uses.size());
    if (added) {
        FontUse use;
        use.font = font;
        use.render_mode = render_mode;
        use.label = label;
        use.key = key;
        use.kind = kind;
        summary_.font_uses.push_back(std::move(use));
        run_index_.emplace_back();
    }
    return it->second;
}

void SummaryRecorder::keep_distinct_run(size_t index, const RunView& run) {
    FontUse& use = summary_.font_uses[index];
    FontRunIndex& runs = run_index_[index];
    const uint64_t hash = run_hash(run.bytes, run.mcid, run.object, run.inside_actual_text);
    // Rebuilds before probing, even if the run turns out to be a duplicate. For example, with 7
    // runs kept, 16 slots suffice for an 8th (16 >= 16); with 8 kept, 18 > 16 grows the table to
    // 32.
    if (runs.slots.size() < 2 * (use.runs.size() + 1)) {
        // Keep the table at most half full: rebuild it twice as large.
        runs.slots.assign(std::max<size_t>(16, runs.slots.size() * 2), 0);
        const size_t mask = runs.slots.size() - 1;
        // Kept runs are all distinct, so reinsertion only needs their stored hashes and no
        // comparisons.
        for (uint32_t position = 0; position < runs.hashes.size(); ++position) {
            size_t slot = runs.hashes[position] & mask;
            while (runs.slots[slot] != 0) slot = (slot + 1) & mask;
            // Positions are stored plus one because 0 marks a free slot.
            runs.slots[slot] = position + 1;
        }
    }
    const size_t mask = runs.slots.size() - 1;
    size_t slot = hash & mask;
    // Linear probing always ends, because the table is at most half full and so always has a free
    // slot.
    for (; runs.slots[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t position = runs.slots[slot] - 1;
        if (runs.hashes[position] == hash && run == use.runs[position]) return;
    }
    // The free slot that ended the probe takes the new run.
    runs.slots[slot] = uint32_t(use.runs.size()) + 1;
    runs.hashes.push_back(hash);
    use.runs.push_back(FontTextRun{run.mcid, run.object, std::string(run.bytes), run.inside_actual_text});
}

// Every operation goes into the codes; only Type0 uses also keep shown bytes and distinct runs.
// Render mode 3 is invisible text in PDF, so it is left out of the rendered codes and shown bytes.
void SummaryRecorder::text(const FontRun& run) {
    const size_t index = font_use_index(run.font, run.label, run.key, run.kind, run.render_mode);
    FontUse& use = summary_.font_uses[index];
    if (run.render_mode != 3) use.codes.rendered.add(run.bytes);
    const RunView kept = kept_run(run.bytes, run.mcid, run.object, run.inside_actual_text);
    use.codes.add_operation(kept.bytes, kept.mcid, kept.object, kept.inside_actual_text);
    if (use.kind != FontKind::Type0) return;
    if (run.render_mode != 3) use.shown_bytes.append(run.bytes);
    keep_distinct_run(index, kept);
}

SummaryRecorder::RunView SummaryRecorder::kept_run(std::string_view bytes, std::optional<int64_t> mcid,
                                                  std::optional<PdfObjectId> page, bool inside_actual_text) const {
    // A record keeps the page only with an MCID, so untagged runs from different pages compare
    // equal.
    if (!coverage_) return RunView{mcid, mcid ? page : std::nullopt, bytes, inside_actual_text};
    // The summary settles coverage here: a run is covered inside /ActualText or where the page's
    // structure covers its MCID. It then drops MCID and page, so runs that differ only in their
    // place collapse into one.
    const bool covered = inside_actual_text || (mcid && page && coverage_->covers(*page, *mcid));
    return RunView{std::nullopt, std::nullopt, bytes, covered};
}

// Keeps one use per key, holding the first object and key. The count saturates, and the context
// only sets a flag.
void SummaryRecorder::xobject(const pdf::Object& object, ResourceKey key, XObjectContext context) {
    auto [it, added] = summary_.xobject_uses.try_emplace(key);
    XObjectUse& use = it->second;
    if (added) {
        use.object = object;
        use.key = std::move(key);
    }
    add_uses(use.uses, 1);
    switch (context) {
        case XObjectContext::Do: use.invoked_by_do = true; break;
        case XObjectContext::Appearance: use.used_as_appearance = true; break;
        case XObjectContext::Alternate: use.used_as_alternate = true; break;
        case XObjectContext::Mask: use.used_as_mask = true; break;
        case XObjectContext::SoftMask: use.used_as_smask = true; break;
    }
}

// operator[] creates the form's entry at zero uses before counting.
void SummaryRecorder::form(PdfObjectId id) { add_uses(summary_.form_xobject_uses[id].uses, 1); }

// Only forms already present in form_xobject_uses get has_mcid. saw_mcid_ lets merge mark the
// forms on the path of the place it merges into.
void SummaryRecorder::tagged_content(std::span<const PdfObjectId> form_path) {
    saw_mcid_ = true;
    for (const PdfObjectId& form : form_path) {
        auto use = summary_.form_xobject_uses.find(form);
        if (use != summary_.form_xobject_uses.end()) use->second.has_mcid = true;
    }
}

void SummaryRecorder::transparency(uint64_t page_number) { summary_.transparent_pages.insert(page_number); }

// The nested recorder shares only the arena, names and rebuilt arrays; it has no coverage, so it
// keeps MCID and page until merged.
std::unique_ptr<ContentRecorder> SummaryRecorder::nested() const {
    OwnedObjects owned;
    owned.arena = summary_.owned.arena;
    owned.names = summary_.owned.names;
    owned.rebuilt_arrays = summary_.owned.rebuilt_arrays;
    return std::make_unique<SummaryRecorder>(std::move(owned));
}

// Level 2 gives "\xFF" "2" "\xFF". The closing byte stops the marker of level 1 from matching
// inside the marker of level 12.
std::string location_marker(size_t level) { return "\xFF" + std::to_string(level) + "\xFF"; }

// Replaces every occurrence from left to right without overlap. For example, "a" + marker + "b"
// with location "p3" gives "ap3b".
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

void SummaryRecorder::merge(const ContentRecorder& record, const MergePlace& place) {
    // Records come from nested(), so they are summary recorders too.
    const ContentExecutionSummary& recorded = static_cast<const SummaryRecorder&>(record).summary_;
    auto at_place = [&place](std::string_view text) { return with_location(text, place.marker, place.location); };

    // Goes through colour_space, so placed selections are deduplicated against this summary's set.
    for (const SelectedColorSpace& selection : recorded.selected_color_spaces)
        colour_space(selection.color_space, at_place(selection.location));
    for (const ExtGStateUse& use : recorded.extgstate_uses) graphics_state(use.dictionary, key_at(use.key, place));
    // Looks up the use by its placed key and merges its codes with the place's page and coverage_.
    // Runs are kept again with the merge's page in place of their own, so a summary settles
    // coverage at the place where the content was drawn.
    for (const FontUse& use : recorded.font_uses) {
        const size_t index =
            font_use_index(use.font, at_place(use.label), key_at(use.key, place), use.kind, use.render_mode);
        summary_.font_uses[index].codes.add_record(use.codes, place.page, coverage_);
        summary_.font_uses[index].shown_bytes.append(use.shown_bytes);
        for (const FontTextRun& run : use.runs)
            keep_distinct_run(index, kept_run(run.bytes, run.mcid, place.page, run.inside_actual_text));
    }
    // Re-filed through finding(), with placed messages, until the list is full.
    for (size_t kind = 0; kind < kContentFindingCount; ++kind) {
        for (const RuleFailure& finding : recorded.*kFindingLists[kind]) {
            if (!keeps(ContentFinding(kind))) break;
            this->finding(ContentFinding(kind), {finding.object_id, at_place(finding.message)});
        }
    }
    // Fills an inline-image slot only if this summary has none yet, keeping the first location.
    for (size_t kind = 0; kind < std::size(kInlineImages); ++kind)
        if (const std::optional<std::string>& first = recorded.*kInlineImages[kind]; first && !(summary_.*kInlineImages[kind]))
            summary_.*kInlineImages[kind] = at_place(*first);
    // Counts add with saturation and the context flags are ORed, matching what xobject() would
    // have done call by call.
    for (const auto& [recorded_key, recorded_use] : recorded.xobject_uses) {
        ResourceKey key = key_at(recorded_key, place);
        auto [it, added] = summary_.xobject_uses.try_emplace(key);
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
        FormXObjectUse& use = summary_.form_xobject_uses[id];
        add_uses(use.uses, recorded_use.uses);
        use.has_mcid |= recorded_use.has_mcid;
    }
    // Adds only keys this summary lacks, so earlier locations win.
    for (auto map : kFirstLocations)
        for (const auto& [key, location] : recorded.*map)
            if (!(summary_.*map).contains(key)) (summary_.*map).emplace(key, at_place(location));
    // Any transparency in the record marks the page number of the merge's place, not the record's
    // own pages.
    if (!recorded.transparent_pages.empty()) transparency(place.page_number);
    for (auto flag : kFacts) summary_.*flag = summary_.*flag || recorded.*flag;
    if (static_cast<const SummaryRecorder&>(record).saw_mcid_) tagged_content(place.form_path);
}

// Counts one entry per kept item together with its text bytes; form uses add entries with no
// bytes. Replay charges steps from this and caps kept records by it.
RecordingSize SummaryRecorder::size() const {
    RecordingSize size;
    auto add = [&size](size_t bytes) {
        ++size.entries;
        size.bytes += bytes;
    };
    for (const SelectedColorSpace& selection : summary_.selected_color_spaces) add(selection.location.size());
    for (const ExtGStateUse& use : summary_.extgstate_uses) add(use.key.is_object() ? 0 : use.key.text_key().size());
    for (const FontUse& use : summary_.font_uses) {
        add(use.label.size() + use.shown_bytes.size() +
            use.codes.tagged_outside_actual_text.size() * sizeof(ByteCodes));
        for (const FontTextRun& run : use.runs) add(run.bytes.size());
    }
    for (auto list : kFindingLists)
        for (const RuleFailure& finding : summary_.*list) add(finding.message.size());
    for (const auto& [key, use] : summary_.xobject_uses) add(key.is_object() ? 0 : key.text_key().size());
    size.entries += summary_.form_xobject_uses.size();
    for (auto map : kFirstLocations)
        for (const auto& [key, location] : summary_.*map) add(key.size() + location.size());
    return size;
}

// merge reads only a record's summary_ and saw_mcid_, so the indexes that serve recording can be
// freed.
void SummaryRecorder::keep_for_replay() {
    // A replay merges the summary alone.
    font_index_.clear();
    run_index_.clear();
    extgstate_seen_.clear();
}

namespace {

// Records nothing: keeps() is always false, nested records are null recorders too, and size() is
// zero.
class NullRecorder final : public ContentRecorder {
public:
    bool keeps(ContentFinding) const override { return false; }
    void finding(ContentFinding, RuleFailure) override {}
    void first_location(FirstLocation, std::string, const std::string&) override {}
    void inline_image(InlineImageFinding, const std::string&) override {}
    void fact(ContentFact) override {}
    void colour_space(const pdf::Object&, std::string) override {}
    void graphics_state(const pdf::Object&, ResourceKey) override {}
    void text(const FontRun&) override {}
    void xobject(const pdf::Object&, ResourceKey, XObjectContext) override {}
    void form(PdfObjectId) override {}
    void tagged_content(std::span<const PdfObjectId>) override {}
    void transparency(uint64_t) override {}
    std::unique_ptr<ContentRecorder> nested() const override { return std::make_unique<NullRecorder>(); }
    void merge(const ContentRecorder&, const MergePlace&) override {}
    RecordingSize size() const override { return {}; }
};

}  // namespace

std::unique_ptr<ContentRecorder> null_recorder() { return std::make_unique<NullRecorder>(); }

}  // namespace tessora::content
