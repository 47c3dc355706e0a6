// The PDF/UA-1 rules over the structure, content, annotation, form, XObject
// and font inspectors: role-map flags, then one failure per finding list in
// a fixed order (one per Form XObject for the Form-structure rule). The
// language rules on text without a language hold only when the catalog has
// no /Lang. Every failure is of category Conformance.
#pragma once

#include "inspection/pipeline.h"
#include "rules/report.h"

#include <string_view>
#include <vector>

namespace tessora::rules::pdfua_structure_rules {

void validate_structure_content_fonts(const inspection::InspectionSummary& inspections,
                                      std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::pdfua_structure_rules
