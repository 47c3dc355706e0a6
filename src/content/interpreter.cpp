#include "content/interpreter.h"

#include "base/depth_guard.h"
#include "content/content_lexer.h"
#include "core/object_key.h"
#include "pdf/lexer.h"
#include "pdf/parser.h"
#include "pdf/worker_pool.h"
#include "text/utf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <array>
#include <atomic>

namespace tessora::content {


namespace {

enum class Op : uint8_t {
    Other,  // defined by PDF 1.4, nothing to do here
    q, Q,
    StrokeGray, FillGray, StrokeCmyk, FillCmyk, StrokeRgb, FillRgb,
    StrokeSpace, FillSpace, StrokeColourN, FillColourN,
    Fill, Stroke, FillStroke,
    ShowText,
    gs, ri, Tf, Tr, sh, Do, BI,
    MarkedContent,
};

// Operators of at most three bytes packed with their length into one number,
// so that finding one is a switch over integers.
constexpr uint32_t operator_code(std::string_view op) {
    uint32_t code = uint32_t(op.size()) << 24;
    for (size_t i = 0; i < op.size(); ++i) code |= uint32_t(uint8_t(op[i])) << (16 - 8 * i);
    return code;
}

struct OperatorEntry {
    uint32_t code = 0;  // 0 for a free slot
    Op op = Op::Other;
};

// Every operator of PDF 1.4 with its handler.
constexpr std::array kOperators = {
    OperatorEntry{operator_code("\""), Op::ShowText},
    OperatorEntry{operator_code("'"), Op::ShowText},
    OperatorEntry{operator_code("B"), Op::FillStroke},
    OperatorEntry{operator_code("F"), Op::Fill},
    OperatorEntry{operator_code("G"), Op::StrokeGray},
    OperatorEntry{operator_code("J"), Op::Other},
    OperatorEntry{operator_code("K"), Op::StrokeCmyk},
    OperatorEntry{operator_code("M"), Op::Other},
    OperatorEntry{operator_code("Q"), Op::Q},
    OperatorEntry{operator_code("S"), Op::Stroke},
    OperatorEntry{operator_code("W"), Op::Other},
    OperatorEntry{operator_code("b"), Op::FillStroke},
    OperatorEntry{operator_code("c"), Op::Other},
    OperatorEntry{operator_code("d"), Op::Other},
    OperatorEntry{operator_code("f"), Op::Fill},
    OperatorEntry{operator_code("g"), Op::FillGray},
    OperatorEntry{operator_code("h"), Op::Other},
    OperatorEntry{operator_code("i"), Op::Other},
    OperatorEntry{operator_code("j"), Op::Other},
    OperatorEntry{operator_code("k"), Op::FillCmyk},
    OperatorEntry{operator_code("l"), Op::Other},
    OperatorEntry{operator_code("m"), Op::Other},
    OperatorEntry{operator_code("n"), Op::Other},
    OperatorEntry{operator_code("q"), Op::q},
    OperatorEntry{operator_code("s"), Op::Stroke},
    OperatorEntry{operator_code("v"), Op::Other},
    OperatorEntry{operator_code("w"), Op::Other},
    OperatorEntry{operator_code("y"), Op::Other},
    OperatorEntry{operator_code("cm"), Op::Other},
    OperatorEntry{operator_code("ri"), Op::ri},
    OperatorEntry{operator_code("gs"), Op::gs},
    OperatorEntry{operator_code("re"), Op::Other},
    OperatorEntry{operator_code("f*"), Op::Fill},
    OperatorEntry{operator_code("B*"), Op::FillStroke},
    OperatorEntry{operator_code("b*"), Op::FillStroke},
    OperatorEntry{operator_code("W*"), Op::Other},
    OperatorEntry{operator_code("BT"), Op::Other},
    OperatorEntry{operator_code("ET"), Op::Other},
    OperatorEntry{operator_code("Tc"), Op::Other},
    OperatorEntry{operator_code("Tw"), Op::Other},
    OperatorEntry{operator_code("Tz"), Op::Other},
    OperatorEntry{operator_code("TL"), Op::Other},
    OperatorEntry{operator_code("Tf"), Op::Tf},
    OperatorEntry{operator_code("Tr"), Op::Tr},
    OperatorEntry{operator_code("Ts"), Op::Other},
    OperatorEntry{operator_code("Td"), Op::Other},
    OperatorEntry{operator_code("TD"), Op::Other},
    OperatorEntry{operator_code("Tm"), Op::Other},
    OperatorEntry{operator_code("T*"), Op::Other},
    OperatorEntry{operator_code("Tj"), Op::ShowText},
    OperatorEntry{operator_code("TJ"), Op::ShowText},
    OperatorEntry{operator_code("d0"), Op::Other},
    OperatorEntry{operator_code("d1"), Op::Other},
    OperatorEntry{operator_code("CS"), Op::StrokeSpace},
    OperatorEntry{operator_code("cs"), Op::FillSpace},
    OperatorEntry{operator_code("SC"), Op::Other},
    OperatorEntry{operator_code("sc"), Op::Other},
    OperatorEntry{operator_code("RG"), Op::StrokeRgb},
    OperatorEntry{operator_code("rg"), Op::FillRgb},
    OperatorEntry{operator_code("sh"), Op::sh},
    OperatorEntry{operator_code("BI"), Op::BI},
    OperatorEntry{operator_code("ID"), Op::Other},
    OperatorEntry{operator_code("EI"), Op::Other},
    OperatorEntry{operator_code("Do"), Op::Do},
    OperatorEntry{operator_code("MP"), Op::Other},
    OperatorEntry{operator_code("DP"), Op::MarkedContent},
    OperatorEntry{operator_code("BX"), Op::Other},
    OperatorEntry{operator_code("EX"), Op::Other},
    OperatorEntry{operator_code("SCN"), Op::StrokeColourN},
    OperatorEntry{operator_code("scn"), Op::FillColourN},
    OperatorEntry{operator_code("BMC"), Op::MarkedContent},
    OperatorEntry{operator_code("BDC"), Op::MarkedContent},
    OperatorEntry{operator_code("EMC"), Op::MarkedContent}};

// The operators by code in open addressing, built at compile time: nearly
// every operator is found at its first slot.
constexpr size_t kOperatorSlots = 256;
constexpr size_t operator_slot(uint32_t code) { return (code * 0x9E3779B1u) >> 24; }
constexpr std::array<OperatorEntry, kOperatorSlots> kOperatorTable = [] {
    std::array<OperatorEntry, kOperatorSlots> table{};
    for (const OperatorEntry& entry : kOperators) {
        size_t slot = operator_slot(entry.code);
        while (table[slot].code != 0) slot = (slot + 1) % kOperatorSlots;
        table[slot] = entry;
    }
    return table;
}();

std::optional<Op> find_operator(std::string_view op) {
    // The code of an operator of one to three bytes, put together without a
    // loop over its bytes.
    const char* const bytes = op.data();
    uint32_t code = 0;
    switch (op.size()) {
        case 1: code = 1u << 24 | uint32_t(uint8_t(bytes[0])) << 16; break;
        case 2: code = 2u << 24 | uint32_t(uint8_t(bytes[0])) << 16 | uint32_t(uint8_t(bytes[1])) << 8; break;
        case 3:
            code = 3u << 24 | uint32_t(uint8_t(bytes[0])) << 16 | uint32_t(uint8_t(bytes[1])) << 8 |
                   uint32_t(uint8_t(bytes[2]));
            break;
        default: return std::nullopt;
    }
    for (size_t slot = operator_slot(code);; slot = (slot + 1) % kOperatorSlots) {
        const OperatorEntry& entry = kOperatorTable[slot];
        if (entry.code == code) return entry.op;
        if (entry.code == 0) return std::nullopt;
    }
}

}  // namespace

// What a run of a stream depends on beyond the context it starts in, so that
// a record of it is replayed only where a run would do the same.
struct ContentExecutor::ReplayConditions {
    // Lookups that reached the page resources, with what they found.
    PageLookupLog page_lookups;
    std::set<PdfObjectId> entered;  // nested content that ran
    std::set<PdfObjectId> cut;      // nested content passed over because it was running
    bool reads_structure = false;   // an MCID was looked up in the page's structure

