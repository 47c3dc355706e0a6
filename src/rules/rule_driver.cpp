#include "rules/rule_driver.h"

#include "rules/pdfa_driver.h"
#include "rules/pdfua_driver.h"

#include <utility>

namespace tessora::rules::rule_driver {

ValidationReport validate_document(DocumentSummary document, InspectionSummary inspections, ValidationProfile profile,
                                   bool stop_at_first_failure) {
    if (profile == ValidationProfile::PdfUa1) {
        return rules::pdfua_driver::validate_pdfua1(std::move(document), inspections, stop_at_first_failure);
    }
    return rules::pdfa_driver::validate_pdfa(std::move(document), inspections, profile, stop_at_first_failure);
}

}  // namespace tessora::rules::rule_driver
