// What every inspector receives: the loaded document, its pages, the limits,
// the validation's step budget, the decoded-stream cache, and the services
// that only a higher layer can provide (the nested validation of embedded
// PDF files). The pipeline builds one per validation and lends it to each
// inspector in turn.
#pragma once

#include "base/step_budget.h"
#include "core/decoded_streams.h"
#include "core/limits.h"
#include "core/page_tree.h"
#include "core/resolver.h"
#include "pdf/document.h"

#include <functional>
#include <span>
#include <string_view>

namespace tessora {

// Validates the bytes of an embedded file as a PDF document of its own and
// answers whether it conforms; every error of that validation counts as not
// conforming. Empty where no nested validation is wanted (the file then does
// not conform).
using EmbeddedPdfCheck = std::function<bool(std::string_view bytes)>;

struct InspectionContext {
    const pdf::Document& document;
    std::span<const core::page_tree::PageEntry> pages;
    const SafetyLimits& limits;
    StepBudget& budget;
    DecodedStreamCache& decoded_streams;
    EmbeddedPdfCheck embedded_pdf_conforms;

    Resolver resolver() const { return Resolver(document, limits, budget); }
};

}  // namespace tessora
