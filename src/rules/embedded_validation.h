// The nested validation of embedded PDF files that the rules layer lends to
// the document-feature inspection, which cannot reach the validation entry
// itself.
#pragma once

#include "core/inspection_context.h"
#include "core/limits.h"

#include <cstddef>
#include <cstdint>

namespace tessora::validation {

// Embedded files are validated again at most this many levels below the
// outer document (level 0); a file past the cap does not conform.
inline constexpr size_t kMaxEmbeddedNesting = 4;

// What one outer validation and all its nested ones share. The embedded
// bytes validated, over every level, stay within max_input_size: many
// distinct embedded files must not multiply the work.
struct NestedValidations {
    uint64_t bytes_validated = 0;
};

// The check of a document at `level`: the bytes conform when they validate
// as PDF/A-1b or, failing that, as PDF/A-2b, under the same limits. Every
// error of the nested validation means not conforming; only a memory failure
// leaves it. `limits` and `nested` must outlive the check.
EmbeddedPdfCheck embedded_pdf_check(const SafetyLimits& limits, size_t level, NestedValidations& nested);

}  // namespace tessora::validation