    // The conditions of content run or replayed inside this one hold for it too.
    void add(const ReplayConditions& inner) {
        for (const auto& [lookup, found] : inner.page_lookups) page_lookups.try_emplace(lookup, found);
        entered.insert(inner.entered.begin(), inner.entered.end());
        cut.insert(inner.cut.begin(), inner.cut.end());
        reads_structure = reads_structure || inner.reads_structure;
    }
};

// The context a stream starts in: a run records the same wherever it starts
// in an equal one (locations aside, which a record writes with a marker).
struct ContentExecutor::ReplayContext {
    ContentRole role = ContentRole::Nested;
    const pdf::Dictionary* resources = nullptr;
    bool resources_inherited = false;
    bool real_content = false;
    bool colour_ignored = false;
    bool glyph_procedure = false;
    ExecutionState state;

    bool matches(const ContentResources& now, const ExecutionState& now_state, ContentRole now_role) const;
};

// The first run of a stream in one context.
struct ContentExecutor::ContentRecord {
    ReplayContext context;
    ReplayConditions conditions;
    std::unique_ptr<ContentRecorder> record;
    ExecutionState exit;  // the state the run left
    size_t level = 0;     // of its location marker
    std::optional<PdfObjectId> page;  // the page whose structure the run read
    size_t depth = 0;  // levels held when it ran: a replay no deeper meets no limit the run did not
    size_t steps = 0;  // charged at each replay
};

struct ContentExecutor::Replays {
    // The conditions of the records being made, innermost last.
    std::vector<ReplayConditions*> active;
    // Records by stream id, a few contexts each, their sizes under a bound.
    std::unordered_map<PdfObjectId, std::vector<ContentRecord>> records;
    size_t records_size = 0;
    size_t count = 0;
};

ContentExecutor::ContentExecutor(const InspectionContext& context, ContentRecorder& recorder, ContentReplay replay)
    : context(context),
      resolver(context.resolver()),
      recorder_(&recorder),
      thresholds_(recorder.value_thresholds()),
      replay_(replay == ContentReplay::On),
      replays_(std::make_unique<Replays>()) {}

ContentExecutor::~ContentExecutor() = default;

size_t ContentExecutor::replays() const { return replays_->count; }

PageLookupLog* ContentExecutor::page_lookup_log() {
    return replays_->active.empty() ? nullptr : &replays_->active.back()->page_lookups;
}

void ContentExecutor::note_cut(PdfObjectId id) {
    if (!replays_->active.empty()) replays_->active.back()->cut.insert(id);
}

void ContentExecutor::note_structure_read() {
    if (!replays_->active.empty()) replays_->active.back()->reads_structure = true;
}

bool is_pdf14_operator(std::string_view op) { return find_operator(op).has_value(); }

std::string shown_text_bytes(std::span<const pdf::Object> operands) {
    std::string bytes;
    append_shown_text_bytes(operands, bytes);
    return bytes;
}

namespace {

// The strings of arrays nested in a shown array, in order, walked without
// recursion.
void append_nested_shown_text_bytes(const pdf::Object& nested, std::string& bytes) {
    std::vector<const pdf::Object*> pending{&nested};
    while (!pending.empty()) {
        const pdf::Object* value = pending.back();
        pending.pop_back();
        if (value->is_string()) {
            bytes.append(value->bytes());
        } else if (value->is_array()) {
            for (size_t i = value->array->size(); i-- > 0;) pending.push_back(&(*value->array)[i]);
        }
    }
}

}  // namespace

void append_shown_text_bytes(std::span<const pdf::Object> operands, std::string& bytes) {
    // Strings and arrays of strings and numbers, nearly always: read in place,
    // with no list of what is pending.
    for (const pdf::Object& operand : operands) {
        if (operand.is_string()) {
            bytes.append(operand.bytes());
        } else if (operand.is_array()) {
            for (const pdf::Object& element : *operand.array) {
                if (element.is_string()) bytes.append(element.bytes());
                else if (element.is_array()) append_nested_shown_text_bytes(element, bytes);
            }
        }
    }
}

Result<void, PdfError> ContentExecutor::show_text(const ExecutionFrame& frame, ExecutionState& state,
                                                  const SelectedFont& font, std::string_view bytes) {
    if (!font.reading) {
        TESSORA_TRY(resolved, resolver.resolve(font.font));
        SelectedFont::Reading reading;
        reading.dictionary = resolved && resolved->is_dictionary() ? resolved->dictionary : nullptr;
        if (reading.dictionary) {
            TESSORA_TRY(subtype, resolver.name(*reading.dictionary, "Subtype"));
            if (subtype) reading.kind = font_kind(*subtype);
        }
        font.reading = reading;
    }
    const pdf::Dictionary* dictionary = font.reading->dictionary;
    const FontKind kind = font.reading->kind;
    recorder_->text_shown(place(frame), state, ShownText{bytes, &font, kind});
    if (kind != FontKind::Type3) return {};
    return execute_type3_glyphs(frame, state, font, *dictionary, bytes);
}

// The handlers of one stream's operations.
struct OperationRunner {
    ContentExecutor& executor;
    const ExecutionFrame& frame;
    ExecutionState& state;
    ContentRecorder& recorder;
    // Device colour families (gray, RGB, CMYK bits) whose Default this
    // stream has recorded for good: every later operator of the family would
    // only resolve the same space again, so it is not asked.
    uint8_t defaults_recorded = 0;
    // The bytes of a text operator whose strings must be joined.
    std::string shown_;
    // The font objects this stream selected last, so that switching between
    // a few fonts builds no selection again; replaced in turn.
    std::array<std::shared_ptr<const SelectedFont>, 8> font_objects_;
    size_t next_font_object_ = 0;

