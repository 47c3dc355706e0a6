// The interpreter's dispatch of operators and its run loop: each stream's
// operands read and each operator handled as it is met, with the steps that
// start content from content.
#include "content/interpreter.h"

#include "base/depth_guard.h"
#include "content/nested_execution.h"
#include "content/operand_reader.h"
#include "content/read_ahead.h"
#include "content/shown_text.h"
#include "pdf/lexer.h"
#include "text/utf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace tessora::content {

namespace {

enum class Op : uint8_t {
    Undefined,  // not an operator of PDF 1.4
    Other,      // defined by PDF 1.4, nothing to do here
    // d0 and d1: the glyph metrics mean nothing to the rules, and they run
    // as n, the operator that does nothing.
    GlyphMetrics,
    q, Q,
    // The device colour operators, strokes first, each family in the order
    // of its bit (kDeviceFamily).
    StrokeGray, StrokeRgb, StrokeCmyk, FillGray, FillRgb, FillCmyk,
    StrokeSpace, FillSpace, StrokeColourN, FillColourN,
    Fill, Stroke, FillStroke,
    ShowText,
    gs, ri, Tf, Tr, sh, Do, BI,
    MarkedContent,
};

constexpr uint8_t kGray = 1, kRgb = 2, kCmyk = 4;
// The family of a device colour operator, by its distance from StrokeGray.
constexpr std::array<uint8_t, 6> kDeviceFamily = {kGray, kRgb, kCmyk, kGray, kRgb, kCmyk};

// Operators of at most three bytes packed with their length into one number.
constexpr uint32_t operator_code(std::string_view op) {
    uint32_t code = uint32_t(op.size()) << 24;
    for (size_t i = 0; i < op.size(); ++i) code |= uint32_t(uint8_t(op[i])) << (16 - 8 * i);
    return code;
}

struct OperatorEntry {
    uint32_t code = 0;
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
    OperatorEntry{operator_code("d0"), Op::GlyphMetrics},
    OperatorEntry{operator_code("d1"), Op::GlyphMetrics},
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

// The operators by their bytes, in tables built at compile time, so that
// finding one is a load or two: every operation finds its operator.
// An operator of one byte is found by that byte; one of two bytes by its
// second byte in the row of its first (row 0 holds none, for the first bytes
// that start no operator); the few of three bytes by their codes.
constexpr size_t operator_count(size_t length) {
    size_t count = 0;
    for (const OperatorEntry& entry : kOperators) count += entry.code >> 24 == length;
    return count;
}

constexpr uint8_t code_byte(uint32_t code, size_t at) { return uint8_t(code >> (16 - 8 * at)); }

struct OperatorTables {
    std::array<Op, 256> one_byte{};
    std::array<uint8_t, 256> two_byte_row{};
    // At most one row for each operator of two bytes, and the row of none.
    std::array<std::array<Op, 256>, operator_count(2) + 1> two_byte{};
    std::array<OperatorEntry, operator_count(3)> three_byte{};
};

constexpr OperatorTables kOperatorTables = [] {
    OperatorTables tables;
    size_t rows = 1;
    size_t three = 0;
    for (const OperatorEntry& entry : kOperators) {
        const uint8_t first = code_byte(entry.code, 0);
        switch (entry.code >> 24) {
            case 1: tables.one_byte[first] = entry.op; break;
            case 2: {
                uint8_t& row = tables.two_byte_row[first];
                if (row == 0) row = uint8_t(rows++);
                tables.two_byte[row][code_byte(entry.code, 1)] = entry.op;
                break;
            }
            default: tables.three_byte[three++] = entry;
        }
    }
    return tables;
}();

Op find_operator(std::string_view op) {
    const char* const bytes = op.data();
    switch (op.size()) {
        case 1: return kOperatorTables.one_byte[uint8_t(bytes[0])];
        case 2: return kOperatorTables.two_byte[kOperatorTables.two_byte_row[uint8_t(bytes[0])]][uint8_t(bytes[1])];
        case 3: {
            const uint32_t code = 3u << 24 | uint32_t(uint8_t(bytes[0])) << 16 | uint32_t(uint8_t(bytes[1])) << 8 |
                                  uint32_t(uint8_t(bytes[2]));
            for (const OperatorEntry& entry : kOperatorTables.three_byte)
                if (entry.code == code) return entry.op;
            return Op::Undefined;
        }
        default: return Op::Undefined;
    }
}

}  // namespace

ContentInterpreter::ContentInterpreter(const InspectionContext& context, ContentRecorder& recorder,
                                       OwnedObjects storage, ContentReplay replay)
    : context_(context),
      resolver_(context.resolver()),
      storage_(std::move(storage)),
      recorder_(&recorder),
      thresholds_(recorder.value_thresholds()),
      replays_(replay),
      contents_(context) {}

uint64_t ContentInterpreter::start_page(std::optional<PdfObjectId> page) {
    current_page_ = page;
    return ++page_number_;
}

const Resolver& ContentInterpreter::resolver() const { return resolver_; }

ContentRecorder& ContentInterpreter::recorder() { return *recorder_; }

size_t ContentInterpreter::replays() const { return replays_.count(); }

ContentPlace ContentInterpreter::place(const std::string& location, std::optional<PdfObjectId> id,
                                       bool real_content) const {
    return ContentPlace{resolver_, location, id, current_page_, page_number_, real_content, form_path_};
}

ColourContext ContentInterpreter::colour_context() {
    return ColourContext{resolver_, storage_, *recorder_, replays_.page_lookup_log()};
}

ReplaySite ContentInterpreter::replay_site() const {
    return ReplaySite{resolver_, *recorder_, running_, native_depth_, current_page_, page_number_, form_path_};
}

NestedContext ContentInterpreter::nested_context() {
    return NestedContext{*this,         resolver_,    direct_keys_, *recorder_,       running_,
                         form_path_,    type3_fonts_, replays_,     colour_context(), current_page_,
                         page_number_,  native_depth_, context_.limits.max_reference_depth};
}

Result<void, PdfError> ContentInterpreter::execute_appearance_entry(const pdf::Object& entry,
                                                                    const pdf::Dictionary* page_resources,
                                                                    const std::string& location) {
    return content::execute_appearance_entry(nested_context(), entry, page_resources, location);
}

void ContentInterpreter::prefetch(std::span<const core::page_tree::PageEntry> pages) {
    contents_.prefetch(pages, [this](PdfObjectId id) { return replays_.started(id); });
}

bool is_pdf14_operator(std::string_view op) { return find_operator(op) != Op::Undefined; }

Result<void, PdfError> ContentInterpreter::read_font(const SelectedFont& font) {
    TESSORA_TRY(resolved, resolver_.resolve(font.font));
    SelectedFont::Reading reading;
    reading.dictionary = resolved && resolved->is_dictionary() ? resolved->dictionary : nullptr;
    if (reading.dictionary) {
        TESSORA_TRY(subtype, resolver_.name(*reading.dictionary, "Subtype"));
        if (subtype) reading.kind = font_kind(*subtype);
    }
    font.reading = reading;
    return {};
}

struct ContentInterpreter::OperationRunner {
    ContentInterpreter& interpreter;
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
    // a few fonts builds no selection again; replaced in turn. Each is the
    // validation's selection of its object (selected_fonts_), which stays.
    using KnownFont = const std::shared_ptr<const SelectedFont>*;
    std::array<KnownFont, 8> font_objects_{};
    size_t next_font_object_ = 0;
    // Font objects this stream selected by a short name of its own resources:
    // the name finds the same entry again with no effect until the lookup
    // forgets what it found, so Tf takes the selection as it stands.
    // Replaced in turn.
    struct NamedFont {
        uint64_t tag = 0;  // of the name, which it tells alone
        KnownFont font = nullptr;  // null: the slot is free
    };
    std::array<NamedFont, 4> named_fonts_{};
    size_t next_named_font_ = 0;
    // The lookup's count of forgets the named fonts were found under.
    uint64_t named_fonts_forgets_ = 0;
    // The DefaultGray in force for this stream, if any, once painting with
    // the initial colour has asked: the resources do not change while it runs.
    std::optional<std::optional<pdf::Object>> default_gray_ = std::nullopt;

