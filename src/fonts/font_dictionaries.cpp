/*
 * Helpers that read font dictionaries: the check for the standard 14 font names, numeric reads,
 * the lookup of a font's descriptor and first descendant, and the building of keys, labels and
 * failure messages. The key and label helpers treat a descendant reached by reference differently
 * from a direct one.
 */
#include "fonts/font_dictionaries.h"

#include "core/object_key.h"

#include <algorithm>
#include <utility>

namespace tessora::fonts {

namespace {

// Matched as whole exact strings, so a subset name such as "ABCDEF+Helvetica" or any other
// spelling is not one of these.
constexpr std::string_view kStandard14Fonts[] = {
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Symbol",      "ZapfDingbats",
};

}  // namespace

bool is_standard_14_font(std::string_view base_font) {
    return std::find(std::begin(kStandard14Fonts), std::end(kStandard14Fonts), base_font) != std::end(kStandard14Fonts);
}

// Integers are converted to float. An unresolvable object or one of another type gives an empty
// value rather than an error; only a resolution failure is an error.
Result<std::optional<float>, PdfError> resolved_float(const Resolver& resolver, pdf::Object object) {
    TESSORA_TRY(resolved, resolver.resolve(object));
    if (!resolved) return std::optional<float>{};
    if (resolved->is_integer()) return std::optional<float>(float(resolved->integer));
    if (resolved->is_real()) return std::optional<float>(resolved->real);
    return std::optional<float>{};
}

Result<const pdf::Dictionary*, PdfError> font_descriptor_dictionary(const Resolver& resolver,
                                                                    const pdf::Dictionary& font) {
    return resolver.dictionary(font, "FontDescriptor");
}

// Only the first element of /DescendantFonts is read. A missing or empty array, or a first element
// that is not a dictionary, gives null.
Result<const pdf::Dictionary*, PdfError> first_descendant_dictionary(const Resolver& resolver,
                                                                     const pdf::Dictionary& font) {
    TESSORA_TRY(descendants, resolver.array(font, "DescendantFonts"));
    if (!descendants || descendants->empty()) return static_cast<const pdf::Dictionary*>(nullptr);
    TESSORA_TRY(first, resolver.resolve((*descendants)[0]));
    if (!first || !first->is_dictionary()) return static_cast<const pdf::Dictionary*>(nullptr);
    return first->dictionary;
}

// A referenced descendant is keyed by its object id, so every font that shares it gets the same
// key. A direct descendant of a direct font keeps the parent's first use, one level deeper, with
// the object's address when ObjectKey can identify it and null otherwise.
ResourceKey descendant_key(const pdf::Object& descendant, const ResourceKey& parent) {
    if (descendant.is_reference()) return ResourceKey::object(descendant.reference);
    if (parent.is_direct()) {
        const DirectResource& font = parent.direct_resource();
        const std::optional<ObjectKey> identity = ObjectKey::of(descendant);
        return ResourceKey::direct(DirectResource{font.first_use, font.level + 1, identity ? identity->address() : nullptr});
    }
    const std::string parent_text =
        parent.is_object() ? "object " + std::to_string(parent.object_id().object_number) + " " +
                                 std::to_string(parent.object_id().generation)
                           : parent.text_key();
    // For example, a parent at object 5 0 gives "direct/object 5 0/descendant 0".
    return ResourceKey::text("direct/" + parent_text + "/descendant 0");
}

std::string describe_descendant(const pdf::Object& descendant, std::string_view parent_label) {
    // A reference to 7 0 gives "descendant font object 7 0".
    if (descendant.is_reference())
        return "descendant font object " + std::to_string(descendant.reference.object_number) + " " +
               std::to_string(descendant.reference.generation);
    return "direct descendant font of " + std::string(parent_label);
}

RuleFailure font_failure(std::optional<PdfObjectId> id, std::string_view subject, std::string_view text) {
    std::string message;
    // The reserve is the exact length of the subject, one space and the text, so the message is
    // built in one allocation.
    message.reserve(subject.size() + 1 + text.size());
    message.append(subject).append(" ").append(text);
    return RuleFailure{id, std::move(message)};
}

}  // namespace tessora::fonts
