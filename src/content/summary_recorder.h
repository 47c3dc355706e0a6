// The summary recorder: files what content execution meets into the content
// execution summary, with the indexes that keep repeated facts out of it. A
// nested one records the first run of content drawn again, its places written
// with a location marker; merged, it adds exactly what a run at the merge's
// place would add.
#pragma once

#include "base/serials.h"
#include "content/font_use_store.h"
#include "content/recorder.h"
#include "content/summary.h"
#include "core/ids.h"
#include "core/marked_content.h"
#include "core/object_key.h"
#include "pdf/object.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessora::content {

// A use count grown by `more`, held at its largest value rather than wrapped:
// replayed content can be drawn more times than it holds.
inline void add_uses(uint32_t& uses, uint64_t more) {
    const uint64_t sum = uint64_t(uses) + more;
    uses = sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
}

class SummaryRecorder final : public ContentRecorder {
public:
    // `owned` is the storage of the values content built, shared with the interpreter.
    // With `coverage`, the recorder of the summary, which decides as text is
    // met whether a structure element's /ActualText covers it; without, the
    // recorder of a record, which keeps tagged text by place.
    // `languages`: the (page, MCID) pairs whose structure element carries a
    // language, own or inherited; none when no content takes one from there.
    explicit SummaryRecorder(OwnedObjects owned, ActualTextCoverage* coverage = nullptr,
                             const MarkedContentReferences* languages = nullptr);

    ContentExecutionSummary take() { return std::move(summary_); }
    // Beyond these a value may break a PDF/A limit.
    static ValueThresholds thresholds();

    ValueThresholds value_thresholds() const override { return thresholds(); }
    void operands(const ContentPlace& place, std::string_view op, std::span<const pdf::Object> operands) override;
    bool hears_every_operand() const override { return false; }
    void undefined_operator(const ContentPlace& place, std::string_view op) override;
    void syntax_facts(const SyntaxLimitFacts& facts, std::optional<PdfObjectId> id, std::string_view location) override;
    void state_pushed(const ContentPlace& place, size_t depth) override;
    void state_popped(const ContentPlace&, size_t) override {}
    void path_painted(const ContentPlace& place, const ExecutionState& state, bool strokes, bool fills) override;
    void text_shown(const ContentPlace& place, const ExecutionState& state, const ShownText& text) override;
    void initial_colour(const ContentPlace&) override { summary_.uses_default_colour = true; }
    void painted(const ContentPlace& place, const MarkedContentStack& marked_content, Painting painting) override;
    void rendering_intent(std::string_view intent, const std::string& location) override;
    void inline_image(const InlineImage& image, const std::string& location) override;
    Result<void, PdfError> colour_space(const Resolver& resolver, const pdf::Object& space,
                                        const SelectionPlace& where) override;
    Result<void, PdfError> graphics_state(const ContentPlace& place, const pdf::Object& dictionary,
                                          ResourceKey key) override;
    Result<void, PdfError> group(const ContentPlace& place, const pdf::Dictionary& group) override;
    bool structure_fact(const ContentPlace& place, int64_t mcid) override;
    bool structure_facts_on(const ContentPlace& place) const override;
    void marked_content_opened(const ContentPlace& place, const MarkedContentOpening& opening) override;
    void marked_content_closed(const ContentPlace&) override {}
    void xobject(const pdf::Object& object, ResourceKey key, XObjectContext context) override;
    Result<void, PdfError> form(const ContentPlace& place, std::optional<PdfObjectId> id,
                                const pdf::Dictionary& form) override;
    Result<void, PdfError> image(const ContentPlace& place, const MarkedContentStack& marked_content,
                                 const pdf::Dictionary& image, XObjectContext context) override;
    void inherited_resources(const ContentPlace& place, const std::set<std::string>& names) override;
    void page_fact(PageFact fact) override;

    std::unique_ptr<ContentRecorder> nested() const override;
    RecordingSize merge(const ContentRecorder& record, const MergePlace& place) override;
    RecordingSize size() const override;
    void keep_for_replay() override;

private:
    // The compact finding lists of the summary, in the order of its fields.
    enum class Finding : uint8_t;
    // False when a finding of this kind would change nothing, so that its
    // message need not be built.
    // Asked at every text and painting: inline.
    [[gnu::always_inline]] inline bool keeps(Finding kind) const;
    void finding(Finding kind, RuleFailure finding);
    // The same for a finding whose message is these pieces joined, which
    // is built only when kept: false as well when the list holds this same
    // finding alone, as content shown again and again at one place has it.
    bool keeps(Finding kind, std::optional<PdfObjectId> id, std::initializer_list<std::string_view> message) const;
    void finding(Finding kind, std::optional<PdfObjectId> id, std::initializer_list<std::string_view> message);
    void first_location(std::map<std::string, std::string> ContentExecutionSummary::*list, std::string key,
                        const std::string& location);
    void operand_value(const ContentPlace& place, std::string_view op, const pdf::Object& value);
    // Asked at every text and painting, and nearly always quiet: inline.
    [[gnu::always_inline]] inline void untagged(const ContentPlace& place, const MarkedContentStack& marked_content,
                                                std::string_view kind);
    void tagged_content(std::span<const PdfObjectId> form_path);
    void keep_selection(const pdf::Object& space, const SelectionPlace& where);
    void keep_graphics_state(const pdf::Object& dictionary, ResourceKey key);
    // Whether a space selected by CS or cs is ICCBased with four components.
    bool icc_cmyk(const pdf::Object& space) const;
    void transparency(uint64_t page_number) { summary_.transparent_pages.insert(page_number); }
    // Inline in text_shown, its one caller.
    [[gnu::always_inline]] inline void text(const ContentPlace& place, const ExecutionState& state,
                                            const ShownText& text);

