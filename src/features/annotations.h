// Annotation inspection: the PDF/A and PDF/UA-1 rules of every annotation of
// every page, and the tab order of pages with annotations.
#pragma once

#include "core/error.h"
#include "core/ids.h"
#include "core/inspection_context.h"
#include "core/limits.h"
#include "core/object_key.h"
#include "core/page_annotations.h"
#include "core/page_tree.h"
#include "base/result.h"
#include "features/annotation_structure.h"
#include "pdf/document.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessora::features::annotations {

// Messages start with "annotation {index} on page {number}"; `page_tabs` names pages.
// Every list is compact (see `core::compact_findings`): a document may have
// an annotation (a link, mostly) on every line, and the rules read only the
// first finding and whether all are alike.
// Every finding list of the annotation inspection once: the summary's members and
// `kAnnotationSummaryLists`, which names each for code that walks them all, follow from it.
#define TESSORA_ANNOTATION_SUMMARY_LISTS(X)                                                                          \
    X(page_tabs) X(subtype_pdfa1) X(subtype_pdfa2) X(opacity) X(flags_pdfa1) X(flags_pdfa2) X(flags_present)         \
    X(ap_required) X(color) X(ap_entries) X(widget_button_appearance) X(normal_appearance) X(annot_tag) X(link_tag)  \
    X(link_contents) X(contents_alt) X(trapnet) X(printer_mark) X(contents_language)

struct AnnotationSummary {
    TESSORA_FINDING_LIST_MEMBERS(TESSORA_ANNOTATION_SUMMARY_LISTS)

    friend bool operator==(const AnnotationSummary&, const AnnotationSummary&) = default;
};

TESSORA_FINDING_LIST_TABLE(AnnotationSummary, kAnnotationSummaryLists, TESSORA_ANNOTATION_SUMMARY_LISTS)

// The tab order of every page with annotations, then every annotation of
// every page once (one reached through a shared reference at its first
// occurrence). `has_catalog_lang`: the catalog has a non-null /Lang. The only
// errors are a breached reference depth and the parent tree's node budget.
Result<AnnotationSummary, PdfError> inspect(const InspectionContext& context, bool has_catalog_lang);

// What one inspection keeps between annotations.
struct AnnotationWalk {
    explicit AnnotationWalk(const Resolver& resolver) : lookups(resolver) {}

    StructureLookups lookups;
    // Whether a normal-appearance subdictionary holds a stream: one shared by
    // very many button widgets is read once.
    std::unordered_map<ObjectKey, bool> appearance_streams;
    PageBoxes page_boxes;
};

// The PDF/A and PDF/UA-1 rules of one annotation as the page walk met it;
// findings carry its id and name its position.
Result<void, PdfError> inspect_annotation(const Resolver& resolver, AnnotationWalk& walk,
                                          const core::page_annotations::PageAnnotation& found, bool has_catalog_lang,
                                          AnnotationSummary& summary);

// Some value of the dictionary resolves to a stream.
Result<bool, PdfError> contains_appearance_stream(const Resolver& resolver, const pdf::Dictionary& dictionary);
// The name of the nearest /FT on the annotation's /Parent chain; the first
// node holding /FT decides, so a non-name there gives none.
Result<std::optional<std::string_view>, PdfError> inherited_field_type(const Resolver& resolver,
                                                                       const pdf::Dictionary& annotation);

}  // namespace tessora::features::annotations
