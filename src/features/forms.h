// Form inspection: the catalog's interactive form (NeedAppearances, dynamic
// XFA, field descriptions) and every widget annotation on the pages.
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

namespace tessora::forms {

struct FormSummary {
    std::vector<RuleFailure> need_appearances;
    std::vector<RuleFailure> widget_appearance;
    std::vector<RuleFailure> form_field_tu_alt;
    std::vector<RuleFailure> widget_form_tag;
    std::vector<RuleFailure> form_field_tu_language;
    std::vector<RuleFailure> dynamic_xfa;

    friend bool operator==(const FormSummary&, const FormSummary&) = default;
};

// `skip` returns the empty summary at once.
Result<FormSummary, PdfError> inspect(const InspectionContext& context);

}  // namespace tessora::forms
