// Action inspection: every action the document can trigger (catalog,
// outline, pages, annotations, form fields) and its /Next chain.
#pragma once

#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "pdf/document.h"

#include <span>
#include <vector>

namespace tessora::actions {

struct ActionSummary {
    std::vector<RuleFailure> action_type_pdfa1;
    std::vector<RuleFailure> action_type_pdfa2;
    std::vector<RuleFailure> named_action;
    std::vector<RuleFailure> widget_action;
    std::vector<RuleFailure> widget_additional_actions;
    std::vector<RuleFailure> field_additional_actions;
    std::vector<RuleFailure> catalog_additional_actions;
    std::vector<RuleFailure> page_additional_actions;
    std::vector<RuleFailure> outline_entries;
    std::vector<RuleFailure> action_file_spec_ef_entries;
    std::vector<RuleFailure> action_file_spec_f_and_uf;
    std::vector<RuleFailure> action_file_spec_f_and_uf_non_empty;
    std::vector<RuleFailure> media_clip_ct;
    std::vector<RuleFailure> media_clip_alt;

    friend bool operator==(const ActionSummary&, const ActionSummary&) = default;
};

// `skip` returns the empty summary at once.
Result<ActionSummary, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::actions
