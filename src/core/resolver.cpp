/*
 * Out-of-line members of Resolver: budget charging, reference resolution handed to
 * object_resolution under max_reference_depth, rectangle reading and the inherited-entry lookup.
 */
#include "core/resolver.h"

#include "core/object_resolution.h"

#include <utility>

namespace tessora {

Result<void, PdfError> Resolver::charge(size_t steps) const {
    if (!budget_->charge(steps)) return unexpected(budget_error());
    return {};
}

Result<std::optional<pdf::Object>, PdfError> Resolver::resolve_reference(pdf::Object reference) const {
    return core::object_resolution::resolve_optional(*document_, reference, limits_->max_reference_depth);
}

// The array and each of its four items are resolved separately; a wrong count, a dangling item or
// a non-number gives none, and only reference-chain errors propagate.
Result<std::optional<Rectangle>, PdfError> Resolver::rectangle(const pdf::Dictionary& dictionary,
                                                               std::string_view key) const {
    TESSORA_TRY(items, array(dictionary, key));
    if (!items || items->size() != 4) return std::optional<Rectangle>{};
    Rectangle rectangle{};
    for (size_t i = 0; i < 4; ++i) {
        TESSORA_TRY(item, resolve((*items)[i]));
        if (!item || !item->is_number()) return std::optional<Rectangle>{};
        rectangle[i] = item->number_value();
    }
    return std::optional<Rectangle>(rectangle);
}

Result<std::optional<pdf::Object>, PdfError> Resolver::inherited_entry(const pdf::Dictionary& start,
                                                                       std::string_view key) const {
    // The identity reader hands back the resolved entry unchanged, whatever its kind.
    return inherited(start, key, [](std::optional<pdf::Object> found) { return found; });
}

}  // namespace tessora
