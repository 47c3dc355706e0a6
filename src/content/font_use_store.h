// The text store of a recording: per font use, every distinct string of bytes
// it showed and every distinct run, found again by hash as content shows them
// again, with hints that find text shown again soon after by its bytes alone;
// or, for a Type 0 font with an Identity CMap in the summary, the values its
// text shows, read as it is shown. The uses themselves live in the summary;
// the store keeps the indexes over them.
#pragma once

#include "base/serials.h"
#include "content/execution_state.h"
#include "content/shown_text.h"
#include "content/summary.h"
#include "core/font_kind.h"
#include "core/ids.h"
#include "pdf/object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::content {

class FontUseStore {
public:
    // `reads_identity_text`: whether the text of a Type 0 font with an
    // Identity CMap is read as shown (see `FontUse::type0_text`), as the
    // summary reads it, rather than kept whole, as a record keeps it.
    explicit FontUseStore(bool reads_identity_text = false) : reads_identity_text_(reads_identity_text) {}
    // Each font whose text is read as shown may take two sets of 65,536
    // bits: past this many, a font's text is kept whole, as a record keeps
    // it, so that a file of many such fonts costs no more than its text.
    static constexpr size_t kMaxIdentityTextFonts = 1024;

    // A run's fields without its bytes copied: equal runs are found before one
    // is built.
    struct RunView {
        std::optional<int64_t> mcid;
        std::optional<PdfObjectId> object;
        std::string_view bytes;
        bool inside_actual_text = false;
    };
    // The run kept unless an equal one was: the index of its text, and
    // whether the run was kept before.
    struct KeptRun {
        uint32_t text = 0;
        bool kept_before = false;
    };

    // The position in `uses` of the use of the font with `key`, added with
    // these fields when it is new.
    size_t font_use_index(std::vector<FontUse>& uses, const pdf::Object& font, const std::string& label,
                          const ResourceKey& key, FontKind kind, int64_t render_mode, bool identity_encoding);
    // The three below add to `kept`, the text the use at `index` keeps whole.
    // The index of `bytes` among its texts, kept when new.
    uint32_t kept_text(KeptText& kept, size_t index, std::string_view bytes);
    // `text` is the index of the run's bytes when known.
    KeptRun keep_distinct_run(KeptText& kept, size_t index, const RunView& run,
                              std::optional<uint32_t> text = std::nullopt);
    // Notes the text at `text` shown outside rendering mode 3; whether its
    // codes were among the rendered ones before. The summary's text of a
    // font with an Identity CMap kept whole notes a text of an even number
    // of bytes once for each end of the rendered sequence it follows: from
    // there it pairs as before and leaves the end where it was, so that
    // text shown again and again, as a form drawn on every page shows it,
    // takes no more room.
    bool keep_rendered(KeptText& kept, size_t index, uint32_t text);
    // One text-showing operation of `font` showing `shown`, kept as `run`,
    // whose bytes are `shown`'s: its codes read once for every set they
    // join, and a Type 0 font's run kept unless an equal one was, or its
    // text read as shown.
    void text(std::vector<FontUse>& uses, const SelectedFont& font, FontKind kind, int64_t render_mode,
              const ShownStrings& shown, RunView run);
    // Drops the indexes: the uses stay as they are, and nothing is added to
    // them again.
    void clear();

    // Changes to the uses, counted: every text shown counts as one to its
    // font's use, and a merge notes the uses it changed. A use unchanged
    // since a count was taken has `changed_at` no later than it.
    uint64_t changes() const { return changes_; }
    uint64_t changed_at(size_t index) const { return run_index_[index].changed_at; }
    void note_change(size_t index) { run_index_[index].changed_at = ++changes_; }

private:
    // Positions of kept values by hash, in open addressing.
    struct HashIndex {
        std::vector<uint64_t> hashes;  // of each kept value, by position
        std::vector<uint32_t> slots;   // position + 1, 0 when free
        // The position of the value with `hash` for which `equal_at` holds,
        // else the next position, now taken; whether it was taken.
        template <typename Equal>
        std::pair<uint32_t, bool> find_or_add(uint64_t hash, Equal&& equal_at);
        // The next position, for a value known to be absent.
        uint32_t add(uint64_t hash);
    };
    // Per font use, its texts and its runs by hash. The font checks ask of a
    // font's runs only whether some run shows a thing, so a run equal to an
    // earlier run of the same font is not kept again, and equal bytes are
    // kept once for every run and rendered text that shows them.
    struct FontRunIndex {
        HashIndex texts;
        HashIndex runs;
        // Per kept text: the run that showed it last, position + 1 (0 for
        // none: a run of a text none showed is new), and whether its codes
        // are among the rendered ones. Text shown again in the same context
        // finds its run with one comparison.
        struct TextState {
            uint32_t last_run = 0;
            bool codes_rendered = false;
            // Of Identity text: noted after the even end of the rendered
            // sequence, and the odd byte it was last noted after (-1 for none).
            bool rendered_after_even = false;
            int16_t rendered_after_odd = -1;
        };
        std::vector<TextState> kept_texts;
        // Texts met lately, by a cheap hash of their bytes: text shown again
        // soon after is found by comparing its bytes, with no keyed hash.
        // Position + 1, 0 when free; a slot is only ever a hint. None until
        // the font has kept kHintsAfterTexts texts, so that a file of many
        // fonts barely used costs little memory per font; then a power of
        // two of slots that grows with the texts kept, to kMaxHints.
        std::vector<uint32_t> recent_texts;
        // The summary's text of a font with an Identity CMap kept whole, and
        // where its rendered sequence ends: after an odd number of bytes,
        // the last of them.
        bool identity = false;
        bool rendered_odd = false;
        uint8_t rendered_last = 0;
        uint64_t changed_at = 0;
    };
    static constexpr size_t kHintsAfterTexts = 64;
    static constexpr size_t kMaxHints = size_t(1) << 14;

    // The use of the font with `key`, when there is one.
    std::optional<size_t> found_font_use(const ResourceKey& key);
    size_t added_font_use(std::vector<FontUse>& uses, const pdf::Object& font, const std::string& label,
                          const ResourceKey& key, FontKind kind, int64_t render_mode, bool identity_encoding);
    // A font that is not among the recent ones goes first; the last goes.
    void note_recent_font(const std::pair<const ResourceKey, size_t>* font);

    // Names this store in the uses fonts remember (SelectedFont::found_use):
    // a store made after another one ended may stand at its address.
    uint64_t serial_ = next_serial();
    bool reads_identity_text_ = false;
    size_t identity_text_fonts_ = 0;
    uint64_t changes_ = 0;

    std::map<ResourceKey, size_t> font_index_;
    // Fonts asked for lately, the latest found first: text alternates
    // between a few of them, and mostly goes on in the font of the text
    // before.
    std::array<const std::pair<const ResourceKey, size_t>*, 4> recent_fonts_{};
    std::vector<FontRunIndex> run_index_;
};

}  // namespace tessora::content
