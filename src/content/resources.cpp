/*
 * Finds named entries in content resources. The content's own resources are searched before the
 * page's, and each category dictionary is resolved once per lookup object, misses included.
 * Entries found in the content's own resources go into a ring of eight recent finds, which `find`
 * checks first. Lookups that fall through to the page resources go into an optional log, and the
 * names they find are collected as inherited. Direct resource values are numbered in the order
 * they are first met.
 */
#include "content/resources.h"

#include "core/object_key.h"

#include <utility>

namespace tessora::content {

std::string_view category_key(ResourceCategory category) {
    switch (category) {
        case ResourceCategory::ColorSpace: return "ColorSpace";
        case ResourceCategory::ExtGState: return "ExtGState";
        case ResourceCategory::Font: return "Font";
        case ResourceCategory::Pattern: return "Pattern";
        case ResourceCategory::Properties: return "Properties";
        case ResourceCategory::Shading: return "Shading";
        case ResourceCategory::XObject: return "XObject";
    }
    // Reached only for a value outside the listed categories: the key is empty.
    return {};
}

Result<std::optional<pdf::Object>, PdfError> resource_once(const Resolver& resolver, const pdf::Dictionary* resources,
                                                           ResourceCategory category, std::string_view name) {
    // No resources at all is a miss, not an error.
    if (!resources) return std::optional<pdf::Object>{};
    TESSORA_TRY(dictionary, resolver.dictionary(*resources, category_key(category)));
    if (!dictionary) return std::optional<pdf::Object>{};
    if (const pdf::Object* entry = dictionary->find(name)) return std::optional<pdf::Object>(*entry);
    return std::optional<pdf::Object>{};
}

Result<const pdf::Dictionary*, PdfError> ResourceLookup::category(Categories& cache, const pdf::Dictionary* resources,
                                                                  ResourceCategory category) {
    const size_t index = size_t(category);
    // `resolved` is separate from the pointer, so a missing category is cached as null and not
    // resolved again.
    if (!cache.resolved[index]) {
        const pdf::Dictionary* dictionary = nullptr;
        if (resources) {
            TESSORA_TRY(found, resolver_.dictionary(*resources, category_key(category)));
            dictionary = found;
        }
        cache.dictionaries[index] = dictionary;
        cache.resolved[index] = true;
    }
    return cache.dictionaries[index];
}

Result<std::optional<pdf::Object>, PdfError> ResourceLookup::find_in(Categories& cache,
                                                                     const pdf::Dictionary* resources,
                                                                     ResourceCategory kind, std::string_view name) {
    TESSORA_TRY(dictionary, category(cache, resources, kind));
    if (!dictionary) return std::optional<pdf::Object>{};
    if (const pdf::Object* entry = dictionary->find(name)) return std::optional<pdf::Object>(*entry);
    return std::optional<pdf::Object>{};
}

Result<std::optional<pdf::Object>, PdfError> ResourceLookup::find_anew(ResourceCategory kind, std::string_view name) {
    TESSORA_TRY(own, find_in(own_, context_.resources, kind, name));
    if (own) {
        // When the content's resources were themselves inherited from the page, a name found in
        // them counts as an inherited one too.
        if (context_.resources_inherited) inherited_names_.emplace(name);
        RecentFind& kept = recent_[next_recent_];
        // Round robin: the ninth own find overwrites the slot of the first.
        next_recent_ = (next_recent_ + 1) % recent_.size();
        kept.category = uint8_t(kind);
        kept.tag = pdf::name_tag(name);
        // A short name is told by its tag alone.
        if (name.size() > pdf::kNameTagBytes) kept.name.assign(name);
        kept.entry = *own;
        return own;
    }
    // Page finds never enter the recent ring, so each one passes through here and is offered to
    // the log again.
    TESSORA_TRY(page, find_in(page_, context_.page_resources, kind, name));
    note_page_lookup(page_log_, kind, name, page);
    if (page) inherited_names_.emplace(name);
    return page;
}

std::set<std::string> ResourceLookup::take_inherited_names() {
    // A name found again must be noted again.
    for (RecentFind& recent : recent_) recent.category = kNoCategory;
    ++forgets_;
    return std::exchange(inherited_names_, {});
}

void ResourceLookup::forget_inherited(std::string_view name) {
    // A name found again must be noted again.
    for (RecentFind& recent : recent_) recent.category = kNoCategory;
    ++forgets_;
    inherited_names_.erase(std::string(name));
}

void note_page_lookup(PageLookupLog* log, ResourceCategory category, std::string_view name,
                      const std::optional<pdf::Object>& found) {
    // `try_emplace` keeps the first answer for a category and name; later lookups of it leave the
    // log unchanged.
    if (log) log->try_emplace({category, std::string(name)}, found);
}

ResourceKey DirectResourceKeys::key(const pdf::Object& entry) {
    if (entry.is_reference()) return ResourceKey::object(entry.reference);
    const std::optional<ObjectKey> identity = ObjectKey::of(entry);
    // Only a direct array, dictionary or stream has an address here; every other direct value maps
    // to null and shares one key.
    const void* stored = identity && !identity->is_indirect() ? identity->address() : nullptr;
    // The number is the map's size before insertion: the first distinct value gets 0, the next 1,
    // and a value met again keeps its first number.
    const uint64_t first_use = first_use_.try_emplace(stored, first_use_.size()).first->second;
    return ResourceKey::direct(DirectResource{first_use, 0, stored});
}

}  // namespace tessora::content
