/*
 * Turns a loaded document and its syntax scan into an InspectionSummary by expanding the
 * TESSORA_INSPECTORS table twice: once to decide which switched inspectors skip, and once to run
 * every row in table order straight into its record. Rows read the records filled by earlier rows
 * through `content` and `features`, so the skip decision is made lazily at the first switched row,
 * after those records exist. All inspectors share one InspectionContext holding the object
 * document, the page list, the step budget and the decoded-stream cache.
 * from_bytes_with_inspections goes from raw bytes through preparation and the syntax scan to the
 * run.
 */
#include "inspection/pipeline.h"

#include "content/unicode_names.h"

#include <optional>
#include <span>
#include <utility>

namespace tessora::inspection {

namespace {

// Run never skips and Skip always does; Decide and any other value defer to `nothing_to_inspect`.
bool skip_by_switch(InspectorSwitch value, bool nothing_to_inspect) {
    if (value == InspectorSwitch::Run) return false;
    if (value == InspectorSwitch::Skip) return true;
    return nothing_to_inspect;
}

// What a skip does to an inspector's run, by its switch kind.
constexpr bool kSkipEmpties_none = false;
// For empties, a skip bypasses the run. For none rows `skip` is always false. A narrows row always
// runs and gets `skip` inside its own call instead.
constexpr bool kSkipEmpties_empties = true;
constexpr bool kSkipEmpties_narrows = false;

// Runs one inspector straight into its record of the summary; a skipped
// inspector leaves its record empty.
template <typename Record, typename Inspect>
Result<void, PdfError> run_into(Record& record, bool skip, Inspect&& inspect) {
    // On skip or on error the record keeps its default; the first error is passed back unchanged.
    if (skip) return {};
    auto result = inspect();
    if (!result) return unexpected(std::move(result).error());
    record = std::move(*result);
    return {};
}

}  // namespace

// Each empties and narrows row sets its flag. The nothing_to_inspect expressions name `content`
// and `features`, which here are the parameters. A row whose expression is plain false, like
// unicode_names, skips only under Skip.
InspectorSkips decide_inspector_skips(const InspectionOptions& options,
                                      const content::ContentExecutionSummary& content,
                                      const features::document_features::DocumentFeatureSummary& features) {
    InspectorSkips skips;
#define TESSORA_DECIDE_none(name, nothing_to_inspect)
#define TESSORA_DECIDE_empties(name, nothing_to_inspect) skips.name = skip_by_switch(options.name, nothing_to_inspect);
#define TESSORA_DECIDE_narrows(name, nothing_to_inspect) skips.name = skip_by_switch(options.name, nothing_to_inspect);
#define TESSORA_DECIDE_SKIP(type, name, switch_kind, nothing_to_inspect, run) \
    TESSORA_DECIDE_##switch_kind(name, nothing_to_inspect)
    TESSORA_INSPECTORS(TESSORA_DECIDE_SKIP)
#undef TESSORA_DECIDE_SKIP
#undef TESSORA_DECIDE_none
#undef TESSORA_DECIDE_empties
#undef TESSORA_DECIDE_narrows
    return skips;
}

Result<InspectedDocument, PdfError> into_inspections_with_syntax(PreparedDocument&& prepared,
                                                                 std::string_view bytes, const SafetyLimits& limits,
                                                                 core::syntax::SyntaxSummary&& syntax,
                                                                 const InspectionOptions& options,
                                                                 EmbeddedPdfCheck embedded_pdf_conforms,
                                                                 StepBudget* shared_steps) {
    // The document summary moves into the result; the preparation's other parts are taken apart
    // below.
    InspectedDocument result{std::move(prepared.document), {}};
    ValidationPreparation& preparation = prepared.loaded;
    InspectionSummary& summary = result.inspections;
    // The header is copied before the early return, so a document whose inspection is skipped
    // still carries it; object_limits and every inspector record stay default then.
    summary.header = syntax.header;
    if (result.document.inspection_skipped) return result;

    // Shared from here on so that the content use records may outlive this call.
    auto document = std::make_shared<const pdf::Document>(std::move(preparation.object_document));
    // No page entries gives an empty list. `page_list` views `pages`, which stays alive for as
    // long as `context` is used.
    const std::vector<core::page_tree::PageEntry> pages =
        preparation.pages ? std::move(*preparation.pages) : std::vector<core::page_tree::PageEntry>{};
    const std::span<const core::page_tree::PageEntry> page_list(pages);

    // Used only when no shared budget is given; it is sized by max_object_count.
    StepBudget own_budget(limits.max_object_count);
    StepBudget& budget = shared_steps ? *shared_steps : own_budget;
    // What loading decoded stays counted.
    std::unique_ptr<DecodedStreamCache> kept_decoding = std::move(preparation.decoded_streams);
    // A preparation without a cache gets a fresh, empty one, so `context` always has a cache to
    // hold.
    if (!kept_decoding) kept_decoding = std::make_unique<DecodedStreamCache>();
    DecodedStreamCache& decoded_streams = *kept_decoding;
    // `context` holds references to these locals, all of which outlive every inspector run in this
    // function.
    const InspectionContext context{*document, page_list, limits, budget, decoded_streams,
                                    std::move(embedded_pdf_conforms)};

    // References into the summary's own records, under the names the table's expressions use; they
    // are read only after the document_features and content rows have filled them.
    const auto& content = summary.content;
    const auto& features = summary.document_features;
    summary.object_limits = std::move(syntax.object_limits);
    // Decided at the first inspector with a switch, which the table puts
    // after content execution and the document features.
    std::optional<InspectorSkips> skips;
    // Computed once and cached in `skips`; a call before the content and features rows have run
    // would decide from empty records.
    const auto decided_skips = [&]() -> const InspectorSkips& {
        if (!skips) skips = decide_inspector_skips(options, content, features);
        return *skips;
    };
#define TESSORA_SKIP_none(name) false
#define TESSORA_SKIP_empties(name) decided_skips().name
#define TESSORA_SKIP_narrows(name) decided_skips().name
// For every row, `skip` is false when the row has no switch. Only an empties row hands it to
// run_into; a narrows row always runs, and its run expression reads `skip` itself.
#define TESSORA_RUN_INSPECTOR(type, name, switch_kind, nothing_to_inspect, run)                          \
    {                                                                                                  \
        const bool skip = TESSORA_SKIP_##switch_kind(name);                                            \
        TESSORA_TRY_VOID(run_into(summary.name, kSkipEmpties_##switch_kind && skip, [&] { return run; })); \
    }
    TESSORA_INSPECTORS(TESSORA_RUN_INSPECTOR)
#undef TESSORA_RUN_INSPECTOR
#undef TESSORA_SKIP_none
#undef TESSORA_SKIP_empties
#undef TESSORA_SKIP_narrows
    summary.object_document = std::move(document);
    return result;
}

Result<InspectedDocument, PdfError> from_bytes_with_inspections(std::shared_ptr<const std::string> input,
                                                                const SafetyLimits& limits,
                                                                EmbeddedPdfCheck embedded_pdf_conforms,
                                                                ValidationTotals* shared_totals) {
    // A null input gives an empty byte view for the syntax scan; the pointer itself goes to
    // prepare_document as it is.
    const std::string_view bytes = input ? std::string_view(*input) : std::string_view();
    TESSORA_TRY(prepared, prepare_document(input, limits, shared_totals ? &shared_totals->decoded : nullptr));
    // Scans the raw bytes against the loaded object document before into_inspections_with_syntax
    // consumes the preparation. With shared totals, the decoded-byte count and the step budget
    // come from the same ValidationTotals.
    TESSORA_TRY(syntax, core::syntax::inspect(bytes, prepared.loaded.object_document, limits));
    // Default options leave every switch at Decide.
    return into_inspections_with_syntax(std::move(prepared), bytes, limits, std::move(syntax),
                                        InspectionOptions{}, std::move(embedded_pdf_conforms),
                                        shared_totals ? &shared_totals->steps : nullptr);
}

}  // namespace tessora::inspection