    // The error that ended the run, when a handler returned false.
    PdfError error{};

    ContentPlace place() const { return interpreter.place(frame); }

    // A handler's Result as the run loop takes it: false keeps the error.
    // Handlers that only set a field or hand on an event return true
    // themselves, and most operations are theirs: no Result is built and
    // taken apart for them.
    [[gnu::always_inline]] bool ok(Result<void, PdfError>&& result) {
        if (result) [[likely]]
            return true;
        error = std::move(result).error();
        return false;
    }

    // `tell_operands`: whether the recorder hears of these operands. False
    // when the operation failed, with the error in `error`.
    [[gnu::always_inline]] bool run(std::string_view name, std::span<const pdf::Object> operands,
                                    bool tell_operands) {
        const Op op = find_operator(name);
        if (tell_operands) recorder.operands(place(), op == Op::GlyphMetrics ? "n" : name, operands);
        // One switch decides, and most operators have nothing to do here.
        return handle(op, name, operands);
    }

    static const pdf::Object* single_name(std::span<const pdf::Object> operands) {
        return operands.size() == 1 && operands[0].is_name() ? &operands[0] : nullptr;
    }

    // Inline in the run loop: every operation passes through it.
    [[gnu::always_inline]] bool handle(Op op, std::string_view name, std::span<const pdf::Object> operands) {
        GraphicsState& gs = state.current;
        switch (op) {
            case Op::Other:
            case Op::GlyphMetrics: return true;
            case Op::Undefined: recorder.undefined_operator(place(), name); return true;
            case Op::q: return push_state(operands);
            case Op::Q:
                if (operands.empty() && !state.stack.empty()) {
                    gs = std::move(state.stack.back());
                    state.stack.pop_back();
                    recorder.state_popped(place(), state.stack.size());
                }
                return true;
            case Op::StrokeGray:
            case Op::StrokeRgb:
            case Op::StrokeCmyk:
            case Op::FillGray:
            case Op::FillRgb:
            case Op::FillCmyk: return device_colour(op);
            case Op::StrokeSpace:
            case Op::FillSpace: return ok(colour_space(op, name, operands));
            case Op::StrokeColourN:
            case Op::FillColourN: return ok(pattern_colour(op, operands));
            case Op::Fill: return paint(operands, false, true);
            case Op::Stroke: return paint(operands, true, false);
            case Op::FillStroke: return paint(operands, true, true);
            case Op::ShowText: return show_text(operands);
            case Op::gs: return ok(graphics_state(operands));
            case Op::ri:
                if (const pdf::Object* intent = single_name(operands)) recorder.rendering_intent(intent->bytes(), frame.location);
                return true;
            case Op::Tf: return select_font(operands);
            case Op::Tr:
                if (operands.size() == 1 && operands[0].is_integer()) gs.render_mode = operands[0].integer;
                return true;
            case Op::sh: return ok(shading(operands));
            case Op::Do: return ok(invoke_xobject(operands));
            case Op::BI:
                if (operands.empty()) recorder.painted(place(), state.marked_content, Painting::InlineImage);
                return true;
            case Op::MarkedContent: return ok(marked_content(name, operands));
        }
        // Every operator found is one of the above.
        __builtin_unreachable();
    }

