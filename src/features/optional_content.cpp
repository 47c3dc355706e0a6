/*
 * Checks the optional-content configurations of the catalog's /OCProperties and records findings
 * in the document feature summary. inspect_optional_content resolves /OCProperties and builds the
 * configuration list (/D, then /Configs) and the set of group ids from /OCGs. It then goes through
 * the configurations in order: it checks each /Name against the names already met, flags an /AS
 * key, and asks whether /Order omits a group. The name set and the /Order answer cache last for
 * one call and are shared by all configurations, so a name counts as a duplicate only of an
 * earlier configuration.
 */
#include "features/optional_content.h"

#include "core/object_key.h"
#include "core/object_resolution.h"
#include "text/debug_notation.h"
#include "text/text_string.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessora::features::optional_content {

using document_features::DocumentFeatureSummary;

namespace {

using core::object_resolution::contains_key;

// Adds the value only when it resolves to a dictionary. A missing, null or non-dictionary value is
// skipped without a finding and takes no index, so the configurations after it move down one
// place.
Result<void, PdfError> append_configuration(const Resolver& resolver, const pdf::Object& stored,
                                            std::vector<const pdf::Dictionary*>& configurations) {
    TESSORA_TRY(resolved, resolver.resolve(stored));
    if (resolved)
        if (const pdf::Dictionary* configuration = resolved->as_dictionary())
            configurations.push_back(configuration);
    return {};
}

// /D first, then the qualifying elements of /Configs: a configuration's place
// in this list is the index that its findings name.
Result<std::vector<const pdf::Dictionary*>, PdfError> configuration_list(const Resolver& resolver,
                                                                          const pdf::Dictionary& properties) {
    std::vector<const pdf::Dictionary*> configurations;
    if (const pdf::Object* stored = properties.find("D"))
        TESSORA_TRY_VOID(append_configuration(resolver, *stored, configurations));
    // A missing /Configs costs no resolution; when resolver.array yields no array, nothing is
    // added.
    if (properties.find("Configs")) {
        TESSORA_TRY(configs, resolver.array(properties, "Configs"));
        if (configs)
            for (const pdf::Object& element : *configs)
                TESSORA_TRY_VOID(append_configuration(resolver, element, configurations));
    }
    return configurations;
}

// Only direct references in /OCGs enter the set. /Order is matched by reference id, so an inline
// group dictionary has no id to compare against and is left out.
Result<std::set<PdfObjectId>, PdfError> optional_content_groups(const Resolver& resolver,
                                                                const pdf::Dictionary& properties) {
    std::set<PdfObjectId> groups;
    // A missing /OCGs gives an empty set, and with no groups no /Order can omit one.
    if (!properties.find("OCGs")) return groups;
    TESSORA_TRY(array, resolver.array(properties, "OCGs"));
    if (array)
        for (const pdf::Object& element : *array)
            if (element.is_reference()) groups.insert(element.reference);
    return groups;
}

std::string index_text(size_t index) { return "optional-content configuration " + std::to_string(index); }

// Names are told apart by their characters, whatever the encoding that holds
// them; the names already met are kept as code points for that reason.
Result<void, PdfError> check_name(const Resolver& resolver, const pdf::Dictionary& configuration, size_t index,
                                  std::set<std::u32string>& names, DocumentFeatureSummary& summary) {
    std::string_view stored_name;
    if (configuration.find("Name")) {
        TESSORA_TRY(string, resolver.string(configuration, "Name"));
        if (string) stored_name = *string;
    }
    // A missing or non-string /Name leaves stored_name empty, which gives no code points and so
    // the missing-name finding.
    std::u32string name = text::text_string_code_points(stored_name);
    if (name.empty()) {
        summary.optional_content_name.push_back({std::nullopt, index_text(index) + " has no nonempty /Name"});
        return {};
    }
    // Only later holders of a name are reported; the configuration that first used it is not.
    // Empty names never enter the set.
    if (!names.insert(std::move(name)).second)
        summary.optional_content_duplicate_name.push_back(
            {std::nullopt, index_text(index) + " duplicates /Name " + text::debug_notation::quoted(stored_name)});
    return {};
}

// Whether /Order lacks one of the groups. One /Order array may serve many
// configurations; its answer is kept, by the /Order value as stored, so that
// repeating it costs nothing.
Result<bool, PdfError> order_omits_a_group(const Resolver& resolver, ObjectKey key, const pdf::Array& order,
                                           const std::set<PdfObjectId>& groups,
                                           std::unordered_map<ObjectKey, bool>& answers) {
    // The key is the stored /Order, so configurations whose /Order is the same indirect reference
    // reuse one answer.
    return memoised_value(answers, key, [&]() -> Result<bool, PdfError> {
        std::set<PdfObjectId> named;
        // Nested arrays count, so a group listed inside a sub-list is named. A reference to a
        // sub-array adds only that reference's own id; its contents are not read.
        TESSORA_TRY_VOID(collect_object_references(resolver, order.items, named));
        // Stops at the first group missing, so this costs at most the size of /Order.
        for (PdfObjectId group : groups)
            if (!named.contains(group)) return true;
        return false;
    });
}

}  // namespace

