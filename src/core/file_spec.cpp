#include "core/file_spec.h"

#include "core/object_resolution.h"

#include <string>

namespace tessora::core::file_spec {

Result<std::optional<RuleFailure>, PdfError> inspect(const pdf::Document& doc, pdf::Object value,
                                                     const SafetyLimits& limits, std::string_view label) {
    std::optional<PdfObjectId> id;
    if (value.is_reference()) id = value.reference;
    TESSORA_TRY(resolved, core::object_resolution::resolve_optional(doc, value, limits.max_reference_depth));
    if (!resolved) return std::optional<RuleFailure>();
    const pdf::Dictionary* dictionary = resolved->as_dictionary();
    if (!dictionary || !core::object_resolution::contains_key(*dictionary, "EF")) return std::optional<RuleFailure>();
    std::string message(label);
    message += " contains an EF entry";
    return std::optional<RuleFailure>(RuleFailure{id, std::move(message)});
}

}  // namespace tessora::core::file_spec
