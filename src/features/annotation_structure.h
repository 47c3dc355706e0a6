// Where an annotation sits in the logical structure and on its page: the
// structure element that encloses it (through /StructParent and the parent
// tree), which of Link, Form and Annot that element stands for, and whether
// its rectangle leaves the page's crop box. The annotation and the form
// inspectors ask these for every annotation, so one `StructureLookups` per
// inspection indexes the parent tree once and settles the role map's chains
// once, answering exactly as a fresh search per annotation would, errors
// included.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/page_tree.h"
#include "core/resolver.h"
#include "features/structure_tree.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace tessora::features::annotations {

// An integer widened to double, a real widened from single precision; none
// for anything else, a reference included. Inline: every annotation's /Rect
// is read through it.
inline std::optional<double> object_number(const pdf::Object& object) {
    if (object.is_integer()) return double(object.integer);
    if (object.is_real()) return double(object.real);
    return std::nullopt;
}
// An array of exactly four direct numbers, in array order; references inside
// are never followed.
std::optional<Rectangle> rectangle(const pdf::Object& object);

// Every value a number tree holds, keyed by its integer key: the first pair in
// search order (a node's /Nums before its kids, kids in array order) wins, as
// it would for a search that stops at its key. A search that would stop with
// an error before meeting a key gives `error`, so keys not held answer it.
struct NumberTreeIndex {
    std::unordered_map<int64_t, pdf::Object> values;  // as stored, not resolved
    std::optional<PdfError> error;
};

// Walks the tree once: nodes deeper than max_reference_depth, or a kid that
// is one of its own ancestors, are the reference-depth error; more than
// max_object_count nodes the object-count error. Only kids that are indirect
// references to dictionaries are searched; a kid reached along two paths is
// searched twice (and counted twice), though the arrays it shares are read
// only once.
NumberTreeIndex index_number_tree(const Resolver& resolver, const pdf::Dictionary& root);

// The walk state of the lookups of one inspection.
struct StructureLookups {
    explicit StructureLookups(const Resolver& resolver_in) : resolver(resolver_in) {}

    const Resolver& resolver;
    bool catalog_read = false;
    const pdf::Dictionary* catalog = nullptr;
    bool parent_tree_read = false;
    std::optional<NumberTreeIndex> parent_tree;  // none: no parent tree to search
    // The structure tree's role map, read as the structure rules read it,
    // with where each chain ends at Link, Form or Annot; none when the tree
    // has no role map.
    bool role_map_read = false;
    std::optional<structure::RoleMap> role_map;
    structure::RoleChainEnds annotation_type_ends;
};

// The structure element enclosing the annotation: its integer /StructParent
// looked up in the structure tree root's /ParentTree, when the value found
// resolves to a dictionary. nullptr otherwise.
Result<const pdf::Dictionary*, PdfError> annotation_structure_element(StructureLookups& lookups,
                                                                      const pdf::Dictionary& annotation);
// The same for the annotation's /StructParent as stored (nullptr when absent).
Result<const pdf::Dictionary*, PdfError> annotation_structure_element(StructureLookups& lookups,
                                                                      const pdf::Object* struct_parent);

// "Link", "Form" or "Annot" when the element's stored /S is one of them or
// leads to one through the role map within max_object_count steps (every
// other name, standard or not, is only a further link); none otherwise. The
// role map is read as the structure rules read it (read_role_map).
Result<std::optional<std::string_view>, PdfError> annotation_struct_parent_standard_type(
    StructureLookups& lookups, const pdf::Dictionary* element);

// The box of the page an annotation walk is on: every annotation of a page
// measures against the same inherited box, so it is read through the page
// tree once for a run of annotations on one page instead of once for each.
// Only the last page read is kept; a read that fails changes nothing, so
// asking again gives the same error.
class PageBoxes {
public:
    // The rectangle of the page's inherited /CropBox, or of its /MediaBox when
    // no crop box is inherited; none when the chosen entry is not a rectangle.
    // Both entries are read, so that an error of the media box shows alike.
    // The rectangle is held here (nullptr for none) until another page is read.
    Result<const Rectangle*, PdfError> box(const Resolver& resolver, const pdf::Dictionary& page);

private:
    const pdf::Dictionary* page_ = nullptr;
    std::optional<Rectangle> box_;
};

// True when the annotation's /Rect reaches beyond the page's crop box (or
// media box, when no crop box is inherited) on any side. No rectangle, or a
// box that is not one, is never outside. The page's box is read only for an
// annotation with a rectangle.
// `rect` is the annotation's /Rect as stored (nullptr when absent).
Result<bool, PdfError> annotation_is_outside_crop_box(const Resolver& resolver, PageBoxes& boxes,
                                                      const pdf::Dictionary& page, const pdf::Object* rect);

}  // namespace tessora::features::annotations
