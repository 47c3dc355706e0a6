// The rule driver: the one place where inspector findings become reported
// failures. It takes one loaded and inspected document and a profile, and
// hands it to the PDF/UA-1 driver or, for every other profile, to the PDF/A
// driver; each runs its stages in their fixed order and finishes the report.
//
// Rule identifiers are written once, in the PDF/A-1 form ("PDFA1B-...",
// "PDFA1A-..."). PDF/A-2 and PDF/A-3 reports rewrite that prefix to the
// profile's own ("PDFA2B-", "PDFA3U-" ...) when the report is finished
// (rules::report::finish_report), so to find the row of a reported "PDFA2U-X-001",
// grep "PDFA1B-X-001" (or "PDFA1A-X-001").
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/model.h"
#include "inspection/document_summary.h"
#include "core/profile.h"
#include "inspection/pipeline.h"
#include "rules/report.h"
#include "rules/rule_row.h"

#include <cstdint>
#include <span>

namespace tessora::rules::rule_driver {

// Every outcome is a report, but for a document that the reader could not
// decrypt under PDF/UA-1 (EncryptedDocument; under PDF/A its encryption is
// the one failure). With `stop_at_first_failure` the run ends at the first
// stop point after a stage that left failures.
Result<ValidationReport, ValidationError> validate_document(inspection::DocumentSummary document,
                                                            inspection::InspectionSummary inspections,
                                                            ValidationProfile profile, bool stop_at_first_failure);

// Every row of every table the drivers report, gathered from the tables
// themselves (see rules::rule_row::report_rows); in no particular order.
std::span<const rules::rule_row::CataloguedRow> rule_catalogue();

// The distinct rule identifiers that the driver serving `profile` can report
// under it: those of the catalogued rows that hold under the profile, of the
// driver's family ("PDFUA1-" rows for PDF/UA-1, "PDFA1A-" and "PDFA1B-" rows
// for the PDF/A profiles).
uint32_t reported_identifier_count(ValidationProfile profile);

}  // namespace tessora::rules::rule_driver
