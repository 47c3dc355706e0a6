// Graphics-state, transparency and halftone inspection of what content used.
#pragma once

#include "content/content_support.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "pdf/document.h"

#include <span>
#include <vector>

namespace tessora::graphics {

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

Result<GraphicsSummary, PdfError> inspect(const InspectionContext& context,
                                          const content_support::ContentExecutionSummary& content);

}  // namespace tessora::graphics