    // Where a device colour operator looks its Default up: names found
    // through the page are no inherited resources of the stream.
    ColourSpaceScope device_operator_scope() const {
        return ColourSpaceScope{frame.resources.resources, frame.resources.page_resources, false, nullptr};
    }

    // Asked until the stream has recorded the Default of a family for good;
    // out of line, as are the other rare handlers, so that the operator
    // switch stays small.
    [[gnu::noinline]] Result<bool, PdfError> default_colour_space(uint8_t family) {
        std::string_view default_name = "DefaultRGB", device_name = "DeviceRGB";
        if (family == kGray) default_name = "DefaultGray", device_name = "DeviceGray";
        else if (family == kCmyk) default_name = "DefaultCMYK", device_name = "DeviceCMYK";
        return select_default_colour_space(interpreter.colour_context(), device_operator_scope(), default_name,
                                           device_name, frame.location);
    }

    // Painting with a colour no operator set paints the initial colour,
    // DeviceGray. A DefaultGray in force replaces it as it replaces the
    // DeviceGray of `0 g` here, and the painting selects what `0 g` would
    // select; without one the recorder hears that the initial colour was
    // painted. An uncoloured glyph paints in the colour of the text that
    // shows it, which is judged where the text is shown.
    [[gnu::noinline]] Result<void, PdfError> initial_colour() {
        if (frame.resources.colour_ignored) return {};
        if (!default_gray_) {
            TESSORA_TRY(found, default_colour_space_in_force(interpreter.colour_context(), device_operator_scope(),
                                                             "DefaultGray"));
            default_gray_ = std::move(found);
        }
        if (!*default_gray_) {
            recorder.initial_colour(place());
            return {};
        }
        if (defaults_recorded & kGray) return {};
        TESSORA_TRY(settled, record_device_operator_selection(interpreter.colour_context(), device_operator_scope(),
                                                              "DefaultGray", **default_gray_, frame.location));
        if (settled) defaults_recorded |= kGray;
        return {};
    }

