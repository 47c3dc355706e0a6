// The state content execution keeps while it runs: the graphics state with
// its stack and the open marked-content sequences. The interpreter owns it;
// recorders read it with each event.
#pragma once

#include "core/font_kind.h"
#include "core/ids.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessora::content {

// A font selected by Tf.
struct SelectedFont {
    pdf::Object font;   // the resource entry as stored
    std::string label;  // "font object {n} {g}" or "direct font /{name} in {loc}"
    ResourceKey key;
    // The font dictionary and kind the first text shown in this selection
    // read, kept for the texts after it: they depend on the font object
    // alone. Kept only when reading them succeeded: an error is met again at
    // every text that reads them.
    struct Reading {
        const pdf::Dictionary* dictionary = nullptr;
        FontKind kind = FontKind::Unknown;
    };
    mutable std::optional<Reading> reading;
    // Where the text store that took this font's text last keeps its use:
    // the store's serial and the use's position. Text mostly goes on in the
    // font selected, and each string shown would otherwise find the use by
    // its key again.
    struct FoundUse {
        uint64_t store = 0;  // 0: none yet
        size_t index = 0;
    };
    mutable FoundUse found_use;
};

struct GraphicsState {
    // Shared: q copies the state, and a font selection never changes in place.
    std::shared_ptr<const SelectedFont> font;
    int64_t render_mode = 0;
    int64_t overprint_mode = 0;
    bool stroke_is_pattern = false;
    bool fill_is_pattern = false;
    bool stroke_overprint = false;
    bool fill_overprint = false;
    // The colour space last selected by CS and by cs, resolved; null before
    // either. The device colour operators leave them.
    pdf::Object stroke_space;
    pdf::Object fill_space;
    bool stroke_colour_set = false;
    bool fill_colour_set = false;
};

// One open BMC or BDC sequence.
struct MarkedContent {
    std::optional<int64_t> mcid;
    bool has_actual_text = false;
    bool has_lang = false;
    bool is_artifact = false;
    bool has_mcid = false;
    // The recorder's answer for the structure element its MCID names, on a
    // page that is known; kept with the sequence, so that content drawn again
    // inside it under another answer is not replayed.
    bool structure_fact = false;

    friend bool operator==(const MarkedContent&, const MarkedContent&) = default;
};

// The open sequences, innermost last, with counts of what the checks ask of
// all of them, so that a question costs the same at any nesting depth.
class MarkedContentStack {
public:
    void push(const MarkedContent& entry) {
        open_.push_back(entry);
        count(entry, true);
    }
    void pop() {
        if (open_.empty()) return;
        count(open_.back(), false);
        open_.pop_back();
    }
    bool any_lang() const { return with_lang_ != 0; }
    bool any_artifact() const { return artifacts_ != 0; }
    bool any_mcid() const { return !mcids_.empty(); }
    bool any_actual_text() const { return with_actual_text_ != 0; }
    bool any_structure_fact() const { return with_structure_fact_ != 0; }
    std::optional<int64_t> innermost_mcid() const {
        if (mcids_.empty()) return std::nullopt;
        return mcids_.back();
    }
    // The counts follow from the open sequences.
    friend bool operator==(const MarkedContentStack& a, const MarkedContentStack& b) { return a.open_ == b.open_; }

private:
    void count(const MarkedContent& entry, bool opening) {
        auto adjust = [opening](size_t& counter, bool applies) {
            if (applies) counter = opening ? counter + 1 : counter - 1;
        };
        adjust(with_lang_, entry.has_lang);
        adjust(artifacts_, entry.is_artifact);
        adjust(with_actual_text_, entry.has_actual_text);
        adjust(with_structure_fact_, entry.structure_fact);
        if (!entry.mcid) return;
        if (opening) mcids_.push_back(*entry.mcid);
        else mcids_.pop_back();
    }

    std::vector<MarkedContent> open_;
    std::vector<int64_t> mcids_;
    size_t with_lang_ = 0;
    size_t artifacts_ = 0;
    size_t with_actual_text_ = 0;
    size_t with_structure_fact_ = 0;
};

// The state a page's streams share (a q in one stream may be matched by a Q
// in the next); nested content may run on a copy.
struct ExecutionState {
    GraphicsState current;
    std::vector<GraphicsState> stack;
    MarkedContentStack marked_content;
};

}  // namespace tessora::content