Result<void, PdfError> collect_object_references(const Resolver& resolver, std::span<const pdf::Object> objects,
                                                 std::set<PdfObjectId>& references) {
    // An explicit stack of the arrays still to read: /Order may nest as deep as the file allows.
    std::vector<std::span<const pdf::Object>> pending{objects};
    // Arrays are taken from the back, so the order of reading differs from document order; the
    // result is a set, so this does not matter.
    while (!pending.empty()) {
        const std::span<const pdf::Object> items = pending.back();
        pending.pop_back();
        for (const pdf::Object& item : items) {
            if (item.is_array()) {
                // Each nested array and each reference is charged before it is used, so a deeply
                // nested or very long /Order stops at the step budget with an error.
                TESSORA_TRY_VOID(resolver.charge());
                pending.push_back(item.array->items);
            } else if (item.is_reference()) {
                TESSORA_TRY_VOID(resolver.charge());
                references.insert(item.reference);
            }
        }
    }
    return {};
}

Result<void, PdfError> inspect_optional_content(const InspectionContext& context, const pdf::Dictionary& catalog,
                                                DocumentFeatureSummary& summary) {
    const pdf::Object* stored = catalog.find("OCProperties");
    if (!stored) return {};
    const Resolver resolver = context.resolver();
    // An /OCProperties that does not resolve to a dictionary gives no findings and no error.
    TESSORA_TRY(resolved, resolver.resolve(*stored));
    const pdf::Dictionary* properties = resolved ? resolved->as_dictionary() : nullptr;
    if (!properties) return {};

    TESSORA_TRY(configurations, configuration_list(resolver, *properties));
    TESSORA_TRY(groups, optional_content_groups(resolver, *properties));
    std::set<std::u32string> names;
    std::unordered_map<ObjectKey, bool> order_answers;
    for (size_t index = 0; index < configurations.size(); ++index) {
        const pdf::Dictionary& configuration = *configurations[index];
        TESSORA_TRY_VOID(check_name(resolver, configuration, index, names, summary));
        if (contains_key(configuration, "AS"))
            summary.optional_content_as.push_back({std::nullopt, index_text(index) + " contains /AS"});
        const pdf::Object* stored_order = configuration.find("Order");
        // An /Order that is missing or is not an array gives no /Order finding for this
        // configuration.
        if (!stored_order) continue;
        TESSORA_TRY(order, resolver.array(configuration, "Order"));
        if (!order) continue;
        // Example: with /OCGs [5 0 R 6 0 R], /Order [5 0 R [6 0 R]] names both groups and gives no
        // finding, while /Order [5 0 R] omits 6 0 R and is reported.
        TESSORA_TRY(omits, order_omits_a_group(resolver, *ObjectKey::of(*stored_order), *order, groups, order_answers));
        if (omits) summary.optional_content_order.push_back({std::nullopt, index_text(index) + " /Order omits an OCG"});
    }
    return {};
}

}  // namespace tessora::features::optional_content
