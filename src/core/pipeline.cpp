/*
 * Runs the inspectors over a prepared document and gathers their results into one
 * InspectionSummary. The order of calls matters: document features come first, because their
 * marked-content references feed content execution and their catalog /Lang flag feeds the
 * annotation check. The content execution summary then decides which inspectors are skipped, and
 * several inspectors read it. Every inspector returns through TESSORA_TRY, so the first error ends
 * the run and no partial summary is returned. Results are moved into the summary only after all
 * inspectors have succeeded.
 */
#include "core/pipeline.h"

#include "content/unicode_names.h"

#include <span>
#include <utility>

namespace tessora {

namespace {

// The switch has three states: kInspectorRun always runs and kInspectorSkip always skips. Any
// other value skips only when there is nothing to inspect. For example, with an automatic fonts
// setting and no font uses, the fonts inspector is skipped.
bool skip_by_switch(uint8_t value, bool nothing_to_inspect) {
    if (value == kInspectorRun) return false;
    if (value == kInspectorSkip) return true;
    return nothing_to_inspect;
}

}  // namespace

InspectorSkips decide_inspector_skips(const InspectionOptions& options,
                                      const content_support::ContentExecutionSummary& content,
                                      const document_features::DocumentFeatureSummary& features) {
    InspectorSkips skips;
    // Each "nothing to inspect" test is built from the content summary, and for forms and actions
    // also from the document features. Forms are inspected when there is an AcroForm or any widget
    // annotation.
    skips.fonts = skip_by_switch(options.fonts, content.font_uses.empty());
    skips.xobjects = skip_by_switch(options.xobjects, content.xobject_uses.empty());
    skips.annotations = skip_by_switch(options.annotations, !content.has_page_annotations);
    skips.forms = skip_by_switch(options.forms, !features.has_acro_form && !content.has_widget_annotations);
    skips.actions = skip_by_switch(options.actions, !features.has_interactive_entries && !content.has_actions);
    return skips;
}

Result<InspectedDocument, PdfError> into_inspections_with_syntax(ValidationPreparation&& preparation,
                                                                 std::string_view bytes, const SafetyLimits& limits,
                                                                 syntax::SyntaxSummary&& syntax,
                                                                 const InspectionOptions& options) {
    InspectedDocument result{std::move(preparation.document), {}};
    InspectionSummary& summary = result.inspections;
    summary.header = syntax.header;
    // A skipped inspection returns early, with only the syntax header filled in.
    if (result.document.inspection_skipped) return result;

    // Shared from here on so that the content use records may outlive this call.
    auto document = std::make_shared<const pdf::Document>(std::move(preparation.object_document));
    // A preparation with no page list gives an empty list, so every page-walking inspector still
    // runs and sees no pages.
    const std::vector<page_tree::PageEntry> pages =
        preparation.pages ? std::move(*preparation.pages) : std::vector<page_tree::PageEntry>{};
    const std::span<const page_tree::PageEntry> page_list(pages);

    TESSORA_TRY(features, document_features::inspect(*document, page_list, limits));
    content_support::DecodedStreamCache decoded_streams;
    TESSORA_TRY(content, content_support::execute_content(*document, page_list, decoded_streams,
                                                          features.marked_content_references, limits));
    // No later call receives the cache, so it is emptied once content execution is done.
    decoded_streams.clear();
    const InspectorSkips skips = decide_inspector_skips(options, content, features);

    TESSORA_TRY(icc, icc_based::inspect(*document, content, limits));
    TESSORA_TRY(xobjects, xobject::inspect(*document, content, limits, skips.xobjects));
    TESSORA_TRY(graphics, graphics::inspect(*document, content, page_list, limits));
    TESSORA_TRY(actions, actions::inspect(*document, page_list, limits, skips.actions));
    TESSORA_TRY(forms, forms::inspect(*document, page_list, limits, skips.forms));
    TESSORA_TRY(annotations, annotations::inspect(*document, page_list, features.has_catalog_lang, limits,
                                                  skips.annotations));
    // The object limits are moved out of syntax before syntax is passed to stream_safety::inspect.
    summary.object_limits = std::move(syntax.object_limits);
    TESSORA_TRY(streams, stream_safety::inspect(*document, limits, bytes, syntax));
    TESSORA_TRY(names, unicode_names::inspect(*document, page_list, limits, options.unicode_names));
    TESSORA_TRY(fonts, font_embedding::inspect(*document, content, limits, skips.fonts));

    summary.content = std::move(content);
    summary.fonts = std::move(fonts);
    summary.icc = std::move(icc);
    summary.xobjects = std::move(xobjects);
    summary.graphics = std::move(graphics);
    summary.annotations = std::move(annotations);
    summary.actions = std::move(actions);
    summary.forms = std::move(forms);
    summary.document_features = std::move(features);
    summary.stream_safety = std::move(streams);
    summary.unicode_names = std::move(names);
    summary.object_document = std::move(document);
    return result;
}

Result<InspectedDocument, PdfError> from_bytes_with_inspections(std::shared_ptr<const std::string> input,
                                                                const SafetyLimits& limits) {
    // A null input is read as empty bytes. The preparation step still receives the original
    // pointer.
    const std::string_view bytes = input ? std::string_view(*input) : std::string_view();
    TESSORA_TRY(preparation, PdfDocument::prepare_for_validation(input, limits));
    TESSORA_TRY(syntax, syntax::inspect(bytes, preparation.object_document, limits));
    // Default options, so every inspector switch falls back to its nothing-to-inspect test.
    return into_inspections_with_syntax(std::move(preparation), bytes, limits, std::move(syntax),
                                        InspectionOptions{});
}

}  // namespace tessora
