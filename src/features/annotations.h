// Annotation inspection: the PDF/A and PDF/UA-1 rules of every annotation of
// every page, and the tab order of pages with annotations.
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

namespace tessora::annotations {

// Messages start with "annotation {index} on page {number}"; `page_tabs` names pages.
struct AnnotationSummary {
    std::vector<RuleFailure> page_tabs;
    std::vector<RuleFailure> subtype_pdfa1;
    std::vector<RuleFailure> subtype_pdfa2;
    std::vector<RuleFailure> opacity;
    std::vector<RuleFailure> flags_pdfa1;
    std::vector<RuleFailure> flags_pdfa2;
    std::vector<RuleFailure> flags_present;
    std::vector<RuleFailure> ap_required;
    std::vector<RuleFailure> color;
    std::vector<RuleFailure> ap_entries;
    std::vector<RuleFailure> widget_button_appearance;
    std::vector<RuleFailure> normal_appearance;
    std::vector<RuleFailure> annot_tag;
    std::vector<RuleFailure> link_tag;
    std::vector<RuleFailure> link_contents;
    std::vector<RuleFailure> contents_alt;
    std::vector<RuleFailure> trapnet;
    std::vector<RuleFailure> printer_mark;
    std::vector<RuleFailure> contents_language;

    friend bool operator==(const AnnotationSummary&, const AnnotationSummary&) = default;
};

// `skip` returns the empty summary without reading the document.
Result<AnnotationSummary, PdfError> inspect(const InspectionContext& context, bool has_catalog_lang);

}  // namespace tessora::annotations
