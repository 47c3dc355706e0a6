// Replay of content drawn again: the interpreter's steps that choose between
// running a stream, replaying a record of it and making one, and what a
// replay compares.
#include "content/interpreter.h"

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
// many entries and one for this many bytes of text in it. Small records
// replay for free, as the run that starts them is bounded by its own bytes;
// large ones cannot be multiplied without bound, and the bytes a replay adds
// (shown text above all) stay within the budget's steps times this.
constexpr size_t kRecordEntriesPerStep = 8;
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

void ReplayConditions::add(const ReplayConditions& inner) {
    for (const auto& [lookup, found] : inner.page_lookups) page_lookups.try_emplace(lookup, found);
    entered.insert(inner.entered.begin(), inner.entered.end());
    cut.insert(inner.cut.begin(), inner.cut.end());
    reads_structure = reads_structure || inner.reads_structure;
}

bool ReplayContext::matches(const ContentResources& now, const ExecutionState& now_state,
                           ContentRole now_role) const {
    return role == now_role && resources == now.resources && resources_inherited == now.resources_inherited &&
           real_content == now.real_content && colour_ignored == now.colour_ignored &&
           glyph_procedure == now.glyph_procedure && same_state(state, now_state, compares_font);
}

size_t ContentExecutor::replays() const { return replays_.count; }

PageLookupLog* ContentExecutor::page_lookup_log() {
    return replays_.active.empty() ? nullptr : &replays_.active.back()->page_lookups;
}

void ContentExecutor::note_cut(PdfObjectId id) {
    if (!replays_.active.empty()) replays_.active.back()->cut.insert(id);
}

void ContentExecutor::note_font_read_in_records(const SelectedFont* font) {
    for (ReplayConditions* active : replays_.active)
        if (active->starting_font == font) active->reads_starting_font = true;
}

bool* ContentExecutor::structure_asked() {
    return replays_.active.empty() ? nullptr : &replays_.active.back()->reads_structure;
}

Result<void, PdfError> ContentExecutor::execute_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                                       const ContentResources& resources, ExecutionState& state,
                                                       const std::string& location, ContentRole role) {
    // Most content is drawn once: a record is made when a stream starts again.
    if (!id || !replay_ || !std::exchange(streams_[*id].started, true))
        return run_stream(stream, id, resources, state, location, role, false);
    TESSORA_TRY(record, replayable_record(*id, resources, state, role));
    if (record) return replay(*record, state, location);
    return record_stream(stream, *id, resources, state, location, role);
}

Result<const ContentRecord*, PdfError> ContentExecutor::replayable_record(PdfObjectId id,
                                                                         const ContentResources& resources,
                                                                         const ExecutionState& state,
                                                                         ContentRole role) {
    auto found = replays_.records.find(id);
    if (found == replays_.records.end()) return nullptr;
    for (const ContentRecord& record : found->second) {
        if (native_depth_ > record.depth) continue;
        if (record.page && record.page != current_object) continue;
        if (!record.context.matches(resources, state, role)) continue;
        const ReplayConditions& conditions = record.conditions;
        if (std::any_of(conditions.cut.begin(), conditions.cut.end(),
                        [this](PdfObjectId cut) { return !running.contains(cut); }) ||
            std::any_of(conditions.entered.begin(), conditions.entered.end(),
                        [this](PdfObjectId entered) { return running.contains(entered); }))
            continue;
        bool same_lookups = true;
        for (const auto& [lookup, recorded] : conditions.page_lookups) {
            TESSORA_TRY(now, resource_once(resolver, resources.page_resources, lookup.first, lookup.second));
            if (now.has_value() != recorded.has_value() || (now && !same_stored_value(*now, *recorded))) {
                same_lookups = false;
                break;
            }
        }
        if (same_lookups) return &record;
    }
    return nullptr;
}

Result<void, PdfError> ContentExecutor::replay(const ContentRecord& record, ExecutionState& state,
                                               const std::string& location) {
    if (record.steps) TESSORA_TRY_VOID(resolver.charge(record.steps));
    ++replays_.count;
    if (record.context.compares_font) note_font_read(state.current.font.get());
    if (!replays_.active.empty()) {
        replays_.active.back()->add(record.conditions);
        if (record.page) replays_.active.back()->reads_structure = true;
    }
    const std::string& marker = record.marker;
    recorder_->merge(*record.record, MergePlace{marker, location, current_object, page_number, form_path});
    if (record.changes_state) {
        state = record.exit;
        if (record.places_fonts) place_fonts(state, marker, location);
    }
    return {};
}

Result<void, PdfError> ContentExecutor::record_stream(const pdf::Stream& stream, PdfObjectId id,
                                                      const ContentResources& resources, ExecutionState& state,
                                                      const std::string& location, ContentRole role) {
    ContentRecord record;
    record.context = ReplayContext{role,
                                   resources.resources,
                                   resources.resources_inherited,
                                   resources.real_content,
                                   resources.colour_ignored,
                                   resources.glyph_procedure,
                                   state};
    record.marker = location_marker(replays_.active.size() + 1);
    record.depth = native_depth_;
    record.record = recorder_->nested();
    record.conditions.starting_font = state.current.font.get();
    const std::string& marker = record.marker;

    ContentRecorder* const outer = recorder_;
    recorder_ = record.record.get();
    replays_.active.push_back(&record.conditions);
    Result<void, PdfError> result = run_stream(stream, id, resources, state, marker, role, true);
    replays_.active.pop_back();
    recorder_ = outer;
    if (!result) return result;

    if (!replays_.active.empty()) replays_.active.back()->add(record.conditions);
    if (record.conditions.reads_structure) record.page = current_object;
    // Page content leaves its graphics state to the stream after it.
    record.context.compares_font = role != ContentRole::Nested || record.conditions.reads_starting_font;
    recorder_->merge(*record.record, MergePlace{marker, location, current_object, page_number, form_path});
    record.exit = state;
    record.changes_state = !same_state(record.exit, record.context.state, true);
    record.places_fonts = place_fonts(state, marker, location);
    keep_record(id, std::move(record));
    return {};
}

void ContentExecutor::keep_record(PdfObjectId id, ContentRecord record) {
    std::vector<ContentRecord>& kept = replays_.records[id];
    if (kept.size() >= kMaxRecordsPerStream) return;
    const RecordingSize size = record.record->size();
    record.steps = size.entries / kRecordEntriesPerStep + size.bytes / kRecordBytesPerStep;
    const size_t held = size.bytes + size.entries * kRecordEntryBytes;
    if (replays_.records_size + held > kMaxRecordBytes) return;
    replays_.records_size += held;
    record.record->keep_for_replay();
    kept.push_back(std::move(record));
}

}  // namespace tessora::content
