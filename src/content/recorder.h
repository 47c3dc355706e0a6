// What content execution tells the rules. The interpreter runs content and
// hands every fact it meets to a recorder: the summary recorder files them
// into the content execution summary, and a recorder that records nothing
// lets the interpreter run on its own. Content drawn again is replayed by
// merging a record a nested recorder made of its first run.
#pragma once

#include "core/font_kind.h"
#include "core/ids.h"
#include "pdf/object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::content {

// The compact finding lists of the summary, in the order of its fields.
enum class ContentFinding : uint8_t {
    GraphicsStateNesting,
    IntegerRange,
    RealRangePdfA1,
    RealRangePdfA2,
    RealMinimum,
    NameLength,
    StringLengthPdfA1,
    StringLengthPdfA2,
    MarkedContentLangPdfA1,
    MarkedContentLangPdfA2,
    MarkedContentLangPdfUa1,
    TextWithoutLang,
    SpanActualTextWithoutLang,
    SpanAltWithoutLang,
    SpanEWithoutLang,
    ArtifactInsideTagged,
    TaggedInsideArtifact,
    UntaggedContent,
    InheritedPageResources,
    IccCmykOverprint,
};
inline constexpr size_t kContentFindingCount = 20;

// Values met in content whose first location is kept.
enum class FirstLocation : uint8_t { NonstandardRenderingIntent, UndefinedOperator };
// Inline images whose first location is kept.
enum class InlineImageFinding : uint8_t { LzwFilter, Pdfa2ForbiddenFilter, Interpolate };
// Facts that hold once met.
enum class ContentFact : uint8_t { HexStringOdd, HexStringInvalid, UsesDefaultColour, PageAnnotations, WidgetAnnotations, Actions };

// The XObject invocation contexts, as XObjectUse flags them.
enum class XObjectContext : uint8_t { Do = 0, Appearance = 1, Alternate = 2, Mask = 3, SoftMask = 4 };

// One text-showing operation of a font: the facts the font checks read.
struct FontRun {
    const pdf::Object& font;
    const std::string& label;
    const ResourceKey& key;
    FontKind kind = FontKind::Unknown;
    int64_t render_mode = 0;
    std::string_view bytes;
    std::optional<int64_t> mcid;        // innermost enclosing marked content with an MCID
    std::optional<PdfObjectId> object;  // the page
    bool inside_actual_text = false;    // some enclosing sequence has a direct /ActualText string
};

// Where a record is merged: its location marker stands for `location`, on
// the page `page` (object and 1-based number), with `form_path` open.
struct MergePlace {
    std::string_view marker;
    std::string_view location;
    std::optional<PdfObjectId> page;
    uint64_t page_number = 0;
    const std::vector<PdfObjectId>& form_path;
};

// What a record holds: its entries and the bytes of their texts.
struct RecordingSize {
    size_t entries = 0;
    size_t bytes = 0;
};

class ContentRecorder {
public:
    virtual ~ContentRecorder() = default;

    // False when a finding of this kind would change nothing, so that the
    // interpreter need not build its message.
    virtual bool keeps(ContentFinding kind) const = 0;
    virtual void finding(ContentFinding kind, RuleFailure finding) = 0;
    virtual void first_location(FirstLocation kind, std::string key, const std::string& location) = 0;
    virtual void inline_image(InlineImageFinding kind, const std::string& location) = 0;
    virtual void fact(ContentFact fact) = 0;
    // A colour space selected, as resolved, at a location.
    virtual void colour_space(const pdf::Object& space, std::string location) = 0;
    // A graphics-state dictionary used, under its resource key.
    virtual void graphics_state(const pdf::Object& dictionary, ResourceKey key) = 0;
    virtual void text(const FontRun& run) = 0;
    virtual void xobject(const pdf::Object& object, ResourceKey key, XObjectContext context) = 0;
    // A form started (or met again while running).
    virtual void form(PdfObjectId id) = 0;
    // Marked content with an MCID ran inside these forms.
    virtual void tagged_content(std::span<const PdfObjectId> form_path) = 0;
    virtual void transparency(uint64_t page_number) = 0;

    // A recorder for the first run of content drawn again, whose record is
    // merged into this one now and wherever the content is replayed.
    virtual std::unique_ptr<ContentRecorder> nested() const = 0;
    // `record` came from nested() of a recorder of the same kind.
    virtual void merge(const ContentRecorder& record, const MergePlace& place) = 0;
    virtual RecordingSize size() const = 0;
    // The record is kept for replays only: what serves recording may go.
    virtual void keep_for_replay() {}
};

// A recorder that records nothing.
std::unique_ptr<ContentRecorder> null_recorder();

}  // namespace tessora::content
