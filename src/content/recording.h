// The summary recorder: files what content execution meets into the content
// execution summary, with the indexes that keep repeated facts out of it. A
// nested one records the first run of content drawn again, its places written
// with a location marker; merged, it adds exactly what a run at the merge's
// place would add.
#pragma once

#include "content/content_support.h"
#include "content/recorder.h"
#include "core/ids.h"
#include "pdf/object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::content {

// Places in a nested record are written with a marker that stands for the
// location of the content it recorded; a merge writes the location instead.
// Markers hold a byte that never occurs in UTF-8, so no text content gives
// can be mistaken for one. Each nesting level of records has its own.
std::string location_marker(size_t level);
std::string with_location(std::string_view text, std::string_view marker, std::string_view location);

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
    explicit SummaryRecorder(OwnedObjects owned, ActualTextCoverage* coverage = nullptr);

    ContentExecutionSummary take() { return std::move(summary_); }

    bool keeps(ContentFinding kind) const override;
    void finding(ContentFinding kind, RuleFailure finding) override;
    void first_location(FirstLocation kind, std::string key, const std::string& location) override;
    void inline_image(InlineImageFinding kind, const std::string& location) override;
    void fact(ContentFact fact) override;
    void colour_space(const pdf::Object& space, std::string location) override;
    void graphics_state(const pdf::Object& dictionary, ResourceKey key) override;
    void text(const FontRun& run) override;
    void xobject(const pdf::Object& object, ResourceKey key, XObjectContext context) override;
    void form(PdfObjectId id) override;
    void tagged_content(std::span<const PdfObjectId> form_path) override;
    void transparency(uint64_t page_number) override;

    std::unique_ptr<ContentRecorder> nested() const override;
    void merge(const ContentRecorder& record, const MergePlace& place) override;
    RecordingSize size() const override;
    void keep_for_replay() override;

private:
    // Per font use, its runs by hash. The font checks ask of a font's runs
    // only whether some run shows a thing, so a run equal to an earlier run of
    // the same font is not kept again.
    struct FontRunIndex {
        std::vector<uint64_t> hashes;  // of each kept run, by position
        std::vector<uint32_t> slots;   // open addressing: run position + 1, 0 when free
    };
    struct RunView;
    size_t font_use_index(const pdf::Object& font, const std::string& label, const ResourceKey& key, FontKind kind,
                          int64_t render_mode);
    void keep_distinct_run(size_t index, const RunView& run);
    // A text operation as this recorder keeps it: a record keeps its marked
    // content and page until it is merged where it is drawn; the summary
    // decides there whether some /ActualText covers it and keeps only that.
    RunView kept_run(std::string_view bytes, std::optional<int64_t> mcid, std::optional<PdfObjectId> page,
                     bool inside_actual_text) const;

    ContentExecutionSummary summary_;
    ActualTextCoverage* coverage_ = nullptr;
    std::map<ResourceKey, size_t> font_index_;
    std::vector<FontRunIndex> run_index_;
    // Equal graphics-state uses tell the graphics inspection nothing new.
    std::set<std::pair<ResourceKey, const pdf::Dictionary*>> extgstate_seen_;
    // Marked content with an MCID ran: every form on the path to it holds
    // tagged content, including forms drawn outside this record.
    bool saw_mcid_ = false;
};

}  // namespace tessora::content
