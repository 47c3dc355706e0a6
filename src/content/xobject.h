// Image and form XObject inspection of the XObjects that content invoked.
#pragma once

#include "content/summary.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/document.h"

#include <vector>

namespace tessora::content::xobject {

struct XObjectSummary {
    std::vector<RuleFailure> image_alternates;
    std::vector<RuleFailure> image_opi;
    std::vector<RuleFailure> image_interpolate;
    std::vector<RuleFailure> image_bpc_pdfa1;
    std::vector<RuleFailure> image_bpc_pdfa2;
    std::vector<RuleFailure> jpx_channels;
    std::vector<RuleFailure> jpx_approx;
    std::vector<RuleFailure> jpx_method;
    std::vector<RuleFailure> jpx_ciejab;
    std::vector<RuleFailure> jpx_bit_depth;
    std::vector<RuleFailure> image_mask_bpc;
    std::vector<RuleFailure> form_opi;
    std::vector<RuleFailure> form_postscript;
    std::vector<RuleFailure> form_ref;
    std::vector<RuleFailure> postscript_xobject;

    friend bool operator==(const XObjectSummary&, const XObjectSummary&) = default;
};

// Examines every XObject that content invoked, once, in key order. The
// pipeline skips the call when nothing was invoked.
Result<XObjectSummary, PdfError> inspect(const InspectionContext& context,
                                         const content::ContentExecutionSummary& content);

}  // namespace tessora::content::xobject
