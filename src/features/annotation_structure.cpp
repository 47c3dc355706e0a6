#include "features/annotation_structure.h"

#include "base/current_path.h"
#include "base/depth_stack.h"
#include "base/step_budget.h"
#include "core/catalog.h"
#include "core/object_key.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::features::annotations {

namespace {

bool is_annotation_type(std::string_view name) { return name == "Link" || name == "Form" || name == "Annot"; }

// A kid the search descends into: an indirect reference to a dictionary.
struct SearchableKid {
    PdfObjectId id;
    const pdf::Dictionary* node;
};

// One walk over a number tree. A node shared along many paths is entered on
// each, as the search per key would, but the arrays it shares are not read
// again: a /Nums array once scanned adds no key a second time (the first
// value of a key is already held), and a /Kids array read to its end is
// kept as its searchable kids, whose resolution cannot change. So a large
// array met along very many paths costs its length once.
struct NumberTreeWalk {
    using Path = CurrentPath<PdfObjectId>;

    // A node whose kids are being searched: from the raw /Kids array until it
    // has been read to its end once, from its searchable kids after that.
    struct Frame {
        const pdf::Array* kids = nullptr;
        const std::vector<SearchableKid>* searchable = nullptr;
        size_t next_kid = 0;
        std::vector<SearchableKid> found;  // searchable kids met so far in the raw array
        Path::Step on_path;                // holds nothing for the root
    };

    const Resolver& resolver;
    NumberTreeIndex& index;
    // A budget of the search's own, not the validation's: the count of nodes
    // it visited is printed in its error.
    StepBudget nodes;
    Path path;
    DepthStack<Frame> stack;
    std::unordered_set<ObjectKey> scanned_nums;  // by the arrays resolved
    std::unordered_map<ObjectKey, std::vector<SearchableKid>> read_kids;

    // Counts the node, reads its /Nums into the index and starts its kids.
    Result<void, PdfError> enter(const pdf::Dictionary& node, Path::Step on_path, size_t depth) {
        if (!stack.allows(depth)) return unexpected(resolver.depth_error());
        if (!nodes.charge()) return unexpected(PdfError::object_count_exceeded(nodes.used(), nodes.limit()));
        TESSORA_TRY(nums, resolver.array(node, "Nums"));
        if (nums && scanned_nums.insert(ObjectKey::record(*nums)).second) {
            for (size_t i = 0; i + 1 < nums->size(); i += 2) {
                const pdf::Object& key = (*nums)[i];
                if (key.is_integer()) index.values.emplace(key.integer, (*nums)[i + 1]);
            }
        }
        TESSORA_TRY(kids, resolver.array(node, "Kids"));
        Frame frame;
        frame.kids = kids;
        frame.on_path = std::move(on_path);
        if (kids) {
            auto known = read_kids.find(ObjectKey::record(*kids));
            if (known != read_kids.end()) frame.searchable = &known->second;
        }
        if (!stack.push(std::move(frame), depth)) return unexpected(resolver.depth_error());
        return {};
    }

    // The next kid of the top frame to descend into; none when its kids are done.
    Result<std::optional<SearchableKid>, PdfError> next_kid(Frame& frame) {
        if (frame.searchable) {
            if (frame.next_kid >= frame.searchable->size()) return std::optional<SearchableKid>{};
            return std::optional<SearchableKid>((*frame.searchable)[frame.next_kid++]);
        }
        while (frame.kids && frame.next_kid < frame.kids->size()) {
            const pdf::Object& element = (*frame.kids)[frame.next_kid++];
            TESSORA_TRY(kid, resolver.resolve(element));
            if (!kid || !kid->is_dictionary() || !element.is_reference()) continue;
            frame.found.push_back({element.reference, kid->dictionary});
            return std::optional<SearchableKid>(frame.found.back());
        }
        if (frame.kids) read_kids.try_emplace(ObjectKey::record(*frame.kids), std::move(frame.found));
        return std::optional<SearchableKid>{};
    }

    Result<void, PdfError> run(const pdf::Dictionary& root) {
        TESSORA_TRY_VOID(enter(root, {}, 0));
        while (!stack.empty()) {
            TESSORA_TRY(kid, next_kid(stack.top()));
            if (!kid) {
                stack.pop();
                continue;
            }
            auto on_path = path.enter(kid->id);
            if (!on_path) return unexpected(resolver.depth_error());
            TESSORA_TRY_VOID(enter(*kid->node, std::move(*on_path), stack.top_depth() + 1));
        }
        return {};
    }
};

// The catalog, read once per inspection.
Result<const pdf::Dictionary*, PdfError> lookup_catalog(StructureLookups& lookups) {
    if (!lookups.catalog_read) {
        TESSORA_TRY(catalog, core::catalog::resolve_catalog(lookups.resolver.document(), lookups.resolver.limits()));
        lookups.catalog = catalog ? catalog->dictionary : nullptr;
        lookups.catalog_read = true;
    }
    return lookups.catalog;
}

// An entry of the catalog's structure tree root; each a dictionary or a stream's dictionary.
Result<const pdf::Dictionary*, PdfError> structure_tree_root_entry(StructureLookups& lookups, std::string_view key) {
    TESSORA_TRY(catalog, lookup_catalog(lookups));
    if (!catalog) return nullptr;
    TESSORA_TRY(root, lookups.resolver.dictionary_like(*catalog, "StructTreeRoot"));
    if (!root) return nullptr;
    return lookups.resolver.dictionary_like(*root, key);
}

Result<const NumberTreeIndex*, PdfError> parent_tree(StructureLookups& lookups) {
    if (!lookups.parent_tree_read) {
        TESSORA_TRY(tree, structure_tree_root_entry(lookups, "ParentTree"));
        if (tree) lookups.parent_tree = index_number_tree(lookups.resolver, *tree);
        lookups.parent_tree_read = true;
    }
    return lookups.parent_tree ? &*lookups.parent_tree : nullptr;
}

// The role map and its chain ends at the annotation types, read once.
Result<const structure::RoleMap*, PdfError> role_map(StructureLookups& lookups) {
    if (!lookups.role_map_read) {
        TESSORA_TRY(map, structure_tree_root_entry(lookups, "RoleMap"));
        if (map) {
            lookups.role_map = structure::read_role_map(lookups.resolver, *map);
            lookups.annotation_type_ends = structure::settle_role_chains(*lookups.role_map, is_annotation_type);
        }
        lookups.role_map_read = true;
    }
    return lookups.role_map ? &*lookups.role_map : nullptr;
}

}  // namespace

