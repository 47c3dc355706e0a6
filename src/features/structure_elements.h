// The rules of one structure element that look at its parent, its kids, its
// headings, Notes, alternative text, Form role, /S bytes and, for tables,
// geometry and headers. The walk of the tree calls them for every element with
// a direct /S name, between the language-tag checks and the language of its
// alternate texts.
#pragma once

#include "base/result.h"
#include "base/siphash.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/object_key.h"
#include "core/resolver.h"
#include "features/structure_tables.h"
#include "features/structure_tree.h"
#include "pdf/object.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace tessora::features::structure {

// What the element rules carry from one element to the next within one tree.
struct ElementRuleMemory {
    explicit ElementRuleMemory(size_t max_object_count) : tables(max_object_count) {}

    // The first Note that carried each /ID, and the /IDs already reported as shared.
    std::map<std::string_view, std::optional<PdfObjectId>> note_ids;
    std::set<std::string_view> reported_note_ids;
    // Heading levels are compared in walk order across the whole tree.
    std::optional<uint8_t> previous_heading_level;
    bool numbered_heading_seen = false;

    TableMemory tables;

    // The Form rule's lookups, so that Form elements naming thousands of
    // classes, or sharing one huge attribute or class array, cost linear time.
    bool class_map_read = false;
    const pdf::Dictionary* class_map = nullptr;
    std::unordered_map<ObjectKey, bool> role_by_attributes;  // by the stored /A value or class-map entry
    std::unordered_map<std::string_view, bool, InputHash> role_by_class;
    std::unordered_map<ObjectKey, bool> role_by_classes;     // by the stored /C value
};

// Rules of the element whose direct /S name is `type_name`; findings go to the
// tree's lists. Errors: only over-long or circular reference chains.
Result<void, PdfError> inspect_element_rules(const Resolver& resolver, StructureTreeSummary& tree,
                                             const pdf::Dictionary& element, std::optional<PdfObjectId> element_id,
                                             const StructureWalkContext& context, std::string_view type_name);

// After the walk: H elements are reported only in a tree that also has
// numbered headings.
void finish_element_rules(StructureTreeSummary& tree);

}  // namespace tessora::features::structure