    // The bytes a text operator shows: its one string as it stands, or the
    // strings of its operands joined.
    static std::string_view shown_text(std::span<const pdf::Object> operands, std::string& joined) {
        if (operands.size() == 1 && operands[0].is_string()) return operands[0].bytes();
        joined.clear();
        append_shown_text_bytes(operands, joined);
        return joined;
    }

    ContentPlace place() const { return executor.place(frame); }

    // `tell_operands`: whether the recorder hears of these operands.
    Result<void, PdfError> run(std::string_view name, std::span<const pdf::Object> operands, bool tell_operands) {
        if (tell_operands) recorder.operands(place(), name, operands);
        auto op = find_operator(name);
        if (!op) {
            recorder.undefined_operator(place(), name);
            return {};
        }
        return handle(*op, name, operands);
    }

    static const pdf::Object* single_name(std::span<const pdf::Object> operands) {
        return operands.size() == 1 && operands[0].is_name() ? &operands[0] : nullptr;
    }

    Result<void, PdfError> handle(Op op, std::string_view name, std::span<const pdf::Object> operands) {
        GraphicsState& gs = state.current;
        const bool colour = !frame.resources.colour_ignored;
        switch (op) {
            case Op::Other: return {};
            case Op::q: return push_state(operands);
            case Op::Q:
                if (operands.empty() && !state.stack.empty()) {
                    gs = std::move(state.stack.back());
                    state.stack.pop_back();
                    recorder.state_popped(place(), state.stack.size());
                }
                return {};
            case Op::StrokeGray:
            case Op::StrokeCmyk:
            case Op::StrokeRgb:
            case Op::FillGray:
            case Op::FillCmyk:
            case Op::FillRgb: return device_colour(op);
            case Op::StrokeSpace:
            case Op::FillSpace: {
                const pdf::Object* space = single_name(operands);
                if (!colour || !space) return {};
                TESSORA_TRY(selection, executor.record_colour_space(frame, *space, SelectionPlace(frame.location, name)));
                if (op == Op::StrokeSpace) {
                    gs.stroke_colour_set = true;
                    gs.stroke_space = selection.space;
                    gs.stroke_is_pattern = selection.is_pattern;
                } else {
                    gs.fill_colour_set = true;
                    gs.fill_space = selection.space;
                    gs.fill_is_pattern = selection.is_pattern;
                }
                return {};
            }
            case Op::StrokeColourN:
            case Op::FillColourN: {
                const bool pattern = op == Op::StrokeColourN ? gs.stroke_is_pattern : gs.fill_is_pattern;
                if (!colour || !pattern || operands.empty() || !operands.back().is_name()) return {};
                const std::string_view pattern_name = operands.back().bytes();
                TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::Pattern, pattern_name));
                if (!entry) return {};
                return executor.execute_pattern(frame, state, *entry,
                                       frame.location + "/Pattern /" + text::sanitize_utf8(pattern_name));
            }
            case Op::Fill: return paint(operands, false, true);
            case Op::Stroke: return paint(operands, true, false);
            case Op::FillStroke: return paint(operands, true, true);
            case Op::ShowText: return show_text(operands);
            case Op::gs: return graphics_state(operands);
            case Op::ri:
                if (const pdf::Object* intent = single_name(operands)) recorder.rendering_intent(intent->bytes(), frame.location);
                return {};
            case Op::Tf: return select_font(operands);
            case Op::Tr:
                if (operands.size() == 1 && operands[0].is_integer()) gs.render_mode = operands[0].integer;
                return {};
            case Op::sh: return shading(operands);
            case Op::Do: {
                const pdf::Object* xobject = single_name(operands);
                if (!xobject) return {};
                TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::XObject, xobject->bytes()));
                if (!entry) return {};
                return executor.execute_xobject(frame, state, *entry, XObjectContext::Do,
                                       frame.location + "/XObject /" + text::sanitize_utf8(xobject->bytes()));
            }
            case Op::BI:
                if (operands.empty()) recorder.painted(place(), state.marked_content, Painting::InlineImage);
                return {};
            case Op::MarkedContent: return executor.run_marked_content_operator(frame, state, name, operands);
        }
        return {};
    }

    Result<void, PdfError> push_state(std::span<const pdf::Object> operands) {
        if (!operands.empty()) return {};
        if (!within_depth_limit(state.stack.size(), executor.context.limits.max_reference_depth, DepthRule::refuse_at_limit))
            return unexpected(executor.resolver.depth_error());
        state.stack.push_back(state.current);
        recorder.state_pushed(place(), state.stack.size());
        return {};
    }

    Result<void, PdfError> device_colour(Op op) {
        GraphicsState& gs = state.current;
        if (!frame.resources.colour_ignored) {
            std::string_view default_name, device_name;
            uint8_t family = 0;
            switch (op) {
                case Op::StrokeGray:
                case Op::FillGray: default_name = "DefaultGray", device_name = "DeviceGray", family = 1; break;
                case Op::StrokeCmyk:
                case Op::FillCmyk: default_name = "DefaultCMYK", device_name = "DeviceCMYK", family = 4; break;
                default: default_name = "DefaultRGB", device_name = "DeviceRGB", family = 2; break;
            }
            if (!(defaults_recorded & family)) {
                TESSORA_TRY(settled, executor.record_default_colour_space(frame, default_name, device_name));
                if (settled) defaults_recorded |= family;
            }
        }
        if (op == Op::StrokeGray || op == Op::StrokeCmyk || op == Op::StrokeRgb) {
            gs.stroke_colour_set = true;
            gs.stroke_is_pattern = false;
        } else {
            gs.fill_colour_set = true;
            gs.fill_is_pattern = false;
        }
        return {};
    }

    Result<void, PdfError> paint(std::span<const pdf::Object> operands, bool strokes, bool fills) {
        if (operands.empty()) recorder.path_painted(place(), state, strokes, fills);
        return {};
    }

    Result<void, PdfError> show_text(std::span<const pdf::Object> operands) {
        // Nested runs (Type 3 glyphs) show text of their own: the buffer is this run's.
        const std::string_view bytes = shown_text(operands, shown_);
        if (bytes.empty() || !state.current.font) {
            recorder.text_shown(place(), state, ShownText{bytes, nullptr, FontKind::Unknown});
            return {};
        }
        // The state may change while glyph procedures run; keep the font alive.
        const std::shared_ptr<const SelectedFont> font = state.current.font;
        return executor.show_text(frame, state, *font, bytes);
    }

    Result<void, PdfError> graphics_state(std::span<const pdf::Object> operands) {
        const pdf::Object* name = single_name(operands);
        if (!name) return {};
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::ExtGState, name->bytes()));
        if (!entry) return {};
        ResourceKey key = entry->is_reference()
                              ? ResourceKey::object(entry->reference)
                              : direct_resource_key(frame.location, ResourceCategory::ExtGState, name->bytes());
        TESSORA_TRY(resolved, executor.resolver.resolve(*entry));
        if (!resolved || !resolved->is_dictionary()) return {};
        const pdf::Dictionary& dictionary = *resolved->dictionary;
        TESSORA_TRY_VOID(recorder.graphics_state(place(), *resolved, std::move(key)));
        GraphicsState& gs = state.current;
        TESSORA_TRY(stroke_overprint, executor.resolver.boolean(dictionary, "OP"));
        if (stroke_overprint) gs.stroke_overprint = *stroke_overprint;
        TESSORA_TRY(fill_overprint, executor.resolver.boolean(dictionary, "op"));
        if (fill_overprint) gs.fill_overprint = *fill_overprint;
        TESSORA_TRY(mode, executor.resolver.integer(dictionary, "OPM"));
        if (mode) gs.overprint_mode = *mode;
        return {};
    }

    Result<void, PdfError> select_font(std::span<const pdf::Object> operands) {
        GraphicsState& gs = state.current;
        if (operands.size() != 2 || !operands[0].is_name()) {
            gs.font.reset();
            return {};
        }
        const std::string_view name = operands[0].bytes();
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::Font, name));
        if (!entry) {
            gs.font.reset();
            return {};
        }
        // A font object selected again is the selection made before: its
        // label and key depend on the object alone.
        if (entry->is_reference()) {
            for (const std::shared_ptr<const SelectedFont>& known : font_objects_) {
                if (known && known->font.reference == entry->reference) {
                    gs.font = known;
                    return {};
                }
            }
        }
        auto font = std::make_shared<SelectedFont>();
        font->font = *entry;
        if (entry->is_reference()) {
            font->label = "font object " + std::to_string(entry->reference.object_number) + " " +
                          std::to_string(entry->reference.generation);
            font->key = ResourceKey::object(entry->reference);
            font_objects_[next_font_object_] = font;
            next_font_object_ = (next_font_object_ + 1) % font_objects_.size();
        } else {
            font->label = "direct font /" + text::sanitize_utf8(name) + " in " + frame.location;
            font->key = direct_resource_key(frame.location, ResourceCategory::Font, name);
        }
        gs.font = std::move(font);
        return {};
    }

    Result<void, PdfError> shading(std::span<const pdf::Object> operands) {
        const pdf::Object* name = single_name(operands);
        if (frame.resources.colour_ignored || !name) return {};
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::Shading, name->bytes()));
        if (!entry) return {};
        TESSORA_TRY(resolved, executor.resolver.resolve(*entry));
        if (!resolved || !resolved->is_dictionary()) return {};
        recorder.painted(place(), state.marked_content, Painting::Shading);
        if (const pdf::Object* space = resolved->dictionary->find("ColorSpace")) {
            TESSORA_TRY_VOID(executor.record_colour_space(frame, *space,
                                                frame.location + "/Shading /" + text::sanitize_utf8(name->bytes())));
        }
        return {};
    }
};

