// Embedded files and associated-file relations: the /EmbeddedFiles name
// tree, and every file specification that embeds a file: its names, its
// relationship, whether an /AF entry associates it, the MIME type of each
// embedded stream and whether an embedded PDF is itself PDF/A-1b or PDF/A-2b.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/inspection_context.h"
#include "features/document_features.h"
#include "pdf/object.h"

#include <string_view>

namespace tessora::features::embedded_files {

// The stored /EmbeddedFiles value of the catalog's name dictionary. The walk
// keeps the nodes of its current path: a node met again on it is the
// reference-depth error, while a node reached along two paths is inspected
// twice. Every node entered charges the step budget.
Result<void, PdfError> inspect_embedded_files_name_tree(const InspectionContext& context,
                                                        const pdf::Object& embedded_files,
                                                        document_features::DocumentFeatureSummary& summary);

// Every object holding /EF is judged against the /AF associations of the
// catalog, the pages, their annotations and every other object. An embedded
// PDF is validated through the context's check once per stream object,
// however many specifications name it.
Result<void, PdfError> inspect_associated_and_embedded_files(const InspectionContext& context,
                                                             const pdf::Dictionary& catalog,
                                                             document_features::DocumentFeatureSummary& summary);

// A type, one "/" and a subtype, both non-empty and made of ASCII letters,
// digits, "+", "-", "." and "_" only: no parameters, no spaces.
bool is_mime_type(std::string_view bytes);

// Whether the bytes are a PDF file that the context's nested validation
// accepts; false without a "%PDF-" start or without a nested validation.
bool is_conforming_embedded_pdf(const InspectionContext& context, std::string_view bytes);

}  // namespace tessora::features::embedded_files
