// The inspection pipeline: loads a document, scans its raw bytes and runs
// every inspector in a fixed order, each on the loaded document, the limits
// and the records of the inspectors before it. The rule driver reads the
// resulting InspectionSummary.
#pragma once

#include "content/content.h"
#include "content/graphics.h"
#include "content/colour.h"
#include "content/xobject.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/model.h"
#include "inspection/document_summary.h"
#include "core/object_limits.h"
#include "base/result.h"
#include "core/stream_safety.h"
#include "core/syntax.h"
#include "features/actions.h"
#include "features/annotations.h"
#include "features/document_features.h"
#include "features/forms.h"
#include "fonts/font_embedding.h"
#include "pdf/document.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessora {

// Values of one inspector switch.
inline constexpr uint8_t kInspectorRun = 0;
inline constexpr uint8_t kInspectorSkip = 1;     // the inspector contributes its empty record
inline constexpr uint8_t kInspectorDecide = 2;   // skip when the document gives it nothing to inspect

// The inspectors a switch can skip, in the order of their switches, each
// with what tells that the document gives it nothing to inspect (read from
// `content`, the content execution summary, and `features`, the document
// features). `InspectionOptions`, `InspectorSkips` and
// `decide_inspector_skips` follow from this one list.
#define TESSORA_SKIPPABLE_INSPECTORS(X)                                          \
    X(fonts, content.font_uses.empty())                                          \
    X(xobjects, content.xobject_uses.empty())                                    \
    X(annotations, !content.has_page_annotations)                                \
    X(forms, !features.has_acro_form && !content.has_widget_annotations)         \
    X(actions, !features.has_interactive_entries && !content.has_actions)

#define TESSORA_INSPECTOR_SWITCH(name, nothing_to_inspect) uint8_t name = kInspectorDecide;
#define TESSORA_INSPECTOR_SKIP(name, nothing_to_inspect) bool name = false;

struct InspectionOptions {
    TESSORA_SKIPPABLE_INSPECTORS(TESSORA_INSPECTOR_SWITCH)
    // Only 1 skips: unicode_names has nothing to decide on.
    uint8_t unicode_names = kInspectorDecide;

    friend bool operator==(const InspectionOptions&, const InspectionOptions&) = default;
};

// One record per inspector; a skipped inspector leaves its empty record.
struct InspectionSummary {
    core::syntax::HeaderSummary header;
    content::ContentExecutionSummary content;
    fonts::FontEmbeddingSummary fonts;
    content::colour::ColourSummary icc;
    content::xobject::XObjectSummary xobjects;
    content::graphics::GraphicsSummary graphics;
    features::annotations::AnnotationSummary annotations;
    features::actions::ActionSummary actions;
    features::forms::FormSummary forms;
    features::document_features::DocumentFeatureSummary document_features;
    core::object_limits::ObjectLimitsSummary object_limits;
    core::stream_safety::StreamSafetySummary stream_safety;
    std::vector<RuleFailure> unicode_names;

    // The use records of `content` hold object handles into the loaded
    // document; it stays alive exactly as long as they may be read.
    std::shared_ptr<const pdf::Document> object_document;
};

// Which of the skippable inspectors skip, after content execution.
struct InspectorSkips {
    TESSORA_SKIPPABLE_INSPECTORS(TESSORA_INSPECTOR_SKIP)

    friend bool operator==(const InspectorSkips&, const InspectorSkips&) = default;
};

#undef TESSORA_INSPECTOR_SWITCH
#undef TESSORA_INSPECTOR_SKIP

// 0 runs and 1 skips whatever the document holds; 2 skips an inspector that
// content execution and the document features show has nothing to look at.
InspectorSkips decide_inspector_skips(const InspectionOptions& options,
                                      const content::ContentExecutionSummary& content,
                                      const features::document_features::DocumentFeatureSummary& features);

struct InspectedDocument {
    DocumentSummary document;
    InspectionSummary inspections;
};

// Loads the bytes, scans them as received and runs every inspector with all
// switches set to decide. The first error ends the run. The loaded document
// views into `bytes`, which are shared rather than copied. The step budget
// and the decoded-byte totals are `shared_totals` when given (the nested
// validations of one outer validation share them), else the run's own.
Result<InspectedDocument, PdfError> from_bytes_with_inspections(std::shared_ptr<const std::string> bytes,
                                                                const SafetyLimits& limits,
                                                                EmbeddedPdfCheck embedded_pdf_conforms = {},
                                                                ValidationTotals* shared_totals = nullptr);

// Runs the inspectors on a prepared document. Consumes the preparation and
// the scan; the document summary comes back unchanged. An encrypted stub
// gets only the header facts. The decoded-byte totals go on from those of
// the preparation; the step budget is `shared_steps` when given.
Result<InspectedDocument, PdfError> into_inspections_with_syntax(PreparedDocument&& prepared,
                                                                 std::string_view bytes, const SafetyLimits& limits,
                                                                 core::syntax::SyntaxSummary&& syntax,
                                                                 const InspectionOptions& options,
                                                                 EmbeddedPdfCheck embedded_pdf_conforms = {},
                                                                 StepBudget* shared_steps = nullptr);

}  // namespace tessora
