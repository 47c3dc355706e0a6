#include "inspection/pipeline.h"

#include "content/unicode_names.h"

#include <span>
#include <utility>

namespace tessora {

namespace {

bool skip_by_switch(uint8_t value, bool nothing_to_inspect) {
    if (value == kInspectorRun) return false;
    if (value == kInspectorSkip) return true;
    return nothing_to_inspect;
}

// Runs one inspector straight into its record of the summary; a skipped
// inspector leaves its record empty.
template <typename Record, typename Inspect>
Result<void, PdfError> run_into(Record& record, bool skip, Inspect&& inspect) {
    if (skip) return {};
    auto result = inspect();
    if (!result) return unexpected(std::move(result).error());
    record = std::move(*result);
    return {};
}

}  // namespace

InspectorSkips decide_inspector_skips(const InspectionOptions& options,
                                      const content::ContentExecutionSummary& content,
                                      const features::document_features::DocumentFeatureSummary& features) {
    InspectorSkips skips;
#define TESSORA_DECIDE_SKIP(name, nothing_to_inspect) skips.name = skip_by_switch(options.name, nothing_to_inspect);
    TESSORA_SKIPPABLE_INSPECTORS(TESSORA_DECIDE_SKIP)
#undef TESSORA_DECIDE_SKIP
    return skips;
}

Result<InspectedDocument, PdfError> into_inspections_with_syntax(PreparedDocument&& prepared,
                                                                 std::string_view bytes, const SafetyLimits& limits,
                                                                 core::syntax::SyntaxSummary&& syntax,
                                                                 const InspectionOptions& options,
                                                                 EmbeddedPdfCheck embedded_pdf_conforms,
                                                                 StepBudget* shared_steps) {
    InspectedDocument result{std::move(prepared.document), {}};
    ValidationPreparation& preparation = prepared.loaded;
    InspectionSummary& summary = result.inspections;
    summary.header = syntax.header;
    if (result.document.inspection_skipped) return result;

    // Shared from here on so that the content use records may outlive this call.
    auto document = std::make_shared<const pdf::Document>(std::move(preparation.object_document));
    const std::vector<core::page_tree::PageEntry> pages =
        preparation.pages ? std::move(*preparation.pages) : std::vector<core::page_tree::PageEntry>{};
    const std::span<const core::page_tree::PageEntry> page_list(pages);

    StepBudget own_budget(limits.max_object_count);
    StepBudget& budget = shared_steps ? *shared_steps : own_budget;
    // What loading decoded stays counted.
    std::unique_ptr<DecodedStreamCache> kept_decoding = std::move(preparation.decoded_streams);
    if (!kept_decoding) kept_decoding = std::make_unique<DecodedStreamCache>();
    DecodedStreamCache& decoded_streams = *kept_decoding;
    const InspectionContext context{*document, page_list, limits, budget, decoded_streams,
                                    std::move(embedded_pdf_conforms)};

    const auto& content = summary.content;
    const auto& features = summary.document_features;
    TESSORA_TRY_VOID(run_into(summary.document_features, false, [&] { return features::document_features::inspect(context); }));
    TESSORA_TRY_VOID(run_into(summary.content, false, [&] {
        return content::execute_content(context, features.marked_content_references);
    }));
    const InspectorSkips skips = decide_inspector_skips(options, content, features);

    TESSORA_TRY_VOID(run_into(summary.icc, false, [&] { return content::colour::inspect(context, content); }));
    TESSORA_TRY_VOID(run_into(summary.xobjects, skips.xobjects, [&] { return content::xobject::inspect(context, content); }));
    TESSORA_TRY_VOID(run_into(summary.graphics, false, [&] { return content::graphics::inspect(context, content); }));
    TESSORA_TRY_VOID(run_into(summary.actions, skips.actions, [&] { return features::actions::inspect(context); }));
    TESSORA_TRY_VOID(run_into(summary.forms, skips.forms, [&] { return features::forms::inspect(context); }));
    TESSORA_TRY_VOID(run_into(summary.annotations, skips.annotations,
                              [&] { return features::annotations::inspect(context, features.has_catalog_lang); }));
    summary.object_limits = std::move(syntax.object_limits);
    TESSORA_TRY_VOID(run_into(summary.stream_safety, false, [&] { return core::stream_safety::inspect(context, bytes, syntax); }));
    TESSORA_TRY_VOID(run_into(summary.unicode_names, options.unicode_names == kInspectorSkip,
                              [&] { return content::unicode_names::inspect(context); }));
    // The font inspector runs even when skipped: it still scans embedded CMaps
    // and carries the graphics-state nesting findings of content execution.
    TESSORA_TRY_VOID(run_into(summary.fonts, false, [&] { return fonts::inspect(context, content, skips.fonts); }));
    summary.object_document = std::move(document);
    return result;
}

Result<InspectedDocument, PdfError> from_bytes_with_inspections(std::shared_ptr<const std::string> input,
                                                                const SafetyLimits& limits,
                                                                EmbeddedPdfCheck embedded_pdf_conforms,
                                                                ValidationTotals* shared_totals) {
    const std::string_view bytes = input ? std::string_view(*input) : std::string_view();
    TESSORA_TRY(prepared, prepare_document(input, limits, shared_totals ? &shared_totals->decoded : nullptr));
    TESSORA_TRY(syntax, core::syntax::inspect(bytes, prepared.loaded.object_document, limits));
    return into_inspections_with_syntax(std::move(prepared), bytes, limits, std::move(syntax),
                                        InspectionOptions{}, std::move(embedded_pdf_conforms),
                                        shared_totals ? &shared_totals->steps : nullptr);
}

}  // namespace tessora
