// The one walk over the annotations of every page, next to the page list it
// reads, that the annotation, action and form inspectors share, and the
// entries of an annotation they read.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/object_key.h"
#include "core/object_resolution.h"
#include "core/resolver.h"
#include "core/page_tree.h"
#include "pdf/object.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <unordered_set>

namespace tessora::core::page_annotations {

// The entries of an annotation that its inspectors read, as stored (nullptr
// when absent), found in one pass over its keys: a document may hold tens of
// thousands of link annotations, and a search per key and per inspector
// costs several times one pass.
struct AnnotationEntries {
    const pdf::Object* subtype = nullptr;
    const pdf::Object* flags = nullptr;  // /F
    const pdf::Object* rect = nullptr;
    const pdf::Object* contents = nullptr;
    const pdf::Object* struct_parent = nullptr;
    const pdf::Object* opacity = nullptr;             // /CA
    const pdf::Object* color = nullptr;               // /C
    const pdf::Object* interior_color = nullptr;      // /IC
    const pdf::Object* appearance = nullptr;          // /AP
    const pdf::Object* action = nullptr;              // /A
    const pdf::Object* additional_actions = nullptr;  // /AA
};

// Each entry as `annotation.find` gives it.
AnnotationEntries read_entries(const pdf::Dictionary& annotation);

// One annotation as the walk meets it: its page, its position in the page's
// /Annots (from 0) and the page number (from 1 over the page list).
struct PageAnnotation {
    PageAnnotation(const pdf::Dictionary& page_in, const pdf::Dictionary& annotation_in,
                   std::optional<PdfObjectId> id_in, size_t index_in, size_t page_number_in)
        : page(page_in), annotation(annotation_in), id(id_in), index(index_in), page_number(page_number_in) {}

    const pdf::Dictionary& page;
    const pdf::Dictionary& annotation;
    std::optional<PdfObjectId> id;  // when /Annots refers to it indirectly
    size_t index = 0;
    size_t page_number = 0;

    // Read on first asking: one pass costs about four searches, so the form
    // inspector passes over all but widgets with one search for /Subtype.
    const AnnotationEntries& entries() const {
        if (!entries_read_) {
            entries_ = read_entries(annotation);
            entries_read_ = true;
        }
        return entries_;
    }

private:
    mutable AnnotationEntries entries_;
    mutable bool entries_read_ = false;
};

// The /Annots arrays one walk has read. A page listed twice, or pages sharing
// one array, would have the walk read the direct annotations in it again for
// each: those repeats are charged to the validation's step budget, so that
// a small array shared by very many pages ends in the object-count error.
struct AnnotationArrays {
    std::unordered_set<ObjectKey> seen;  // by the arrays resolved

    Result<void, PdfError> charge_repeat(const Resolver& resolver, const pdf::Array& annots) {
        if (seen.insert(ObjectKey::record(annots)).second) return {};
        return resolver.charge(annots.size());
    }
};

using AnnotationOperation = std::function<Result<void, PdfError>(const PageAnnotation&)>;

// Every page entry counts in the numbering, and every /Annots element in the
// positions, also the ones skipped. An annotation reached through a reference
// already in `visited` is skipped, so one shared by several pages is handled
// once, at its first occurrence; a direct dictionary written twice is handled
// twice. Errors: a breached reference depth, the step budget (see
// `AnnotationArrays`), or the operation's own error.
Result<void, PdfError> for_each_page_annotation(const Resolver& resolver,
                                                std::span<const core::page_tree::PageEntry> pages,
                                                core::object_resolution::VisitedObjects& visited,
                                                const AnnotationOperation& operation);

// The same walk over the annotations of one page, for a walk that does more
// per page: `arrays` and `visited` carry over from page to page.
Result<void, PdfError> for_each_annotation_of_page(const Resolver& resolver, const pdf::Dictionary& page,
                                                   size_t page_number, AnnotationArrays& arrays,
                                                   core::object_resolution::VisitedObjects& visited,
                                                   const AnnotationOperation& operation);

}  // namespace tessora::core::page_annotations
