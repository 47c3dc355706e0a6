// The nested validation of embedded PDF files that the rules layer lends to
// the document-feature inspection, which cannot reach the validation entry
// itself.
#pragma once

#include "base/siphash.h"
#include "core/decoded_streams.h"
#include "core/inspection_context.h"
#include "core/limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessora::rules::validation {

// Embedded files are validated again at most this many levels below the
// outer document (level 0); a file past the cap does not conform.
inline constexpr size_t kMaxEmbeddedNesting = 4;

// What one outer validation and all its nested ones share. The embedded
// bytes validated, over every level, stay within max_input_size: many
// distinct embedded files must not multiply the work. A verdict is kept per
// level and content, so that the same file met again at that level (the
// PDF/A-2b run after the PDF/A-1b run of its parent, or a file embedding
// copies of itself) is not validated again.
//
// The nested validations also share one set of totals of their own (the
// decoded-byte totals and the step budget), apart from the outer's and with
// its bounds; once one of them is spent, every further embedded PDF is not
// conforming without being validated.
struct NestedValidations {
    explicit NestedValidations(const SafetyLimits& limits) : totals(limits) {}
    uint64_t bytes_validated = 0;
    ValidationTotals totals;
    bool totals_spent = false;
    // Looked up by the file's bytes without copying them.
    std::array<std::unordered_map<std::string, bool, InputHash, std::equal_to<>>, kMaxEmbeddedNesting + 1> verdicts;
};

// The check of a document at `level`: the bytes conform when they validate
// as PDF/A-1b or, failing that, as PDF/A-2b, under the same limits. Every
// error of the nested validation means not conforming; only a memory failure
// leaves it. `limits` and `nested` must outlive the check.
EmbeddedPdfCheck embedded_pdf_check(const SafetyLimits& limits, size_t level, NestedValidations& nested);

}  // namespace tessora::rules::validation