Result<void, PdfError> ContentExecutor::execute_contents(const pdf::Object& contents, const ContentResources& resources,
                                                         ExecutionState& state, const std::string& location,
                                                         ContentRole role) {
    return enter_contents(contents, resources, state, location, role, false);
}

Result<void, PdfError> ContentExecutor::enter_contents(const pdf::Object& contents, const ContentResources& resources,
                                                       ExecutionState& state, const std::string& location,
                                                       ContentRole role, bool charged) {
    const std::optional<PdfObjectId> id = stored_reference(&contents);
    // Depth and cycle in one step. Only nested content goes on the running
    // path: page content and the elements of a /Contents array are counted
    // but never cut. Content met again on its own path is cut quietly and
    // free of charge, however deep.
    const auto level = running.enter(role == ContentRole::Nested ? id : std::nullopt, native_depth_,
                                     context.limits.max_reference_depth, DepthRule::refuse_deeper_than_limit,
                                     FirstRefusal::cycle);
    if (level.entry() == PathEntry::cycle) {
        note_cut(*id);
        return {};
    }
    // Content reached along many paths multiplies work only when what starts
    // it runs again itself; first runs are bounded by the decoded bytes.
    if (charged) TESSORA_TRY_VOID(resolver.charge());
    if (!level.entered()) return unexpected(resolver.depth_error());
    if (role == ContentRole::Nested && id && !replays_->active.empty()) replays_->active.back()->entered.insert(*id);
    TESSORA_TRY(resolved, resolver.resolve(contents));
    if (!resolved) return {};
    if (resolved->is_array()) {
        for (const pdf::Object& element : *resolved->array)
            TESSORA_TRY_VOID(enter_contents(element, resources, state, location, role, false));
        return {};
    }
    if (!resolved->is_stream()) return {};
    return execute_stream(*resolved->stream, id, resources, state, location, role);
}