    [[gnu::noinline]] Result<void, PdfError> marked_content(std::string_view name,
                                                            std::span<const pdf::Object> operands) {
        const ContentPlace here = place();
        const MarkedContentRun run{interpreter.resolver_, recorder, frame.lookup, here,
                                   interpreter.replays_.structure_answers()};
        return run_marked_content_operator(run, state.marked_content, name, operands);
    }

    bool push_state(std::span<const pdf::Object> operands) {
        if (!operands.empty()) return true;
        if (!within_depth_limit(state.stack.size(), interpreter.context_.limits.max_reference_depth,
                                DepthRule::refuse_at_limit)) [[unlikely]] {
            error = interpreter.resolver_.depth_error();
            return false;
        }
        state.stack.push_back(state.current);
        recorder.state_pushed(place(), state.stack.size());
        return true;
    }

    // Records the Default of a family for good when it can: false on an error.
    [[gnu::noinline]] bool record_default(uint8_t family) {
        Result<bool, PdfError> settled = default_colour_space(family);
        if (!settled) {
            error = std::move(settled).error();
            return false;
        }
        if (*settled) defaults_recorded |= family;
        return true;
    }

    bool device_colour(Op op) {
        GraphicsState& gs = state.current;
        const size_t index = size_t(op) - size_t(Op::StrokeGray);
        const uint8_t family = kDeviceFamily[index];
        if (!frame.resources.colour_ignored && !(defaults_recorded & family) && !record_default(family)) return false;
        if (index < 3) {
            gs.stroke_colour_set = true;
            gs.stroke_is_pattern = false;
        } else {
            gs.fill_colour_set = true;
            gs.fill_is_pattern = false;
        }
        return true;
    }

    bool paint(std::span<const pdf::Object> operands, bool strokes, bool fills) {
        if (!operands.empty()) return true;
        const GraphicsState& gs = state.current;
        if ((strokes && !gs.stroke_colour_set) || (fills && !gs.fill_colour_set)) {
            if (!ok(initial_colour())) return false;
        }
        recorder.path_painted(place(), state, strokes, fills);
        return true;
    }

