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
#include <string_view>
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

// The value a stored entry (nullptr when absent) resolves to, as
// `Resolver::entry` answers it, errors included. The inspectors of the walk
// read many entries of every annotation and action, nearly all of them
// direct: those are taken as stored, without the resolver's round of lookups.
inline Result<std::optional<pdf::Object>, PdfError> stored_value(const Resolver& resolver, const pdf::Object* stored) {
    if (!stored) return std::optional<pdf::Object>{};
    if (!stored->is_reference()) return std::optional<pdf::Object>(*stored);
    return resolver.resolve(*stored);
}

// The name a stored entry resolves to, as `Resolver::name` answers it.
inline Result<std::optional<std::string_view>, PdfError> stored_name(const Resolver& resolver,
                                                                     const pdf::Object* stored) {
    using Answer = std::optional<std::string_view>;
    TESSORA_TRY(value, stored_value(resolver, stored));
    return value && value->is_name() ? Answer(value->bytes()) : Answer{};
}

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
