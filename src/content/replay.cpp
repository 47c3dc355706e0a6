// Replay of content drawn again: the replayer's steps that choose between
// replaying a record of a stream and making one, and what a replay compares.
#include "content/replay.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tessora::content {

namespace {

// Records of content drawn again, in bytes, and how many contexts each
// stream keeps one for.
constexpr size_t kMaxRecordBytes = size_t(64) << 20;
constexpr size_t kMaxRecordsPerStream = 8;
// A replay merges its record: it costs the step budget one step for this
// many entries and one for this many bytes of text the merge reads or adds.
// Small merges replay for free, as the run that starts them is bounded by
// its own bytes; large ones cannot be multiplied without bound, and the
// bytes a replay adds (shown text above all) stay within the budget's steps
// times this. A record merged again where it changes nothing reads little.
constexpr size_t kRecordEntriesPerStep = 8;
// A record replayed on another page than its own, where the page's
// structure may answer otherwise for its MCIDs, asks it again of each: one
// step for this many, a lookup each.
constexpr size_t kStructureAnswersPerStep = 64;
// What a kept entry costs to hold beyond its text, roughly.
constexpr size_t kRecordEntryBytes = 96;

// The same value as stored: a reference by its id, a container by its
// storage, anything else by its value. Values of two kinds are never the
// same; a replay asks this of every colour space in force, null more often
// than not.
bool same_stored_value(const pdf::Object& a, const pdf::Object& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case pdf::Kind::Null: return true;
        case pdf::Kind::Reference: return a.reference == b.reference;
        case pdf::Kind::Array: return a.array == b.array;
        case pdf::Kind::Dictionary: return a.dictionary == b.dictionary;
        case pdf::Kind::Stream: return a.stream == b.stream;
        default: return a == b;
    }
}

bool same_font(const std::shared_ptr<const SelectedFont>& a, const std::shared_ptr<const SelectedFont>& b) {
    if (!a || !b) return !a && !b;
    return a == b || (same_stored_value(a->font, b->font) && a->label == b->label && a->key == b->key);
}

bool same_graphics_state_but_font(const GraphicsState& a, const GraphicsState& b) {
    return a.render_mode == b.render_mode && a.overprint_mode == b.overprint_mode &&
           a.stroke_is_pattern == b.stroke_is_pattern && a.fill_is_pattern == b.fill_is_pattern &&
           a.stroke_overprint == b.stroke_overprint && a.fill_overprint == b.fill_overprint &&
           same_stored_value(a.stroke_space, b.stroke_space) && same_stored_value(a.fill_space, b.fill_space) &&
           a.stroke_colour_set == b.stroke_colour_set && a.fill_colour_set == b.fill_colour_set;
}

bool same_graphics_state(const GraphicsState& a, const GraphicsState& b) {
    return same_font(a.font, b.font) && same_graphics_state_but_font(a, b);
}

bool same_state(const ExecutionState& a, const ExecutionState& b, bool compares_font) {
    return (!compares_font || same_font(a.current.font, b.current.font)) &&
           same_graphics_state_but_font(a.current, b.current) &&
           std::equal(a.stack.begin(), a.stack.end(), b.stack.begin(), b.stack.end(), same_graphics_state) &&
           a.marked_content == b.marked_content;
}

// Fonts a run selected are labelled at its marker: at the place it ran they
// carry that place. Their keys name their dictionaries, wherever they ran.
// Whether there were any.
bool place_fonts(ExecutionState& state, std::string_view marker, std::string_view location) {
    bool placed_any = false;
    auto place = [&](std::shared_ptr<const SelectedFont>& font) {
        if (!font || font->label.find(marker) == std::string::npos) return;
        auto placed = std::make_shared<SelectedFont>(*font);
        placed->label = with_location(font->label, marker, location);
        font = std::move(placed);
        placed_any = true;
    };
    place(state.current.font);
    for (GraphicsState& saved : state.stack) place(saved.font);
    return placed_any;
}

}  // namespace

void ReplayConditions::add(const ContentRecord& inner) {
    for (const auto& [lookup, found] : inner.conditions.page_lookups) page_lookups.try_emplace(lookup, found);
    entered.insert(inner.conditions.entered.begin(), inner.conditions.entered.end());
    cut.insert(inner.conditions.cut.begin(), inner.conditions.cut.end());
    structure.add(inner.answers);
}

bool ReplayContext::matches(const ContentResources& now, const ExecutionState& now_state,
                           ContentRole now_role) const {
    return role == now_role && resources == now.resources && resources_inherited == now.resources_inherited &&
           real_content == now.real_content && colour_ignored == now.colour_ignored &&
           glyph_procedure == now.glyph_procedure && same_state(state, now_state, compares_font);
}

Replayer::Replayer(ContentReplay replay) : replay_(replay == ContentReplay::On) {}

size_t Replayer::count() const { return count_; }

bool Replayer::starts_again(PdfObjectId id) { return replay_ && std::exchange(streams_[id].started, true); }

bool Replayer::started(PdfObjectId id) const {
    const auto history = streams_.find(id);
    return history != streams_.end() && history->second.started;
}

bool Replayer::runs_again(PdfObjectId id) { return std::exchange(streams_[id].ran, true); }

PageLookupLog* Replayer::page_lookup_log() { return active_.empty() ? nullptr : &active_.back()->page_lookups; }

void Replayer::note_cut(PdfObjectId id) {
    if (!active_.empty()) active_.back()->cut.insert(id);
}

void Replayer::note_entered(PdfObjectId id) {
    if (!active_.empty()) active_.back()->entered.insert(id);
}