    // The handlers below build values that live across calls (strings,
    // results, shared fonts): out of line, so that the switch over the
    // operators that only set a field or hand on an event saves and restores
    // little per operation.
    [[gnu::noinline]] Result<void, PdfError> colour_space(Op op, std::string_view name,
                                                          std::span<const pdf::Object> operands) {
        const pdf::Object* space = single_name(operands);
        if (frame.resources.colour_ignored || !space) return {};
        TESSORA_TRY(selection, record_colour_space(interpreter.colour_context(), frame, *space,
                                                     SelectionPlace(frame.location, name)));
        GraphicsState& gs = state.current;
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

    [[gnu::noinline]] Result<void, PdfError> pattern_colour(Op op, std::span<const pdf::Object> operands) {
        const GraphicsState& gs = state.current;
        const bool pattern = op == Op::StrokeColourN ? gs.stroke_is_pattern : gs.fill_is_pattern;
        if (frame.resources.colour_ignored || !pattern || operands.empty() || !operands.back().is_name()) return {};
        const std::string_view pattern_name = operands.back().bytes();
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::Pattern, pattern_name));
        if (!entry) return {};
        return execute_pattern(interpreter.nested_context(), frame, state, *entry,
                               frame.location + "/Pattern /" + text::sanitize_utf8(pattern_name));
    }

