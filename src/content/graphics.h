// Graphics-state, transparency and halftone inspection of what content used.
#pragma once

#include "content/summary.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "core/resolver.h"
#include "base/result.h"
#include "pdf/document.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessora::content::graphics {

struct GraphicsSummary {
    std::vector<RuleFailure> extgstate_tr;
    std::vector<RuleFailure> extgstate_tr2;
    std::vector<RuleFailure> rendering_intents;
    std::vector<RuleFailure> extgstate_smask;
    std::vector<RuleFailure> xobject_smask;
    std::vector<RuleFailure> transparency_groups;
    std::vector<RuleFailure> page_transparency_without_group_cs;
    std::vector<RuleFailure> blend_modes_pdfa1;
    std::vector<RuleFailure> blend_modes_unsupported;
    std::vector<RuleFailure> stroke_alpha;
    std::vector<RuleFailure> fill_alpha;
    std::vector<RuleFailure> extgstate_htp;
    std::vector<RuleFailure> halftone_type;
    std::vector<RuleFailure> halftone_name;
    std::vector<RuleFailure> halftone_transfer_function;

    friend bool operator==(const GraphicsSummary&, const GraphicsSummary&) = default;
};

// The used ExtGStates (each key once), the invoked XObjects, the pages and
// every dictionary object of the document, in that order.
Result<GraphicsSummary, PdfError> inspect(const InspectionContext& context,
                                          const content::ContentExecutionSummary& content);

// /CA or /ca (`key`) other than 1 by a single-precision millionth or more:
// "used ExtGState dictionary has {label} alpha {value} instead of 1".
Result<void, PdfError> inspect_alpha(const Resolver& resolver, const pdf::Dictionary& extgstate, std::string_view key,
                                     std::optional<PdfObjectId> failure_object, std::string_view label,
                                     std::vector<RuleFailure>& target);

// "{subject} contains a transparency group" when /Group is a transparency group.
Result<void, PdfError> inspect_group(const Resolver& resolver, const pdf::Dictionary& dictionary,
                                     std::string_view subject, std::optional<PdfObjectId> failure_object,
                                     GraphicsSummary& summary);

// /RI, or /Intent when there is no /RI, naming a non-standard intent.
Result<void, PdfError> inspect_rendering_intent(const Resolver& resolver, const pdf::Dictionary& dictionary,
                                                std::optional<PdfObjectId> failure_object, std::string_view subject,
                                                GraphicsSummary& summary);

// A root halftone and the process components must not have a transfer
// function; spot components must; /Default is free. `component` is none for
// the root halftone.
Result<void, PdfError> inspect_halftone_transfer_function(const Resolver& resolver, const pdf::Dictionary& halftone,
                                                          std::optional<PdfObjectId> failure_object,
                                                          std::optional<std::string_view> component,
                                                          GraphicsSummary& summary);

}  // namespace tessora::content::graphics
