// The rules over the font inspection: the dictionary, CMap, subset, TrueType
// encoding, glyph and graphics-state nesting rules, and the fonts without an
// embedded program. Every failure is of category Conformance; a profile
// outside PDF/A-2/3 takes the PDF/A-1 rows.
#pragma once

#include "content/summary.h"
#include "core/ids.h"
#include "core/profile.h"
#include "fonts/font_inspection.h"
#include "rules/report.h"

#include <string_view>
#include <vector>

namespace tessora::rules::font_rules {

// The graphics-state nesting rule among them reads `content`.
void validate_font_dictionaries(ValidationProfile profile, const fonts::FontSummary& fonts,
                                const content::ContentExecutionSummary& content, std::vector<ValidationFailure>& out);

// One failure "font program is not embedded for {first finding's message}"
// when the list is not empty; the same under every profile.
void validate_font_embedding(const std::vector<RuleFailure>& unembedded_fonts, std::vector<ValidationFailure>& out);


}  // namespace tessora::rules::font_rules