    [[gnu::noinline]] Result<void, PdfError> invoke_xobject(std::span<const pdf::Object> operands) {
        const pdf::Object* xobject = single_name(operands);
        if (!xobject) return {};
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::XObject, xobject->bytes()));
        if (!entry) return {};
        return execute_xobject(interpreter.nested_context(), frame, state, *entry, XObjectContext::Do,
                               frame.location + "/XObject /" + text::sanitize_utf8(xobject->bytes()));
    }

    // Records one text-showing operation of the font in force, and runs the
    // glyph procedures of a Type 3 font. The font's kind decides how its
    // text is kept. One call for the operation: text is shown often, in
    // operations of a few bytes.
    [[gnu::noinline]] bool show_text(std::span<const pdf::Object> operands) {
        // Nested runs (Type 3 glyphs) show text of their own: the buffer for
        // the strings joined is this run's.
        const ShownStrings strings(operands, shown_);
        const SelectedFont* const font = state.current.font.get();
        interpreter.replays_.note_font_read(font);
        if (!state.current.fill_colour_set && !ok(initial_colour())) return false;
        if (!font || strings.empty()) {
            recorder.text_shown(place(), state, ShownText{strings, nullptr, FontKind::Unknown});
            return true;
        }
        if (!font->reading && !ok(interpreter.read_font(*font))) return false;
        const FontKind kind = font->reading->kind;
        recorder.text_shown(place(), state, ShownText{strings, font, kind});
        if (kind != FontKind::Type3) [[likely]]
            return true;
        // The state may change while glyph procedures run; keep the font alive.
        const std::shared_ptr<const SelectedFont> kept = state.current.font;
        return ok(execute_type3_glyphs(interpreter.nested_context(), frame, state, *kept, *kept->reading->dictionary,
                                       strings.joined()));
    }

    Result<void, PdfError> graphics_state(std::span<const pdf::Object> operands) {
        const pdf::Object* name = single_name(operands);
        if (!name) return {};
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::ExtGState, name->bytes()));
        if (!entry) return {};
        TESSORA_TRY(resolved, interpreter.resolver_.resolve(*entry));
        if (!resolved || !resolved->is_dictionary()) return {};
        ResourceKey key = interpreter.direct_keys_.key(*entry);
        const pdf::Dictionary& dictionary = *resolved->dictionary;
        TESSORA_TRY_VOID(recorder.graphics_state(place(), *resolved, std::move(key)));
        GraphicsState& gs = state.current;
        TESSORA_TRY(stroke_overprint, interpreter.resolver_.boolean(dictionary, "OP"));
        if (stroke_overprint) gs.stroke_overprint = *stroke_overprint;
        TESSORA_TRY(fill_overprint, interpreter.resolver_.boolean(dictionary, "op"));
        if (fill_overprint) gs.fill_overprint = *fill_overprint;
        TESSORA_TRY(mode, interpreter.resolver_.integer(dictionary, "OPM"));
        if (mode) gs.overprint_mode = *mode;
        return {};
    }

    // The named fonts, emptied when the lookup has forgotten names since they
    // were found.
    std::array<NamedFont, 4>& named_fonts() {
        if (frame.lookup.forgets() != named_fonts_forgets_) [[unlikely]] {
            named_fonts_ = {};
            named_fonts_forgets_ = frame.lookup.forgets();
        }
        return named_fonts_;
    }

    [[gnu::noinline]] bool select_font(std::span<const pdf::Object> operands) {
        if (operands.size() == 2 && operands[0].is_name() && operands[0].bytes().size() <= pdf::kNameTagBytes)
            [[likely]] {
            const uint64_t tag = pdf::name_tag(operands[0].bytes());
            for (const NamedFont& named : named_fonts()) {
                if (named.tag == tag && named.font) {
                    if (state.current.font != *named.font) state.current.font = *named.font;
                    return true;
                }
            }
        }
        return ok(select_font_anew(operands));
    }

    Result<void, PdfError> select_font_anew(std::span<const pdf::Object> operands) {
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
        if (entry->is_reference()) {
            const KnownFont font = font_object(*entry);
            gs.font = *font;
            if (name.size() <= pdf::kNameTagBytes && frame.lookup.found_in_own(ResourceCategory::Font, name)) {
                named_fonts()[next_named_font_] = {pdf::name_tag(name), font};
                next_named_font_ = (next_named_font_ + 1) % named_fonts_.size();
            }
            return {};
        }
        auto font = std::make_shared<SelectedFont>();
        font->font = *entry;
        font->label = "direct font /" + text::sanitize_utf8(name) + " in " + frame.location;
        font->key = interpreter.direct_keys_.key(*entry);
        gs.font = std::move(font);
        return {};
    }

    // A font object selected again is the selection made before: its label
    // and key depend on the object alone. The last few are looked at first,
    // and the selections of the whole validation after them.
    KnownFont font_object(const pdf::Object& entry) {
        const PdfObjectId id = entry.reference;
        for (const KnownFont known : font_objects_)
            if (known && (*known)->font.reference == id) return known;
        std::shared_ptr<const SelectedFont>& known = interpreter.selected_fonts_[id];
        if (!known) {
            auto font = std::make_shared<SelectedFont>();
            font->font = entry;
            font->label = "font object " + std::to_string(id.object_number) + " " + std::to_string(id.generation);
            font->key = ResourceKey::object(id);
            known = std::move(font);
        }
        font_objects_[next_font_object_] = &known;
        next_font_object_ = (next_font_object_ + 1) % font_objects_.size();
        return &known;
    }

    Result<void, PdfError> shading(std::span<const pdf::Object> operands) {
        const pdf::Object* name = single_name(operands);
        if (frame.resources.colour_ignored || !name) return {};
        TESSORA_TRY(entry, frame.lookup.find(ResourceCategory::Shading, name->bytes()));
        if (!entry) return {};
        TESSORA_TRY(resolved, interpreter.resolver_.resolve(*entry));
        if (!resolved || !resolved->is_dictionary()) return {};
        recorder.painted(place(), state.marked_content, Painting::Shading);
        if (const pdf::Object* space = resolved->dictionary->find("ColorSpace")) {
            TESSORA_TRY_VOID(record_colour_space(interpreter.colour_context(), frame, *space,
                                                frame.location + "/Shading /" + text::sanitize_utf8(name->bytes())));
        }
        return {};
    }
};

Result<void, PdfError> ContentInterpreter::execute_contents(const pdf::Object& contents,
                                                            const ContentResources& resources, ExecutionState& state,
                                                            const std::string& location, ContentRole role) {
    if (role == ContentRole::Page) {
        TESSORA_TRY(joined, run_joined_contents(contents, resources, state, location));
        if (joined) return {};
    }
    return enter_contents(contents, resources, state, location, role, false);
}