void Replayer::note_font_read_in_records(const SelectedFont* font) {
    for (ReplayConditions* active : active_)
        if (active->starting_font == font) active->reads_starting_font = true;
}

StructureAnswers* Replayer::structure_answers() { return active_.empty() ? nullptr : &active_.back()->structure; }

Result<bool, PdfError> Replayer::structure_alike(const ContentRecord& record, const ReplaySite& site) const {
    const StructureAnswers* answers = record.answers.get();
    if (!answers || answers->empty() || record.page == site.page || (site.page && record.alike_on == site.page))
        return true;
    // Content asks nothing where its page is unknown: every answer is false.
    if (!site.page) return !answers->any_true();
    static const std::string kNowhere;
    const ContentPlace place{site.resolver, kNowhere, std::nullopt, site.page, site.page_number, true, site.form_path};
    if (!answers->any_true() && !site.recorder.structure_facts_on(place)) return true;
    if (const size_t steps = answers->size() / kStructureAnswersPerStep) TESSORA_TRY_VOID(site.resolver.charge(steps));
    for (const auto& [mcid, answer] : answers->answers())
        if (site.recorder.structure_fact(place, mcid) != answer) return false;
    record.alike_on = site.page;
    return true;
}

Result<const ContentRecord*, PdfError> Replayer::replayable_record(PdfObjectId id, const ContentResources& resources,
                                                                  const ExecutionState& state, ContentRole role,
                                                                  const ReplaySite& site) {
    auto found = records_.find(id);
    if (found == records_.end()) return nullptr;
    for (const ContentRecord& record : found->second) {
        if (site.depth > record.depth) continue;
        if (!record.context.matches(resources, state, role)) continue;
        const ReplayConditions& conditions = record.conditions;
        if (std::any_of(conditions.cut.begin(), conditions.cut.end(),
                        [&site](PdfObjectId cut) { return !site.running.contains(cut); }) ||
            std::any_of(conditions.entered.begin(), conditions.entered.end(),
                        [&site](PdfObjectId entered) { return site.running.contains(entered); }))
            continue;
        bool same_lookups = true;
        for (const auto& [lookup, recorded] : conditions.page_lookups) {
            TESSORA_TRY(now, resource_once(site.resolver, resources.page_resources, lookup.first, lookup.second));
            if (now.has_value() != recorded.has_value() || (now && !same_stored_value(*now, *recorded))) {
                same_lookups = false;
                break;
            }
        }
        if (!same_lookups) continue;
        TESSORA_TRY(alike, structure_alike(record, site));
        if (alike) return &record;
    }
    return nullptr;
}

Result<void, PdfError> Replayer::replay(const ContentRecord& record, ExecutionState& state,
                                        const std::string& location, ContentRecorder& recorder,
                                        const ReplaySite& site) {
    ++count_;
    if (record.context.compares_font) note_font_read(state.current.font.get());
    // Replayed where the structure answers alike, its answers are this page's.
    if (!active_.empty()) active_.back()->add(record);
    const std::string& marker = record.marker;
    const RecordingSize merged =
        recorder.merge(*record.record, MergePlace{marker, location, site.page, site.page_number, site.form_path});
    if (record.changes_state) {
        state = record.exit;
        if (record.places_fonts) place_fonts(state, marker, location);
    }
    if (const size_t steps = merged.entries / kRecordEntriesPerStep + merged.bytes / kRecordBytesPerStep)
        TESSORA_TRY_VOID(site.resolver.charge(steps));
    return {};
}

void Replayer::open_record(ContentRecord& record, const ContentResources& resources, const ExecutionState& state,
                           ContentRole role, size_t depth, const ContentRecorder& recorder) {
    record.context = ReplayContext{role,
                                   resources.resources,
                                   resources.resources_inherited,
                                   resources.real_content,
                                   resources.colour_ignored,
                                   resources.glyph_procedure,
                                   state};
    record.marker = location_marker(active_.size() + 1);
    record.depth = depth;
    record.record = recorder.nested();
    record.conditions.starting_font = state.current.font.get();
    active_.push_back(&record.conditions);
}

void Replayer::close_record() { active_.pop_back(); }

void Replayer::keep(PdfObjectId id, ContentRecord record, ExecutionState& state, const std::string& location,
                    ContentRole role, ContentRecorder& recorder, const ReplaySite& site) {
    const std::string& marker = record.marker;
    record.answers = record.conditions.structure.settled();
    record.page = site.page;
    if (!active_.empty()) active_.back()->add(record);
    // Page content leaves its graphics state to the stream after it.
    record.context.compares_font = role != ContentRole::Nested || record.conditions.reads_starting_font;
    recorder.merge(*record.record, MergePlace{marker, location, site.page, site.page_number, site.form_path});
    record.exit = state;
    record.changes_state = !same_state(record.exit, record.context.state, true);
    record.places_fonts = place_fonts(state, marker, location);
    keep_record(id, std::move(record));
}

void Replayer::keep_record(PdfObjectId id, ContentRecord record) {
    std::vector<ContentRecord>& kept = records_[id];
    if (kept.size() >= kMaxRecordsPerStream) return;
    const RecordingSize size = record.record->size();
    const size_t held = size.bytes + size.entries * kRecordEntryBytes +
                        record.answers->size() * sizeof(std::pair<int64_t, bool>);
    if (records_size_ + held > kMaxRecordBytes) return;
    records_size_ += held;
    record.record->keep_for_replay();
    kept.push_back(std::move(record));
}

}  // namespace tessora::content
