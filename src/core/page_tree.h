// The page tree flattened into the ordered page list that every page-walking
// inspector shares.
#pragma once

#include "core/error.h"
#include "core/limits.h"
#include "base/result.h"
#include "pdf/document.h"
#include "pdf/object.h"

#include <optional>
#include <variant>
#include <vector>

namespace tessora::core::page_tree {

// One page of the page list: the id of the reference through which the walk
// reached the page, or a page dictionary that stood directly in a /Kids array
// (or as the catalog's /Pages). The dictionary is borrowed from the document,
// which is immutable and outlives the list.
struct PageEntry {
    std::variant<PdfObjectId, const pdf::Dictionary*> value;

    static PageEntry indirect(PdfObjectId id) { return PageEntry{id}; }
    static PageEntry direct(const pdf::Dictionary* dictionary) { return PageEntry{dictionary}; }
    bool is_indirect() const { return value.index() == 0; }
    // The page's object id; none for a direct page.
    std::optional<PdfObjectId> object_id() const {
        if (is_indirect()) return std::get<0>(value);
        return std::nullopt;
    }

    // The page dictionary: a direct page's own, or the table's object for the
    // id when that is a dictionary (a stream or a reference does not qualify;
    // no chain is followed). nullptr otherwise. Never an error.
    const pdf::Dictionary* resolve(const pdf::Document& doc) const;

    friend bool operator==(const PageEntry&, const PageEntry&) = default;
};

// The pages in depth-first /Kids order, walking the catalog's /Pages value as
// stored. Intermediate nodes are not listed; a page reachable through two
// parents is listed twice, since only ids on the current path count as a
// cycle. Errors, each ending the collection:
// - ReferenceDepthExceeded(max_reference_depth): a node at depth
//   max_reference_depth or deeper, a reference already on the current path,
//   or a reference chain too long or looping;
// - ObjectCountExceeded(count, max_object_count): more node values (every
//   /Kids element, skipped ones included) than max_object_count;
// - UnexpectedType("page tree node has a missing or unrecognized /Type"): a
//   dictionary node whose stored /Type is neither /Page nor /Pages.
// Non-dictionary nodes, dangling references and a /Kids that is not an array
// are skipped. The walk keeps its own stack, so any max_reference_depth is safe.
Result<std::vector<PageEntry>, PdfError> collect_pages(const pdf::Document& doc, const pdf::Dictionary& catalog,
                                                       const SafetyLimits& limits);

}  // namespace tessora::core::page_tree