Result<void, PdfError> ContentInterpreter::enter_contents(const pdf::Object& contents,
                                                          const ContentResources& resources, ExecutionState& state,
                                                          const std::string& location, ContentRole role,
                                                          bool charged) {
    const std::optional<PdfObjectId> id = stored_reference(&contents);
    // Depth and cycle in one step. Only nested content goes on the running
    // path: page content and the elements of a /Contents array are counted
    // but never cut. Content met again on its own path is cut quietly and
    // free of charge, however deep.
    const auto level = running_.enter(role == ContentRole::Nested ? id : std::nullopt, native_depth_,
                                      context_.limits.max_reference_depth, DepthRule::refuse_deeper_than_limit,
                                      FirstRefusal::cycle);
    if (level.entry() == PathEntry::cycle) {
        replays_.note_cut(*id);
        return {};
    }
    // Content reached along many paths multiplies work only when what starts
    // it runs again itself; first runs are bounded by the decoded bytes.
    if (charged) TESSORA_TRY_VOID(resolver_.charge());
    if (!level.entered()) return unexpected(resolver_.depth_error());
    if (role == ContentRole::Nested && id) replays_.note_entered(*id);
    TESSORA_TRY(resolved, resolver_.resolve(contents));
    if (!resolved) return {};
    if (resolved->is_array()) {
        for (const pdf::Object& element : *resolved->array)
            TESSORA_TRY_VOID(enter_contents(element, resources, state, location, role, false));
        return {};
    }
    if (!resolved->is_stream()) return {};
    return execute_stream(*resolved->stream, id, resources, state, location, role);
}

Result<void, PdfError> execute_nested_content(const NestedContext& nested, const ExecutionFrame& parent,
                                              const pdf::Object& contents, const ContentResources& resources,
                                              ExecutionState& state, const std::string& location) {
    return nested.interpreter.enter_contents(contents, resources, state, location, ContentRole::Nested,
                                             parent.running_again);
}

DepthGuard hold_content_level(const NestedContext& nested) {
    return DepthGuard(nested.native_depth, nested.max_reference_depth, DepthRule::refuse_deeper_than_limit);
}

Result<void, PdfError> ContentInterpreter::execute_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                                          const ContentResources& resources, ExecutionState& state,
                                                          const std::string& location, ContentRole role) {
    // Most content is drawn once: a record is made when a stream starts again.
    if (!id || !replays_.starts_again(*id)) return run_stream(stream, id, resources, state, location, role, false);
    TESSORA_TRY(record, replays_.replayable_record(*id, resources, state, role, replay_site()));
    if (record) return replays_.replay(*record, state, location, *recorder_, replay_site());
    return record_stream(stream, *id, resources, state, location, role);
}

Result<void, PdfError> ContentInterpreter::record_stream(const pdf::Stream& stream, PdfObjectId id,
                                                         const ContentResources& resources, ExecutionState& state,
                                                         const std::string& location, ContentRole role) {
    ContentRecord record;
    replays_.open_record(record, resources, state, role, native_depth_, *recorder_);
    ContentRecorder* const outer = std::exchange(recorder_, record.record.get());
    Result<void, PdfError> result = run_stream(stream, id, resources, state, record.marker, role, true);
    recorder_ = outer;
    replays_.close_record();
    if (!result) return result;
    replays_.keep(id, std::move(record), state, location, role, *recorder_, replay_site());
    return {};
}

