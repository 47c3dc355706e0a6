// The inspection pipeline: loads a document, scans its raw bytes and runs
// every inspector in a fixed order, each on the loaded document, the limits
// and the records of the inspectors before it. The rule driver reads the
// resulting InspectionSummary.
#pragma once

#include "content/content_support.h"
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

// For unicode_names only 1 skips; every other value runs.
struct InspectionOptions {
    uint8_t fonts = kInspectorDecide;
    uint8_t xobjects = kInspectorDecide;
    uint8_t annotations = kInspectorDecide;
    uint8_t forms = kInspectorDecide;
    uint8_t actions = kInspectorDecide;
    uint8_t unicode_names = kInspectorDecide;

    friend bool operator==(const InspectionOptions&, const InspectionOptions&) = default;
};

// One record per inspector; a skipped inspector leaves its empty record.
struct InspectionSummary {
    core::syntax::HeaderSummary header;
    content::ContentExecutionSummary content;
    font_embedding::FontEmbeddingSummary fonts;
    content::colour::ColourSummary icc;
    content::xobject::XObjectSummary xobjects;
    content::graphics::GraphicsSummary graphics;
    features::annotations::AnnotationSummary annotations;
    features::actions::ActionSummary actions;
    features::forms::FormSummary forms;
    features::document_features::DocumentFeatureSummary document_features;
    object_limits::ObjectLimitsSummary object_limits;
    stream_safety::StreamSafetySummary stream_safety;
    std::vector<RuleFailure> unicode_names;

    // The use records of `content` hold object handles into the loaded
    // document; it stays alive exactly as long as they may be read.
    std::shared_ptr<const pdf::Document> object_document;
};

// Which of the five skippable inspectors skip, after content execution.
struct InspectorSkips {
    bool fonts = false;
    bool xobjects = false;
    bool annotations = false;
    bool forms = false;
    bool actions = false;

    friend bool operator==(const InspectorSkips&, const InspectorSkips&) = default;
};

// 0 runs and 1 skips whatever the document holds; 2 skips an inspector that
// content execution and the document features show has nothing to look at.
InspectorSkips decide_inspector_skips(const InspectionOptions& options,
                                      const content::ContentExecutionSummary& content,
                                      const features::document_features::DocumentFeatureSummary& features);

struct InspectedDocument {
    PdfDocument document;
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
Result<InspectedDocument, PdfError> into_inspections_with_syntax(ValidationPreparation&& preparation,
                                                                 std::string_view bytes, const SafetyLimits& limits,
                                                                 core::syntax::SyntaxSummary&& syntax,
                                                                 const InspectionOptions& options,
                                                                 EmbeddedPdfCheck embedded_pdf_conforms = {},
                                                                 StepBudget* shared_steps = nullptr);

}  // namespace tessora
