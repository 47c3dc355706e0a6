// The direct kids of a structure element as the kid rules see them, read in
// one pass, and the tests that judge an element by which kinds of kids it
// holds and where. The tests never look below the direct kids.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "features/structure_tree.h"
#include "pdf/object.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tessora::features::structure {

// A kid that takes part in the tests: a dictionary (not a stream) with a
// direct /S name. Marked-content numbers and references, and dictionaries
// without a direct /S name, take no part.
struct DirectKid {
    const pdf::Dictionary* dictionary = nullptr;
    std::optional<PdfObjectId> object_id;   // when stored in /K as a reference
    std::optional<std::string_view> type;   // the resolved standard type; none when unresolved
};

// The kids of one element that take part, in /K order. Reading stops at the
// first kid whose reference chain is over-long or circular; that error is kept
// so that a test which decides before reaching the kid still answers, as it
// would had it resolved the kids one by one.
struct DirectKids {
    std::vector<DirectKid> kids;
    std::optional<PdfError> error_after;  // met after the last kid listed
    size_t items_read = 0;                // kids of every kind, taking part or not
};

// Reads the element's /K (at most max_object_count items of an array; a
// single value is one kid). Fails only when /K itself does not resolve within
// the depth limit; a dangling /K has no kids.
Result<DirectKids, PdfError> read_direct_kids(const Resolver& resolver, const pdf::Dictionary& element,
                                              const RoleMap& role_map);

// The kids whose type resolves, in /K order; the stored error when reading
// stopped early.
Result<std::vector<DirectKid>, PdfError> direct_structure_kids(const DirectKids& kids);

// The nine tests over direct kids.
enum class KidTest : uint8_t {
    ContainsCaptionNotFirst,           // TOC, L: a Caption after the first kid
    ListContainsInvalidChild,          // L: other than L, LI, Caption
    ListItemContainsInvalidChild,      // LI: other than Lbl, LBody
    TableContainsInvalidChild,         // Table: other than TR, THead, TBody, TFoot, Caption
    TableRowContainsInvalidChild,      // TR: other than TH, TD (an unresolved kid passes)
    TableSectionContainsInvalidChild,  // THead, TBody, TFoot: other than TR
    ContainsMultipleHChildren,         // every element: two or more H kids
    TableContainsMultipleChildren,     // Table: two or more kids of the named type
    TableContainsChildWithoutOther,    // Table: a kid of the named type but none of type TBody
};

// Whether the test holds for the element's kids; `named` is the type the last
// two tests count. Answers the stored error when the test needs a kid beyond it.
Result<bool, PdfError> any_direct_structure_kid(const DirectKids& kids, KidTest test, std::string_view named = {});

// A Caption at a position other than the first and the last among the kids
// whose type resolves (unresolved kids are not positions here).
Result<bool, PdfError> table_contains_caption_not_first_or_last(const DirectKids& kids);

}  // namespace tessora::features::structure
