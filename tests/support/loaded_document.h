// Documents read back from written bytes, with the pages their catalog lists,
// for tests that need the reader's view of a file rather than hand-built objects.
#pragma once

#include "core/page_tree.h"
#include "pdf/document.h"
#include "support/pdf_writer.h"

#include <optional>
#include <vector>

namespace tessora::test_support {

// The document `writer` wrote; a failed load is a test failure and leaves an
// empty document, so that the caller's own checks still run.
pdf::Document load_written(const test_support::PdfWriter& writer);

// The pages of the catalog's page tree under `limits`; none when the catalog
// or its tree does not resolve.
std::optional<std::vector<core::page_tree::PageEntry>> catalog_pages(const pdf::Document& document,
                                                                     const SafetyLimits& limits = {});

}  // namespace tessora::test_support
