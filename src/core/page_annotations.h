// The one walk over the annotations of every page, next to the page list it
// reads, that the annotation, action and form inspectors share.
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

// One annotation as the walk meets it: its page, its position in the page's
// /Annots (from 0) and the page number (from 1 over the page list).
struct PageAnnotation {
    const pdf::Dictionary& page;
    const pdf::Dictionary& annotation;
    std::optional<PdfObjectId> id;  // when /Annots refers to it indirectly
    size_t index = 0;
    size_t page_number = 0;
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

}  // namespace tessora::core::page_annotations
