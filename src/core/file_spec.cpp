/*
 * Resolves one file specification value and reports a finding, labelled by the caller, when it
 * holds /EF. A dangling or non-dictionary value gives no finding, and only the resolver's error
 * passes out through TESSORA_TRY.
 */
#include "core/file_spec.h"

#include "core/object_resolution.h"

#include <string>

namespace tessora::core::file_spec {

Result<std::optional<RuleFailure>, PdfError> inspect(const Resolver& resolver, pdf::Object value,
                                                     std::string_view label) {
    // The id is taken before resolving, so the finding names the reference the caller held rather
    // than the end of its chain; a direct value leaves it empty.
    std::optional<PdfObjectId> id;
    if (value.is_reference()) id = value.reference;
    TESSORA_TRY(resolved, resolver.resolve(value));
    if (!resolved) return std::optional<RuleFailure>();
    const pdf::Dictionary* dictionary = resolved->as_dictionary();
    if (!dictionary || !core::object_resolution::contains_key(*dictionary, "EF")) return std::optional<RuleFailure>();
    std::string message(label);
    message += " contains an EF entry";
    return std::optional<RuleFailure>(RuleFailure{id, std::move(message)});
}

}  // namespace tessora::core::file_spec
