/*
 * Finds the catalog by following the trailer's /Root through one resolution bounded by the
 * reference depth. Every shape that does not match gives an empty optional, so only the resolver's
 * failure passes out as an error.
 */
#include "core/catalog.h"

#include "core/object_resolution.h"

namespace tessora::core::catalog {

Result<std::optional<Catalog>, PdfError> resolve_catalog(const pdf::Document& doc, const SafetyLimits& limits) {
    const pdf::Dictionary* trailer = doc.trailer_dictionary();
    if (!trailer) return std::optional<Catalog>();
    const pdf::Object* root = trailer->find("Root");
    if (!root || !root->is_reference()) return std::optional<Catalog>();
    TESSORA_TRY(resolved, core::object_resolution::resolve_optional(doc, *root, limits.max_reference_depth));
    if (!resolved || !resolved->is_dictionary()) return std::optional<Catalog>();
    const pdf::Object* type = resolved->dictionary->find("Type");
    if (!type || !type->is_name("Catalog")) return std::optional<Catalog>();
    // The id comes from the /Root reference in the trailer, not from any later link the resolver
    // may have followed.
    return std::optional<Catalog>(Catalog{resolved->dictionary, root->reference});
}

}  // namespace tessora::core::catalog