// The number and name limits of a running stream are taken by its lexer as
// the run goes, and recorded as though the whole stream had been read before
// it ran: their finding lists keep the first values they get, so before
// nested content can record its own, the rest of the stream is read for them
// at once.
class RunningLimitFacts {
public:
    RunningLimitFacts(std::string_view bytes, std::span<const InlineImageSpan> images, ContentLexer& lexer,
                      const ValueThresholds& thresholds, std::optional<PdfObjectId> id, const std::string& location,
                      ContentRecorder& recorder)
        : bytes_(bytes),
          images_(images),
          lexer_(lexer),
          collector_(facts_, thresholds),
          id_(id),
          location_(location),
          recorder_(recorder) {
        lexer_.collect_limit_facts(&collector_);
    }
    RunningLimitFacts(const RunningLimitFacts&) = delete;
    RunningLimitFacts& operator=(const RunningLimitFacts&) = delete;

    void settle() {
        if (settled_) return;
        settled_ = true;
        lexer_.collect_limit_facts(nullptr);
        collect_word_limit_facts(bytes_, collector_, lexer_.position(), images_);
        recorder_.syntax_facts(facts_, id_, location_);
    }

private:
    std::string_view bytes_;
    std::span<const InlineImageSpan> images_;
    ContentLexer& lexer_;
    SyntaxLimitFacts facts_;
    LimitFactsCollector collector_;
    std::optional<PdfObjectId> id_;
    const std::string& location_;
    ContentRecorder& recorder_;
    bool settled_ = false;
};

Result<void, PdfError> ContentExecutor::execute_nested_content(const ExecutionFrame& parent, const pdf::Object& contents,
                                                               const ContentResources& resources,
                                                               ExecutionState& state, const std::string& location) {
    if (parent.limit_facts) parent.limit_facts->settle();
    return enter_contents(contents, resources, state, location, ContentRole::Nested, parent.running_again);
}

namespace {

// Page content decoded ahead on the worker pool: each stream up to this size,
// all of one batch up to this total.
constexpr size_t kMaxPrefetchedStreamBytes = size_t(1) << 20;
constexpr size_t kMaxPrefetchedBytes = size_t(16) << 20;
constexpr size_t kMaxPrefetchedStreams = 256;
// Nested content prepared and kept for another context, in bytes.
constexpr size_t kMaxKeptContentBytes = size_t(32) << 20;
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
constexpr size_t kRecordBytesPerStep = 512;
// What a kept entry costs to hold beyond its text, roughly.
constexpr size_t kRecordEntryBytes = 96;

// The same value as stored: a reference by its id, a container by its
// storage (as ObjectKey knows them), anything else by its value.
bool same_stored_value(const pdf::Object& a, const pdf::Object& b) {
    const std::optional<ObjectKey> key = ObjectKey::of(a);
    if (key || ObjectKey::of(b)) return key == ObjectKey::of(b);
    return a == b;
}

bool same_font(const std::shared_ptr<const SelectedFont>& a, const std::shared_ptr<const SelectedFont>& b) {
    if (!a || !b) return !a && !b;
    return a == b || (same_stored_value(a->font, b->font) && a->label == b->label && a->key == b->key);
}

bool same_graphics_state(const GraphicsState& a, const GraphicsState& b) {
    return same_font(a.font, b.font) && a.render_mode == b.render_mode && a.overprint_mode == b.overprint_mode &&
           a.stroke_is_pattern == b.stroke_is_pattern && a.fill_is_pattern == b.fill_is_pattern &&
           a.stroke_overprint == b.stroke_overprint && a.fill_overprint == b.fill_overprint &&
           same_stored_value(a.stroke_space, b.stroke_space) && same_stored_value(a.fill_space, b.fill_space) &&
           a.stroke_colour_set == b.stroke_colour_set && a.fill_colour_set == b.fill_colour_set;
}

bool same_state(const ExecutionState& a, const ExecutionState& b) {
    return same_graphics_state(a.current, b.current) &&
           std::equal(a.stack.begin(), a.stack.end(), b.stack.begin(), b.stack.end(), same_graphics_state) &&
           a.marked_content == b.marked_content;
}


// Fonts a run selected are labelled at its marker: at the place it ran they
// carry that place.
void place_fonts(ExecutionState& state, std::string_view marker, std::string_view location) {
    auto place = [&](std::shared_ptr<const SelectedFont>& font) {
        if (!font) return;
        const bool keyed_by_place = !font->key.is_object() && font->key.text_key().find(marker) != std::string::npos;
        if (!keyed_by_place && font->label.find(marker) == std::string::npos) return;
        auto placed = std::make_shared<SelectedFont>(*font);
        placed->label = with_location(font->label, marker, location);
        if (keyed_by_place) placed->key = ResourceKey::text(with_location(font->key.text_key(), marker, location));
        font = std::move(placed);
    };
    place(state.current.font);
    for (GraphicsState& saved : state.stack) place(saved.font);
}

}  // namespace

bool ContentExecutor::ReplayContext::matches(const ContentResources& now, const ExecutionState& now_state,
                                             ContentRole now_role) const {
    return role == now_role && resources == now.resources && resources_inherited == now.resources_inherited &&
           real_content == now.real_content && colour_ignored == now.colour_ignored &&
           glyph_procedure == now.glyph_procedure && same_state(state, now_state);
}

