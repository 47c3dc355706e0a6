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
#include "core/stream_syntax.h"
#include "core/syntax.h"
#include "features/actions.h"
#include "features/annotations.h"
#include "features/document_features.h"
#include "features/forms.h"
#include "fonts/font_inspection.h"
#include "pdf/document.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::inspection {

// How one inspector switch is set.
enum class InspectorSwitch : uint8_t {
    Run,     // runs whatever the document holds
    Skip,    // the inspector contributes its empty record (or runs narrowed, see below)
    Decide,  // skips when the document gives the inspector nothing to inspect
};

// Every inspector once, in the order they run, each reading the records of
// those before it. The columns: its record's type and its member of
// InspectionSummary; its switch; what tells the switch that the document
// gives it nothing to inspect, read from `content` (the content execution
// summary) and `features` (the document features); and its run, reading
// `context`, the raw `bytes` and the `syntax` scan. The switch is one of
//   none     no switch: the inspector always runs (content execution and
//            what it reads run before any switch is decided);
//   empties  a skipped inspector leaves its record empty;
//   narrows  a skipped inspector still runs, told by `skip` to do only what
//            it does for every document (the font inspector scans the
//            embedded CMaps).
// unicode_names has nothing to decide on: only Skip skips it.
// InspectionSummary, InspectionOptions, InspectorSkips, the skip decision and
// the run all follow from this one table.
#define TESSORA_INSPECTORS(X)                                                                                        \
    X(features::document_features::DocumentFeatureSummary, document_features, none, false,                          \
      features::document_features::inspect(context))                                                                \
    X(content::ContentExecutionSummary, content, none, false,                                                        \
      content::execute_content(context, features.marked_content_references))                                        \
    X(content::colour::ColourSummary, colour, none, false, content::colour::inspect(context, content))               \
    X(content::xobject::XObjectSummary, xobjects, empties, content.xobject_uses.empty(),                             \
      content::xobject::inspect(context, content))                                                                  \
    X(content::graphics::GraphicsSummary, graphics, none, false, content::graphics::inspect(context, content))      \
    X(features::actions::ActionSummary, actions, empties, !features.has_interactive_entries && !content.has_actions, \
      features::actions::inspect(context))                                                                          \
    X(features::forms::FormSummary, forms, empties, !features.has_acro_form && !content.has_widget_annotations,      \
      features::forms::inspect(context))                                                                            \
    X(features::annotations::AnnotationSummary, annotations, empties, !content.has_page_annotations,                 \
      features::annotations::inspect(context, features.has_catalog_lang))                                           \
    X(core::stream_syntax::StreamSyntaxSummary, stream_syntax, none, false,                                          \
      core::stream_syntax::inspect(context, bytes, syntax))                                                         \
    X(std::vector<RuleFailure>, unicode_names, empties, false, content::unicode_names::inspect(context))             \
    X(fonts::FontSummary, fonts, narrows, content.font_uses.empty(), fonts::inspect(context, content, skip))

// What a switch kind adds to the options and the skips: nothing for an
// inspector without a switch.
#define TESSORA_INSPECTOR_SWITCH_none(name)
#define TESSORA_INSPECTOR_SWITCH_empties(name) InspectorSwitch name = InspectorSwitch::Decide;
#define TESSORA_INSPECTOR_SWITCH_narrows(name) InspectorSwitch name = InspectorSwitch::Decide;
#define TESSORA_INSPECTOR_SKIP_none(name)
#define TESSORA_INSPECTOR_SKIP_empties(name) bool name = false;
#define TESSORA_INSPECTOR_SKIP_narrows(name) bool name = false;

#define TESSORA_INSPECTOR_OPTION(type, name, switch_kind, nothing_to_inspect, run) \
    TESSORA_INSPECTOR_SWITCH_##switch_kind(name)
#define TESSORA_INSPECTOR_SKIPPED(type, name, switch_kind, nothing_to_inspect, run) \
    TESSORA_INSPECTOR_SKIP_##switch_kind(name)
#define TESSORA_INSPECTOR_RECORD(type, name, switch_kind, nothing_to_inspect, run) type name;

// Every switch set to decide unless told otherwise.
struct InspectionOptions {
    TESSORA_INSPECTORS(TESSORA_INSPECTOR_OPTION)

    friend bool operator==(const InspectionOptions&, const InspectionOptions&) = default;
};

// One record per inspector; a skipped inspector leaves its empty record.
struct InspectionSummary {
    // The records of the syntax scan, made before any inspector runs.
    core::syntax::HeaderSummary header;
    core::object_limits::ObjectLimitsSummary object_limits;
    TESSORA_INSPECTORS(TESSORA_INSPECTOR_RECORD)

    // The use records of `content` hold object handles into the loaded
    // document; it stays alive exactly as long as they may be read.
    std::shared_ptr<const pdf::Document> object_document;
};

// Which of the inspectors with a switch skip, after content execution.
struct InspectorSkips {
    TESSORA_INSPECTORS(TESSORA_INSPECTOR_SKIPPED)

    friend bool operator==(const InspectorSkips&, const InspectorSkips&) = default;
};

#undef TESSORA_INSPECTOR_OPTION
#undef TESSORA_INSPECTOR_SKIPPED
#undef TESSORA_INSPECTOR_RECORD

// Run and Skip decide whatever the document holds; Decide (and a value
// outside the enumeration) skips an inspector that content execution and the
// document features show has nothing to look at.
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

}  // namespace tessora::inspection