std::optional<Rectangle> rectangle(const pdf::Object& object) {
    if (!object.is_array() || object.array->size() != 4) return std::nullopt;
    Rectangle result{};
    for (size_t i = 0; i < 4; ++i) {
        const std::optional<double> number = object_number((*object.array)[i]);
        if (!number) return std::nullopt;
        result[i] = *number;
    }
    return result;
}

NumberTreeIndex index_number_tree(const Resolver& resolver, const pdf::Dictionary& root) {
    NumberTreeIndex index;
    NumberTreeWalk walk{resolver,
                        index,
                        StepBudget{resolver.limits().max_object_count},
                        {},
                        DepthStack<NumberTreeWalk::Frame>(resolver.limits().max_reference_depth,
                                                          DepthRule::refuse_deeper_than_limit),
                        {},
                        {}};
    auto walked = walk.run(root);
    if (!walked) index.error = std::move(walked).error();
    return index;
}

Result<const pdf::Dictionary*, PdfError> annotation_structure_element(StructureLookups& lookups,
                                                                      const pdf::Dictionary& annotation) {
    return annotation_structure_element(lookups, annotation.find("StructParent"));
}

Result<const pdf::Dictionary*, PdfError> annotation_structure_element(StructureLookups& lookups,
                                                                      const pdf::Object* struct_parent) {
    const Resolver& resolver = lookups.resolver;
    TESSORA_TRY(key, resolver.integer(struct_parent));
    if (!key) return nullptr;
    TESSORA_TRY(tree, parent_tree(lookups));
    if (!tree) return nullptr;
    auto found = tree->values.find(*key);
    if (found == tree->values.end()) {
        if (tree->error) return unexpected(*tree->error);
        return nullptr;
    }
    TESSORA_TRY(element, resolver.resolve(found->second));
    if (!element || !element->is_dictionary()) return nullptr;
    return element->dictionary;
}

Result<std::optional<std::string_view>, PdfError> annotation_struct_parent_standard_type(
    StructureLookups& lookups, const pdf::Dictionary* element) {
    using Answer = std::optional<std::string_view>;
    if (!element) return Answer{};
    const pdf::Object* type = element->find("S");
    if (!type || !type->is_name()) return Answer{};
    if (is_annotation_type(type->bytes())) return Answer(type->bytes());
    TESSORA_TRY(map, role_map(lookups));
    if (!map) return Answer{};
    return structure::resolved_end_type(type->bytes(), lookups.annotation_type_ends, is_annotation_type,
                                                lookups.resolver.limits().max_object_count);
}

Result<const Rectangle*, PdfError> PageBoxes::box(const Resolver& resolver, const pdf::Dictionary& page) {
    if (page_ != &page) {
        TESSORA_TRY(crop_box, resolver.inherited_entry(page, "CropBox"));
        TESSORA_TRY(media_box, resolver.inherited_entry(page, "MediaBox"));
        const std::optional<pdf::Object>& chosen = crop_box ? crop_box : media_box;
        box_ = chosen ? rectangle(*chosen) : std::nullopt;
        page_ = &page;
    }
    return box_ ? &*box_ : nullptr;
}

namespace {

// std::fmin and std::fmax, which pass over a NaN operand, without the call
// into the maths library they compile to.
double least(double a, double b) { return b < a || a != a ? b : a; }
double greatest(double a, double b) { return b > a || a != a ? b : a; }

}  // namespace

Result<bool, PdfError> annotation_is_outside_crop_box(const Resolver& resolver, PageBoxes& boxes,
                                                      const pdf::Dictionary& page, const pdf::Object* rect_stored) {
    TESSORA_TRY(rect_value, resolver.value(rect_stored));
    if (!rect_value) return false;
    const std::optional<Rectangle> rect = rectangle(*rect_value);
    if (!rect) return false;
    TESSORA_TRY(box, boxes.box(resolver, page));
    if (!box) return false;
    const Rectangle& a = *rect;
    const Rectangle& b = *box;
    return greatest(a[0], a[2]) > greatest(b[0], b[2]) || least(a[0], a[2]) < least(b[0], b[2]) ||
           least(a[1], a[3]) < least(b[1], b[3]) || greatest(a[1], a[3]) > greatest(b[1], b[3]);
}

}  // namespace tessora::features::annotations