void ContentExecutor::prefetch(std::span<const core::page_tree::PageEntry> pages) {
    struct Wanted {
        PdfObjectId id;
        const pdf::Stream* stream;
    };
    std::vector<Wanted> wanted;
    std::unordered_set<PdfObjectId> seen;
    auto want = [&](const pdf::Object& value) {
        const std::optional<PdfObjectId> id = stored_reference(&value);
        if (!id || wanted.size() >= kMaxPrefetchedStreams || started_.contains(*id) || prefetched_.contains(*id) ||
            context.decoded_streams.find(*id) || !seen.insert(*id).second)
            return;
        const pdf::Object* stream = context.document.find(*id);
        if (stream && stream->is_stream()) wanted.push_back({*id, stream->stream});
    };
    for (const core::page_tree::PageEntry& entry : pages) {
        const pdf::Dictionary* page = entry.resolve(context.document);
        const pdf::Object* contents = page ? page->find("Contents") : nullptr;
        if (!contents) continue;
        want(*contents);
        auto resolved = resolver.resolve(*contents);
        if (!resolved || !*resolved || !(*resolved)->is_array()) continue;
        for (const pdf::Object& element : *(*resolved)->array) {
            if (wanted.size() >= kMaxPrefetchedStreams) break;
            want(element);
        }
    }
    if (wanted.size() < 2) return;

    // Decoded in parallel, each under a small limit and all under a total:
    // what does not fit is decoded when it runs, as without prefetching.
    const size_t limit = std::min(context.limits.max_decoded_stream_size, kMaxPrefetchedStreamBytes);
    std::vector<std::optional<Prefetched>> done(wanted.size());
    std::atomic<size_t> total = 0;
    pdf::run_parallel(wanted.size(), [&](size_t i) {
        auto decoded = decode_content_bytes(context.document, *wanted[i].stream, limit);
        if (!decoded || total.fetch_add(decoded->bytes.size()) + decoded->bytes.size() > kMaxPrefetchedBytes) return;
        const size_t counted_size = decoded->counted_size;
        done[i] = Prefetched{
            prepare_content(std::make_shared<const std::string>(std::move(decoded->bytes)), thresholds_), counted_size};
    });
    for (size_t i = 0; i < wanted.size(); ++i)
        if (done[i]) prefetched_.emplace(wanted[i].id, std::move(*done[i]));
}

Result<std::shared_ptr<const PreparedContent>, PdfError> ContentExecutor::prepared_content(
    const pdf::Stream& stream, std::optional<PdfObjectId> id, bool keep) {
    if (id) {
        auto it = prepared_.find(*id);
        if (it != prepared_.end()) return it->second;
    }
    std::shared_ptr<const PreparedContent> prepared;
    if (auto fetched = id ? prefetched_.extract(*id) : decltype(prefetched_)::node_type{}) {
        TESSORA_TRY_VOID(count_content_size(fetched.mapped().counted_size, id, context.limits, context.decoded_streams));
        prepared = std::move(fetched.mapped().prepared);
    } else {
        TESSORA_TRY(bytes, decode_content_stream_cached(context.document, stream, id, context.limits,
                                                        context.decoded_streams, false));
        prepared = prepare_content(std::move(bytes), thresholds_);
    }
    // Content drawn again in the same context is replayed; what is kept
    // serves content drawn again in a new context.
    const size_t size = prepared->bytes ? prepared->bytes->size() : 0;
    if (id && keep && prepared_size_ + size <= kMaxKeptContentBytes) {
        prepared_size_ += size;
        prepared_.emplace(*id, prepared);
    }
    return prepared;
}

Result<void, PdfError> ContentExecutor::execute_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                                       const ContentResources& resources, ExecutionState& state,
                                                       const std::string& location, ContentRole role) {
    // Most content is drawn once: a record is made when a stream starts again.
    if (!id || !replay_ || started_.insert(*id).second)
        return run_stream(stream, id, resources, state, location, role, false);
    TESSORA_TRY(record, replayable_record(*id, resources, state, role));
    if (record) return replay(*record, state, location);
    return record_stream(stream, *id, resources, state, location, role);
}

Result<const ContentExecutor::ContentRecord*, PdfError> ContentExecutor::replayable_record(PdfObjectId id,
                                                                          const ContentResources& resources,
                                                                          const ExecutionState& state,
                                                                          ContentRole role) {
    auto found = replays_->records.find(id);
    if (found == replays_->records.end()) return nullptr;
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
    ++replays_->count;
    if (!replays_->active.empty()) {
        replays_->active.back()->add(record.conditions);
        if (record.page) replays_->active.back()->reads_structure = true;
    }
    const std::string marker = location_marker(record.level);
    recorder_->merge(*record.record, MergePlace{marker, location, current_object, page_number, form_path});
    state = record.exit;
    place_fonts(state, marker, location);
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
    record.level = replays_->active.size() + 1;
    record.depth = native_depth_;
    record.record = recorder_->nested();
    const std::string marker = location_marker(record.level);

    ContentRecorder* const outer = recorder_;
    recorder_ = record.record.get();
    replays_->active.push_back(&record.conditions);
    Result<void, PdfError> result = run_stream(stream, id, resources, state, marker, role, true);
    replays_->active.pop_back();
    recorder_ = outer;
    if (!result) return result;

    if (!replays_->active.empty()) replays_->active.back()->add(record.conditions);
    if (record.conditions.reads_structure) record.page = current_object;
    recorder_->merge(*record.record, MergePlace{marker, location, current_object, page_number, form_path});
    record.exit = state;
    place_fonts(state, marker, location);
    keep_record(id, std::move(record));
    return {};
}

void ContentExecutor::keep_record(PdfObjectId id, ContentRecord record) {
    std::vector<ContentRecord>& kept = replays_->records[id];
    if (kept.size() >= kMaxRecordsPerStream) return;
    const RecordingSize size = record.record->size();
    record.steps = size.entries / kRecordEntriesPerStep + size.bytes / kRecordBytesPerStep;
    const size_t held = size.bytes + size.entries * kRecordEntryBytes;
    if (replays_->records_size + held > kMaxRecordBytes) return;
    replays_->records_size += held;
    record.record->keep_for_replay();
    kept.push_back(std::move(record));
}