    // A text operation as this recorder keeps it: a record keeps its marked
    // content and page until it is merged where it is drawn; the summary
    // decides there whether some /ActualText covers it and keeps only that.
    FontUseStore::RunView kept_run(std::string_view bytes, std::optional<int64_t> mcid, std::optional<PdfObjectId> page,
                     bool inside_actual_text) const;
    // What merging a record's font uses did: whether it changed one here,
    // and whether a structure element covered some of its text on the page
    // it was merged on, so that it may differ on another.
    struct FontsMerged {
        bool changed = false;
        bool covered = false;
    };
    // The font uses of `record` merged at `place`, `again` when the record
    // was merged here before; what the merge read and added goes to `work`.
    FontsMerged merge_font_uses(const SummaryRecorder& record, const MergePlace& place, bool again,
                                RecordingSize& work);
    // The same of the Type 0 text, kept whole, of the font use at `position`
    // in `record`, into the use at `index` here.
    FontsMerged merge_type0_text(const SummaryRecorder& record, size_t position, size_t index,
                                 const KeptText& recorded_text, const MergePlace& place, RecordingSize& work);
    // The Identity text of the font use at `position` in `record`, merged at
    // `place`, read into `identity`, the summary's use at `index`: skipped
    // when the record remembers the same reading. Whether it was read, and
    // whether the reading holds on this page only.
    struct IdentityRead {
        bool read = false;
        bool covered = false;
    };
    IdentityRead read_identity_text(const SummaryRecorder& record, size_t position, size_t index,
                                    IdentityText& identity, const MergePlace& place) const;

    ContentExecutionSummary summary_;
    ActualTextCoverage* coverage_ = nullptr;
    const MarkedContentReferences* languages_ = nullptr;
    FontUseStore font_uses_;
    // Equal graphics-state uses tell the graphics inspection nothing new.
    std::set<std::pair<ResourceKey, const pdf::Dictionary*>> extgstate_seen_;
    // Marked content with an MCID ran: every form on the path to it holds
    // tagged content, including forms drawn outside this record.
    bool saw_mcid_ = false;
    // The identity of the last colour-space selection, kept between selections.
    std::string selection_identity_;
    // A record kept for replays that holds nothing, as most glyphs drawn
    // again do: merging it adds nothing.
    bool holds_nothing_ = false;
    // A record's Identity text read into the summary's sets: which use it
    // went to, from which end of the rendered sequence to which, and on
    // which page when a run's coverage by /ActualText depends on it. The
    // same reading again adds nothing, so a form drawn many times reads its
    // text once (or once per page or per end it starts from), not at every
    // draw, which would cost the text's bytes each time.
    struct IdentityReading {
        uint64_t into = 0;  // the recorder's serial
        size_t use = 0;
        bool on_any_page = true;
        std::optional<PdfObjectId> page;
        std::optional<uint8_t> odd_byte_before;
        std::optional<uint8_t> odd_byte_after;
    };
    // A few per font use, the latest first: text of an odd number of bytes
    // drawn again and again starts from two ends by turns.
    static constexpr size_t kIdentityReadingsPerUse = 4;
    // Per font use of a record: remembered as replays merge it, which leave
    // the record as it was otherwise; a record is merged only by the run
    // that made it.
    mutable std::vector<std::array<std::optional<IdentityReading>, kIdentityReadingsPerUse>> identity_readings_;
    // Names this recorder in the readings of the records merged into it: a
    // recorder made after another one ended may stand at its address.
    uint64_t serial_ = next_serial();
    // What a record remembers of its last merge, so that merging it again
    // into the same recorder reads only what may differ there. Selections,
    // findings and XObject uses carry the place or count the draws, and are
    // merged every time; graphics states, first locations, inline images and
    // facts are there since the last merge. A font use is left as it is when
    // the last merge changed nothing in it, no structure element covered
    // its text then, and nothing changed it since: merged again, it would
    // change nothing. All of them are, at once, when none changed.
    struct MergeMemo {
        uint64_t into = 0;              // the serial of the recorder merged into
        std::vector<size_t> font_uses;  // where each font use went there
        // The count of changes there after the last merge, for each font
        // use the merge left as it was, 0 for the others.
        std::vector<uint64_t> unchanged_at;
        std::optional<uint64_t> fonts_unchanged_at;  // the same for all of them
        bool covered = false;
        std::optional<PdfObjectId> page;  // of the last merge that merged the font uses
    };
    mutable MergeMemo merged_;
    // Whether each ICCBased array selected has four components, decided once
    // when it is first selected and shared with the records of this
    // recorder: painting asks it of the space in force.
    std::shared_ptr<std::unordered_map<ObjectKey, bool>> icc_cmyk_ =
        std::make_shared<std::unordered_map<ObjectKey, bool>>();
};

}  // namespace tessora::content
