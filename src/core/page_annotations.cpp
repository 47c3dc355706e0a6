#include "core/page_annotations.h"

namespace tessora::core::page_annotations {

Result<void, PdfError> for_each_page_annotation(const Resolver& resolver,
                                                std::span<const core::page_tree::PageEntry> pages,
                                                core::object_resolution::VisitedObjects& visited,
                                                const AnnotationOperation& operation) {
    size_t page_number = 0;
    AnnotationArrays arrays;
    for (const core::page_tree::PageEntry& entry : pages) {
        ++page_number;
        const pdf::Dictionary* page = entry.resolve(resolver.document());
        if (!page) continue;
        TESSORA_TRY(annots, resolver.array(*page, "Annots"));
        if (!annots) continue;
        TESSORA_TRY_VOID(arrays.charge_repeat(resolver, *annots));
        for (size_t index = 0; index < annots->size(); ++index) {
            const pdf::Object& element = (*annots)[index];
            const std::optional<PdfObjectId> id = stored_reference(&element);
            if (id && !visited.insert(*id)) continue;
            TESSORA_TRY(resolved, resolver.resolve(element));
            if (!resolved || !resolved->is_dictionary()) continue;
            TESSORA_TRY_VOID(operation(PageAnnotation{*page, *resolved->dictionary, id, index, page_number}));
        }
    }
    return {};
}

}  // namespace tessora::core::page_annotations
