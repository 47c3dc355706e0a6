#include "core/page_annotations.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tessora::core::page_annotations {

namespace {

// The keys `AnnotationEntries` holds, each with its member.
struct KeyOfEntry {
    constexpr KeyOfEntry(std::string_view key_in, const pdf::Object* AnnotationEntries::*member_in)
        : key(key_in), tag(pdf::name_tag(key_in)), member(member_in) {}

    std::string_view key;
    uint64_t tag;
    const pdf::Object* AnnotationEntries::*member;
};
constexpr std::array<KeyOfEntry, 11> kEntryKeys = {{
    {"Subtype", &AnnotationEntries::subtype},
    {"F", &AnnotationEntries::flags},
    {"Rect", &AnnotationEntries::rect},
    {"Contents", &AnnotationEntries::contents},
    {"StructParent", &AnnotationEntries::struct_parent},
    {"CA", &AnnotationEntries::opacity},
    {"C", &AnnotationEntries::color},
    {"IC", &AnnotationEntries::interior_color},
    {"AP", &AnnotationEntries::appearance},
    {"A", &AnnotationEntries::action},
    {"AA", &AnnotationEntries::additional_actions},
}};

// A key's slot in the table below: the table's bits of a key decide it.
constexpr size_t slot_of(uint64_t tag) { return size_t((tag * 0x9E3779B97F4A7C15ull) >> 58); }

// By slot, the position in kEntryKeys plus one (0: no key of ours), so that
// each key of an annotation costs one multiplication and one comparison.
constexpr std::array<uint8_t, 64> kEntrySlots = [] {
    std::array<uint8_t, 64> slots{};
    for (size_t i = 0; i < kEntryKeys.size(); ++i) slots[slot_of(kEntryKeys[i].tag)] = uint8_t(i + 1);
    return slots;
}();

constexpr bool slots_are_distinct() {
    size_t filled = 0;
    for (uint8_t slot : kEntrySlots) filled += slot != 0;
    return filled == kEntryKeys.size();
}
static_assert(slots_are_distinct(), "two annotation keys share a slot: choose another multiplier");

}  // namespace

AnnotationEntries read_entries(const pdf::Dictionary& annotation) {
    // Gathered in a local array, which no store through a pointer can reach,
    // so that the loop keeps the dictionary's arrays in registers.
    std::array<const pdf::Object*, kEntryKeys.size()> found{};
    const pdf::Object* values = annotation.values;
    const uint32_t* keys = annotation.keys;
    const pdf::NameTable& names = *annotation.names;
    for (uint32_t i = 0, count = annotation.count; i < count; ++i) {
        const uint64_t tag = names.tag(keys[i]);
        const uint8_t slot = kEntrySlots[slot_of(tag)];
        if (slot == 0 || found[slot - 1]) continue;  // a key is kept at its first position, as `find` finds it
        const KeyOfEntry& key = kEntryKeys[slot - 1];
        if (tag != key.tag) continue;
        // Equal tags are equal keys up to seven bytes; longer ones compare their bytes.
        if (key.key.size() > pdf::kNameTagBytes && names[keys[i]] != key.key) continue;
        found[slot - 1] = &values[i];
    }
    AnnotationEntries entries;
    for (size_t k = 0; k < kEntryKeys.size(); ++k) entries.*kEntryKeys[k].member = found[k];
    return entries;
}

Result<void, PdfError> for_each_annotation_of_page(const Resolver& resolver, const pdf::Dictionary& page,
                                                   size_t page_number, AnnotationArrays& arrays,
                                                   core::object_resolution::VisitedObjects& visited,
                                                   const AnnotationOperation& operation) {
    TESSORA_TRY(annots, resolver.array(page, "Annots"));
    if (!annots) return {};
    TESSORA_TRY_VOID(arrays.charge_repeat(resolver, *annots));
    for (size_t index = 0; index < annots->size(); ++index) {
        const pdf::Object& element = (*annots)[index];
        const std::optional<PdfObjectId> id = stored_reference(&element);
        if (id && !visited.insert(*id)) continue;
        TESSORA_TRY(resolved, resolver.resolve(element));
        if (!resolved || !resolved->is_dictionary()) continue;
        TESSORA_TRY_VOID(operation(PageAnnotation{page, *resolved->dictionary, id, index, page_number}));
    }
    return {};
}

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
        TESSORA_TRY_VOID(for_each_annotation_of_page(resolver, *page, page_number, arrays, visited, operation));
    }
    return {};
}

}  // namespace tessora::core::page_annotations
