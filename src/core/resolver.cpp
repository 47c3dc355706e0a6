#include "core/resolver.h"

#include "core/object_resolution.h"

#include <utility>

namespace tessora {

namespace {

// Resolves `key` and hands the object to `pick`, which answers the typed value
// or none for another kind.
template <typename T, typename Pick>
Result<T, PdfError> typed_entry(const Resolver& resolver, const pdf::Dictionary& dictionary, std::string_view key,
                                Pick&& pick) {
    auto value = resolver.entry(dictionary, key);
    if (!value) return unexpected(std::move(value).error());
    if (!*value) return T{};
    return T(pick(**value));
}

}  // namespace

Result<void, PdfError> Resolver::charge(size_t steps) const {
    if (!budget_->charge(steps)) return unexpected(budget_error());
    return {};
}

Result<std::optional<pdf::Object>, PdfError> Resolver::resolve_reference(pdf::Object reference) const {
    return core::object_resolution::resolve_optional(*document_, reference, limits_->max_reference_depth);
}

Result<const pdf::Dictionary*, PdfError> Resolver::dictionary(const pdf::Dictionary& dictionary,
                                                              std::string_view key) const {
    return typed_entry<const pdf::Dictionary*>(*this, dictionary, key, [](const pdf::Object& o) {
        return o.is_dictionary() ? o.dictionary : nullptr;
    });
}

Result<const pdf::Dictionary*, PdfError> Resolver::dictionary_like(const pdf::Dictionary& dictionary,
                                                                   std::string_view key) const {
    return typed_entry<const pdf::Dictionary*>(*this, dictionary, key,
                                               [](const pdf::Object& o) { return o.as_dictionary(); });
}

Result<const pdf::Array*, PdfError> Resolver::array(const pdf::Dictionary& dictionary, std::string_view key) const {
    return typed_entry<const pdf::Array*>(*this, dictionary, key,
                                          [](const pdf::Object& o) { return o.is_array() ? o.array : nullptr; });
}

Result<const pdf::Stream*, PdfError> Resolver::stream(const pdf::Dictionary& dictionary, std::string_view key) const {
    return typed_entry<const pdf::Stream*>(*this, dictionary, key,
                                           [](const pdf::Object& o) { return o.is_stream() ? o.stream : nullptr; });
}

Result<std::optional<double>, PdfError> Resolver::number(const pdf::Dictionary& dictionary,
                                                         std::string_view key) const {
    return typed_entry<std::optional<double>>(*this, dictionary, key, [](const pdf::Object& o) {
        return o.is_number() ? std::optional<double>(o.number_value()) : std::nullopt;
    });
}

Result<std::optional<int64_t>, PdfError> Resolver::integer(const pdf::Dictionary& dictionary,
                                                           std::string_view key) const {
    return typed_entry<std::optional<int64_t>>(*this, dictionary, key, [](const pdf::Object& o) {
        return o.is_integer() ? std::optional<int64_t>(o.integer) : std::nullopt;
    });
}

Result<std::optional<bool>, PdfError> Resolver::boolean(const pdf::Dictionary& dictionary,
                                                        std::string_view key) const {
    return typed_entry<std::optional<bool>>(*this, dictionary, key, [](const pdf::Object& o) {
        return o.is_bool() ? std::optional<bool>(o.boolean) : std::nullopt;
    });
}

Result<std::optional<std::string_view>, PdfError> Resolver::name(const pdf::Dictionary& dictionary,
                                                                 std::string_view key) const {
    return typed_entry<std::optional<std::string_view>>(*this, dictionary, key, [](const pdf::Object& o) {
        return o.is_name() ? std::optional<std::string_view>(o.bytes()) : std::nullopt;
    });
}

Result<std::optional<std::string_view>, PdfError> Resolver::string(const pdf::Dictionary& dictionary,
                                                                   std::string_view key) const {
    return typed_entry<std::optional<std::string_view>>(*this, dictionary, key, [](const pdf::Object& o) {
        return o.is_string() ? std::optional<std::string_view>(o.bytes()) : std::nullopt;
    });
}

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

Result<bool, PdfError> Resolver::has_non_empty_string(const pdf::Dictionary& dictionary, std::string_view key) const {
    return core::object_resolution::has_non_empty_string_entry(*document_, dictionary, key, limits_->max_reference_depth);
}

Result<std::optional<pdf::Object>, PdfError> Resolver::inherited_entry(const pdf::Dictionary& start,
                                                                       std::string_view key) const {
    return inherited(start, key, [](std::optional<pdf::Object> found) { return found; });
}

}  // namespace tessora
