// The rules over the XObject, graphics-state, annotation, action, form and
// document-feature inspectors: which finding list is reported under which
// identifier, per profile group and in a fixed order. Every failure is of
// category Conformance; identifiers carry the PDF/A-1 prefix under every
// profile, and a profile outside PDF/A-2/3 takes the PDF/A-1 rows.
#pragma once

#include "content/summary.h"
#include "content/graphics.h"
#include "content/xobject.h"
#include "core/ids.h"
#include "core/profile.h"
#include "features/actions.h"
#include "features/annotations.h"
#include "features/document_features.h"
#include "features/forms.h"
#include "rules/report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::rules::feature_rules {

void validate_xobjects(ValidationProfile profile, const content::xobject::XObjectSummary& xobjects,
                       std::vector<ValidationFailure>& out);

// `output_color_space` is the PDF/A output colour space, if any.
void validate_graphics(ValidationProfile profile, const content::graphics::GraphicsSummary& graphics,
                       const content::ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space, std::vector<ValidationFailure>& out);

void validate_annotations(const std::optional<std::string>& output_color_space, ValidationProfile profile,
                          const features::annotations::AnnotationSummary& annotations, std::vector<ValidationFailure>& out);

void validate_actions(ValidationProfile profile, const features::actions::ActionSummary& actions,
                      std::vector<ValidationFailure>& out);

// The same under every PDF/A profile.
void validate_forms(const features::forms::FormSummary& forms, std::vector<ValidationFailure>& out);

// The level A rules on the catalog's /MarkInfo and on the structure tree:
// nothing under other profiles.
void validate_tagged_document(ValidationProfile profile,
                              const features::document_features::DocumentFeatureSummary& features,
                              std::vector<ValidationFailure>& out);
void validate_structure_tree(ValidationProfile profile,
                             const features::document_features::DocumentFeatureSummary& features,
                             std::vector<ValidationFailure>& out);

// `action_file_spec_f_and_uf` is the actions' list of file specifications
// without /F and /UF, reported as a second failure after the document's own.
void validate_document_features(ValidationProfile profile, const features::document_features::DocumentFeatureSummary& features,
                                const std::vector<RuleFailure>& action_file_spec_f_and_uf,
                                std::vector<ValidationFailure>& out);

// PDF/A-1 only: the embedded-file specifications of the name tree, then
// those of actions, as one failure.
void validate_pdf_specifications(ValidationProfile profile, const std::vector<RuleFailure>& embedded_file_spec_ef_entries,
                                 const std::vector<RuleFailure>& action_file_spec_ef_entries,
                                 std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::feature_rules