Result<void, PdfError> ContentInterpreter::run_stream(const pdf::Stream& stream, std::optional<PdfObjectId> id,
                                                   const ContentResources& resources, ExecutionState& state,
                                                   const std::string& location, ContentRole role, bool keep) {
    TESSORA_TRY(prepared, contents_.ready(stream, id, keep));
    // The stream is read ahead before its first operator runs (read_ahead.h):
    // the reading touches nothing, and tells whether it runs at all. Kept
    // content found not to run keeps what its reading learnt instead.
    std::optional<ReadAhead> reading;
    if (!prepared->not_run) reading.emplace(prepared->bytes->view(), thresholds_, read_ahead_storage_);
    const PreparedContent::NotRun* const not_run = prepared->not_run ? &*prepared->not_run : nullptr;
    const bool balanced = reading ? reading->balanced() : not_run->balanced;
    const std::vector<InlineImage>& images = reading ? reading->images() : not_run->images;
    // Page content that is kept has started before, on this page or another.
    const bool running_again = role == ContentRole::Nested ? !id || replays_.runs_again(*id) : keep;
    // Content drawn again where no record of it replays runs again, and a
    // few bytes that draw it, or every page naming it, can start it on every
    // page: each such run of balanced bytes is charged by its size, as
    // replays are, so that the work repeated runs add is bounded by the step
    // budget (small streams run free).
    if (running_again && balanced) {
        const size_t size = reading ? prepared->bytes->size() : not_run->size;
        if (const size_t steps = size / kRecordBytesPerStep) TESSORA_TRY_VOID(resolver_.charge(steps));
    }
    // An uncoloured glyph takes the colour of the text that shows it.
    ContentResources in_force = resources;
    if (resources.glyph_procedure && prepared->opens_uncoloured_glyph) in_force.colour_ignored = true;
    ResourceLookup lookup(resolver_, in_force, replays_.page_lookup_log());
    // The level of this content is held: the depth is one less.
    ExecutionFrame frame{in_force, lookup, location, id, native_depth_ - 1, running_again};
    ContentRecorder& recorder = *recorder_;

    if (!images.empty()) {
        const std::string image_location = location + "/inline image";
        for (const InlineImage& image : images) TESSORA_TRY_VOID(record_inline_image(frame, image, image_location));
    }
    const bool runs = balanced && reading && reading->decodable();
    if (!runs && reading && id && keep) {
        contents_.keep_not_run(*id, *prepared,
                               {prepared->bytes->size(), balanced,
                                balanced ? reading->facts() : SyntaxLimitFacts{}, reading->images()});
    }
    if (!balanced) return {};
    // The facts of all its raw bytes come before anything it runs: their
    // finding lists keep the first values they get.
    recorder.syntax_facts(reading ? reading->facts() : not_run->facts, id, location);
    if (!runs) return {};

    TESSORA_TRY_VOID(run_content(*reading, frame, state));

    recorder.inherited_resources(place(frame), lookup.inherited_names());
    return {};
}

Result<void, PdfError> ContentInterpreter::record_inline_image(const ExecutionFrame& frame, const InlineImage& image,
                                                               const std::string& location) {
    if (!frame.resources.colour_ignored && image.colour_space) {
        pdf::Object name = pdf::Object::make_name(*image.colour_space);
        TESSORA_TRY_VOID(record_colour_space(colour_context(), frame, name, location));
    }
    recorder_->inline_image(image, location);
    return {};
}

Result<void, PdfError> ContentInterpreter::run_content(ReadAhead& reading, const ExecutionFrame& frame,
                                                       ExecutionState& state,
                                                       const std::function<void(std::string_view)>* before) {
    // Whether the recorder hears of the operands read so far.
    const bool tell_every_operand = recorder_->hears_every_operand();
    OperationRunner runner{*this, frame, state, *recorder_, 0, {}, {}};
    ReadAhead::Place place = reading.start();
    ReadOperation operation;
    while (reading.next(place, operation)) {
        if (before) [[unlikely]]
            (*before)(operation.name);
        const bool tell_operands = tell_every_operand ? !operation.operands.empty() : operation.beyond;
        if (!runner.run(operation.name, operation.operands, tell_operands)) [[unlikely]]
            return unexpected(std::move(runner.error));
    }
    return {};
}

}  // namespace tessora::content