Result<void, PdfError> ContentExecutor::run_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                                   const ContentResources& resources, ExecutionState& state,
                                                   const std::string& location, ContentRole role, bool keep) {
    TESSORA_TRY(prepared, prepared_content(stream, id, keep));
    const bool running_again = role == ContentRole::Nested && (!id || !executed_.insert(*id).second);
    // Content drawn again where no record of it replays runs again, and a
    // few bytes that draw it can start it on every page: each such run is
    // charged by its size, as replays are, so that the work repeated runs
    // add is bounded by the step budget (small streams run free).
    if (running_again && prepared->bytes) {
        if (const size_t steps = prepared->bytes->size() / kRecordBytesPerStep) TESSORA_TRY_VOID(resolver.charge(steps));
    }
    // An uncoloured glyph takes the colour of the text that shows it.
    ContentResources in_force = resources;
    if (resources.glyph_procedure && prepared->opens_uncoloured_glyph) in_force.colour_ignored = true;
    ResourceLookup lookup(resolver, in_force, page_lookup_log());
    // The level of this content is held: the depth is one less.
    ExecutionFrame frame{in_force, lookup, location, id, native_depth_ - 1, running_again};
    ContentRecorder& recorder = *recorder_;

    if (!prepared->images.empty()) {
        const std::string image_location = location + "/inline image";
        for (const InlineImage& image : prepared->images) {
            if (!in_force.colour_ignored && image.colour_space) {
                pdf::Object name = pdf::Object::make_name(*image.colour_space);
                TESSORA_TRY_VOID(record_colour_space(frame, name, image_location));
            }
            recorder.inline_image(image, image_location);
        }
    }
    if (!prepared->balanced) return {};
    recorder.syntax_facts(prepared->syntax_facts, id, location);
    if (!prepared->decodable) {
        SyntaxLimitFacts word_facts;
        LimitFactsCollector collector(word_facts, thresholds_);
        collect_word_limit_facts(*prepared->bytes, collector, 0, prepared->image_spans);
        recorder.syntax_facts(word_facts, id, location);
        return {};
    }

    const std::string_view bytes = *prepared->bytes;
    ContentLexer lexer(bytes);
    RunningLimitFacts limit_facts(bytes, prepared->image_spans, lexer, thresholds_, id, location, recorder);
    frame.limit_facts = &limit_facts;
    TESSORA_TRY_VOID(run_content(lexer, prepared->image_spans, frame, state));
    limit_facts.settle();

    recorder.inherited_resources(place(frame), lookup.inherited_names());
    return {};
}

namespace {

// The tokens of one stream read as operands: numbers, names and strings
// directly, the first array of an operator whose elements are all of those
// (TJ's array) into storage reused by every operator, other arrays and
// dictionaries through the object reader's parser.
class OperandReader {
public:
    OperandReader(std::string_view bytes, ContentLexer& lexer, const ValueThresholds& thresholds)
        : bytes_(bytes), lexer_(lexer), thresholds_(thresholds) {}

    [[gnu::always_inline]] pdf::lex::Token next() { return lexer_.next(); }

    // The scalar a token stands for, written into `out`; false for anything
    // else. Operands are written where they stay: a value built aside and
    // copied in at once is read back before its stores have landed.
    [[gnu::always_inline]] bool scalar(const pdf::lex::Token& token, pdf::Object& out) {
        using pdf::lex::TokenType;
        switch (token.type) {
            case TokenType::Integer: out = pdf::Object::make_integer(token.integer); return true;
            case TokenType::Real: out = pdf::Object::make_real(token.real); return true;
            case TokenType::LiteralString:
                // Most strings stand as written, which the lexer saw while it read them.
                if (!lexer_.string_as_written()) return scalar_decoded(token, out);
                out = pdf::Object::make_string(token.text);
                return true;
            default: return scalar_decoded(token, out);
        }
    }

    // The scalars that may need decoding; the rare ones kept out of line.
    [[gnu::noinline]] bool scalar_decoded(const pdf::lex::Token& token, pdf::Object& out) {
        using pdf::lex::TokenType;
        switch (token.type) {
            case TokenType::Name: {
                std::string_view name = pdf::lex::decode_name(token.text, scratch_);
                if (name.data() != token.text.data()) name = keep(name);
                out = pdf::Object::make_name(name);
                return true;
            }
            case TokenType::LiteralString:
                out = pdf::Object::make_string(keep(pdf::lex::decode_literal_string(token.text, scratch_)));
                return true;
            case TokenType::HexString: {
                auto text = decode_hex(token.text);
                if (!text) return false;
                out = pdf::Object::make_string(*text);
                return true;
            }
            case TokenType::Keyword:
                if (token.text == "true") out = pdf::Object::make_bool(true);
                else if (token.text == "false") out = pdf::Object::make_bool(false);
                else if (token.text == "null") out = pdf::Object::null();
                else return false;
                return true;
            default: return false;
        }
    }

    // The array or dictionary that `token` opens; none when it does not read.
    // `beyond` is set when the value may lie beyond the thresholds: an array
    // of scalars is told by its elements, any other container is walked.
    std::optional<pdf::Object> container(const pdf::lex::Token& token, bool& beyond) {
        if (token.type == pdf::lex::TokenType::ArrayOpen && !flat_array_taken_) {
            if (auto flat = flat_array(beyond)) return flat;
        }
        beyond = true;
        if (!parser_) {
            parser_.emplace(arena_, bytes_);
            parser_->set_references_allowed(false);
        }
        pdf::lex::Lexer lexer(bytes_, token.start);
        auto parsed = parser_->parse_value(lexer);
        // The object reader's lexer takes no limit facts: the raw bytes of
        // what it read give them.
        if (LimitFactsCollector* facts = lexer_.limit_facts())
            collect_word_limit_facts(bytes_.substr(0, lexer.position()), *facts, token.start);
        lexer_.seek(lexer.position());
        if (!parsed) return std::nullopt;
        return *parsed;
    }

