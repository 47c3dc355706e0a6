// What every recorder shares: the location markers of records, and the
// recorder that records nothing.
#include "content/recorder.h"

#include <memory>
#include <string>

namespace tessora::content {

// The level's decimal digits between two 0xFF bytes, e.g. level 2 gives FF '2' FF. Because both
// ends are delimited, one level's marker never occurs inside another's: "\xFF1\xFF" is not within
// "\xFF12\xFF".
std::string location_marker(size_t level) { return "\xFF" + std::to_string(level) + "\xFF"; }

// Replaces each occurrence of `marker` in `text` with `location`, left to right. For example, "a M
// b M" with marker M and location "p3" gives "a p3 b p3".
std::string with_location(std::string_view text, std::string_view marker, std::string_view location) {
    std::string out;
    size_t from = 0;
    // The search resumes just past each marker found, so the inserted location text is never
    // searched again.
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, from)) {
        out.append(text.substr(from, at - from));
        out.append(location);
        from = at + marker.size();
    }
    // Whatever follows the last marker is kept, so text holding no marker comes back unchanged.
    out.append(text.substr(from));
    return out;
}

namespace {

// Every event is dropped, and every hook that returns a Result succeeds, so this recorder never
// ends a run with an error.
class NullRecorder final : public ContentRecorder {
public:
    void operands(const ContentPlace&, std::string_view, std::span<const pdf::Object>) override {}
    // False, together with the default value_thresholds it does not override, lets the interpreter
    // skip `operands` for nearly every operator.
    bool hears_every_operand() const override { return false; }
    void undefined_operator(const ContentPlace&, std::string_view) override {}
    void syntax_facts(const SyntaxLimitFacts&, std::optional<PdfObjectId>, std::string_view) override {}
    void state_pushed(const ContentPlace&, size_t) override {}
    void state_popped(const ContentPlace&, size_t) override {}
    void path_painted(const ContentPlace&, const ExecutionState&, bool, bool) override {}
    void text_shown(const ContentPlace&, const ExecutionState&, const ShownText&) override {}
    void initial_colour(const ContentPlace&) override {}
    void painted(const ContentPlace&, const MarkedContentStack&, Painting) override {}
    void rendering_intent(std::string_view, const std::string&) override {}
    void inline_image(const InlineImage&, const std::string&) override {}
    Result<void, PdfError> colour_space(const Resolver&, const pdf::Object&, const SelectionPlace&) override {
        return {};
    }
    Result<void, PdfError> graphics_state(const ContentPlace&, const pdf::Object&, ResourceKey) override { return {}; }
    Result<void, PdfError> group(const ContentPlace&, const pdf::Dictionary&) override { return {}; }
    void marked_content_opened(const ContentPlace&, const MarkedContentOpening&) override {}
    void marked_content_closed(const ContentPlace&) override {}
    void xobject(const pdf::Object&, ResourceKey, XObjectContext) override {}
    Result<void, PdfError> form(const ContentPlace&, std::optional<PdfObjectId>, const pdf::Dictionary&) override {
        return {};
    }
    Result<void, PdfError> image(const ContentPlace&, const MarkedContentStack&, const pdf::Dictionary&,
                                 XObjectContext) override {
        return {};
    }
    void inherited_resources(const ContentPlace&, const std::set<std::string>&) override {}
    void page_fact(PageFact) override {}
    // Nested records are NullRecorders too, so replayed content still has a recorder; merging one
    // reads and adds nothing, and its size is zero entries and zero bytes.
    std::unique_ptr<ContentRecorder> nested() const override { return std::make_unique<NullRecorder>(); }
    RecordingSize merge(const ContentRecorder&, const MergePlace&) override { return {}; }
    RecordingSize size() const override { return {}; }
};

}  // namespace

std::unique_ptr<ContentRecorder> null_recorder() { return std::make_unique<NullRecorder>(); }

}  // namespace tessora::content