    // The operator has run: its operands' reused storage is free again.
    void operator_done() {
        flat_array_taken_ = false;
        kept_ = 0;
    }

private:
    // Decoded bytes that live until the operator has run: in storage every
    // operator reuses while they fit, else in the arena of the run.
    std::string_view keep(std::string_view bytes) {
        if (bytes.size() > store_.size() - kept_) {
            // Nothing views the storage before the operator's first string.
            if (kept_ != 0 || bytes.size() > kMaxStoreSize) return arena_.store_bytes(bytes);
            store_.resize(std::max({bytes.size(), 2 * store_.size(), size_t(1024)}));
        }
        char* out = store_.data() + kept_;
        std::copy(bytes.begin(), bytes.end(), out);
        kept_ += bytes.size();
        return std::string_view(out, bytes.size());
    }

    // The object reader's hexadecimal strings: white space passed over, an odd
    // final digit completed with 0, any other byte refused.
    std::optional<std::string_view> decode_hex(std::string_view hex) {
        // Grown, never shrunk: growing fills bytes that are written over anyway.
        if (hex_.size() < hex.size() / 2 + 1) hex_.resize(hex.size() / 2 + 1);
        char* const out = hex_.data();
        size_t length = 0;
        const char* p = hex.data();
        const char* const end = p + hex.size();
        while (p != end) {
#if defined(__SSE2__)
            // Sixteen digits in a row make eight bytes: the high nibble of
            // each pair shifted up in its 16-bit lane, the pairs packed.
            __m128i nibbles;
            if (end - p >= 16 && hex_digit_block(p, nibbles)) {
                const __m128i high = _mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4);
                const __m128i low = _mm_srli_epi16(nibbles, 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length),
                                 _mm_packus_epi16(_mm_or_si128(high, low), _mm_setzero_si128()));
                length += 8;
                p += 16;
                continue;
            }
#endif
            // Two digits in a row, nearly always.
            if (end - p >= 2) {
                const uint8_t first = kHexStringBytes[uint8_t(p[0])];
                const uint8_t second = kHexStringBytes[uint8_t(p[1])];
                if ((first | second) < 16) {
                    out[length++] = char(first << 4 | second);
                    p += 2;
                    continue;
                }
            }
            const uint8_t high = kHexStringBytes[uint8_t(*p++)];
            if (high >= 16) {
                if (high == kHexOther) return std::nullopt;
                continue;
            }
            for (;;) {
                if (p == end) {
                    out[length++] = char(high << 4);
                    return keep(std::string_view(out, length));
                }
                const uint8_t low = kHexStringBytes[uint8_t(*p++)];
                if (low < 16) {
                    out[length++] = char(high << 4 | low);
                    break;
                }
                if (low == kHexOther) return std::nullopt;
            }
        }
        return keep(std::string_view(out, length));
    }

    static constexpr size_t kMaxStoreSize = 64 * 1024;

    std::optional<pdf::Object> flat_array(bool& beyond) {
        items_.clear();
        bool item_beyond = false;
        for (;;) {
            const pdf::lex::Token token = lexer_.next();
            if (token.type == pdf::lex::TokenType::ArrayClose) break;
            pdf::Object& item = items_.emplace_back();
            if (!scalar(token, item)) return std::nullopt;
            item_beyond |= may_lie_beyond(item, thresholds_);
        }
        if (item_beyond) beyond = true;
        flat_array_taken_ = true;
        flat_ = pdf::Array{std::span<const pdf::Object>(items_)};
        return pdf::Object::make_array(&flat_);
    }

    std::string_view bytes_;
    ContentLexer& lexer_;
    const ValueThresholds& thresholds_;
    // Decoded strings and parsed containers of this run; names and strings
    // without escapes view the bytes.
    pdf::ObjectArena arena_;
    std::optional<pdf::ObjectParser> parser_;
    std::string scratch_;
    std::string hex_;
    std::vector<pdf::Object> items_;
    pdf::Array flat_;
    bool flat_array_taken_ = false;
    std::string store_;
    size_t kept_ = 0;
};

}  // namespace

Result<void, PdfError> ContentExecutor::run_content(ContentLexer& lexer, std::span<const InlineImageSpan> images,
                                                    const ExecutionFrame& frame, ExecutionState& state) {
    using pdf::lex::TokenType;
    // A copy on the stack: the compiler keeps it at hand for every operand.
    const ValueThresholds thresholds = thresholds_;
    OperandReader reader(lexer.bytes(), lexer, thresholds);
    std::vector<pdf::Object> operands;
    // Whether the recorder hears of the operands read so far.
    const bool tell_every_operand = recorder_->hears_every_operand();
    bool operands_beyond = false;
    size_t next_image = 0;
    OperationRunner runner{*this, frame, state, *recorder_, 0, {}, {}};
    for (;;) {
        const pdf::lex::Token token = reader.next();
        switch (token.type) {
            case TokenType::End: return {};  // operands without an operator are dropped
            case TokenType::Error: return {};  // the syntax check let no such stream run
            case TokenType::ArrayOpen:
            case TokenType::DictOpen: {
                auto value = reader.container(token, operands_beyond);
                if (!value) return {};  // the syntax check let no such stream run
                operands.push_back(*value);
                continue;
            }
            case TokenType::Keyword: {
                // Operators have at most three bytes; true, false and null more.
                if (token.text.size() > 3) {
                    if (reader.scalar(token, operands.emplace_back())) {
                        operands_beyond |= may_lie_beyond(operands.back(), thresholds);
                        continue;
                    }
                    operands.pop_back();
                }
                // The glyph metrics of d0 and d1 mean nothing to the rules:
                // they run as n, the operator that does nothing.
                const std::string_view op = token.text == "d0" || token.text == "d1" ? "n" : token.text;
                const bool tell_operands = tell_every_operand ? !operands.empty() : operands_beyond;
                TESSORA_TRY_VOID(runner.run(op, operands, tell_operands));
                operands.clear();
                operands_beyond = false;
                reader.operator_done();
                // An inline image runs as BI; its header and data were read
                // before the stream ran.
                while (next_image < images.size() && images[next_image].start < token.start) ++next_image;
                if (next_image < images.size() && images[next_image].start == token.start)
                    lexer.seek(images[next_image++].end);
                continue;
            }
            default: {
                pdf::Object& operand = operands.emplace_back();
                if (!reader.scalar(token, operand)) return {};  // the syntax check let no such stream run
                operands_beyond |= may_lie_beyond(operand, thresholds);
            }
        }
    }
}

}  // namespace tessora::content
