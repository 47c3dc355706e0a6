/*
 * Reads an element's /K once into a list of kids that have a direct /S name, each with its
 * resolved standard type, and answers the kid tests over that list. read_direct_kids produces the
 * DirectKids that the other functions only read. It stops at the first kid whose resolution fails
 * and keeps that error instead of returning it. Each test walks the kids in /K order through step,
 * keeping per-test counters in KidTestState and returning as soon as a verdict is decided. The
 * stored error or final_verdict gives the answer only when no kid decided it.
 */
#include "features/structure_kids.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace tessora::features::structure {

namespace {

// The kid types each "invalid child" test allows, and its verdict on a kid
// whose type does not resolve.
struct AllowedKids {
    KidTest test;
    std::initializer_list<std::string_view> allowed;
    bool unresolved_is_invalid;
};
// Tests listed here are judged by membership alone: the first kid of a type outside the list makes
// the test true. Example: an LI with kids Lbl, P answers true at P. For TR an unresolved kid
// passes; for the others it counts as invalid.
const AllowedKids kAllowedKids[] = {
    {KidTest::ListContainsInvalidChild, {"L", "LI", "Caption"}, true},
    {KidTest::ListItemContainsInvalidChild, {"Lbl", "LBody"}, true},
    {KidTest::TableContainsInvalidChild, {"TR", "THead", "TBody", "TFoot", "Caption"}, true},
    {KidTest::TableRowContainsInvalidChild, {"TH", "TD"}, false},
    {KidTest::TableSectionContainsInvalidChild, {"TR"}, true},
};

// A linear search of the five rows; tests not listed get nullptr, and step then handles them in
// its switch.
const AllowedKids* allowed_kids(KidTest test) {
    for (const AllowedKids& row : kAllowedKids)
        if (row.test == test) return &row;
    return nullptr;
}

bool has_type(const DirectKid& kid, std::string_view type) { return kid.type && *kid.type == type; }

// The state one test keeps across the kids of one element.
struct KidTestState {
    size_t count = 0;
    bool named_seen = false;
    bool body_seen = false;
};

// The test's verdict once it has seen `kid`: true or false when decided,
// none when it needs further kids.
std::optional<bool> step(KidTest test, std::string_view named, const DirectKid& kid, KidTestState& state) {
    if (const AllowedKids* row = allowed_kids(test)) {
        if (!kid.type) return row->unresolved_is_invalid ? std::optional<bool>(true) : std::nullopt;
        if (std::ranges::find(row->allowed, *kid.type) == row->allowed.end()) return true;
        return std::nullopt;
    }
    switch (test) {
        case KidTest::ContainsCaptionNotFirst:
            // Counts every listed kid, resolved or not, so any kid before a Caption makes it "not
            // first". table_contains_caption_not_first_or_last instead counts only resolved kids.
            if (has_type(kid, "Caption") && state.count > 0) return true;
            ++state.count;
            return std::nullopt;
        case KidTest::ContainsMultipleHChildren:
            // Reuses the counting of the next case with the type fixed to H, ignoring the caller's
            // `named`. Example: kids H, P, H reach count 2 at the second H and answer true.
            named = "H";
            [[fallthrough]];
        case KidTest::TableContainsMultipleChildren:
            if (has_type(kid, named) && ++state.count > 1) return true;
            return std::nullopt;
        case KidTest::TableContainsChildWithoutOther:
            state.named_seen = state.named_seen || has_type(kid, named);
            state.body_seen = state.body_seen || has_type(kid, "TBody");
            // Decided false as soon as both the named type and TBody have appeared, in either
            // order; until then the answer waits for final_verdict.
            if (state.named_seen && state.body_seen) return false;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// The verdict after every kid was seen without a decision.
bool final_verdict(KidTest test, const KidTestState& state) {
    // Only this test can end true without an early decision; every other undecided test ends
    // false.
    return test == KidTest::TableContainsChildWithoutOther && state.named_seen && !state.body_seen;
}

}  // namespace

Result<DirectKids, PdfError> read_direct_kids(const Resolver& resolver, const pdf::Dictionary& element,
                                              const RoleMap& role_map) {
    DirectKids read;
    const pdf::Object* stored = element.find("K");
    if (!stored) return read;
    TESSORA_TRY(resolved, resolver.resolve(*stored));
    if (!resolved) return read;
    const size_t kid_limit = resolver.limits().max_object_count;
    // A single kid keeps its stored form, so that its identifier is known.
    std::span<const pdf::Object> items(stored, 1);
    if (resolved->is_array()) items = resolved->array->items.first(std::min(kid_limit, resolved->array->size()));
    for (const pdf::Object& item : items) {
        // Counted before resolving, so items_read includes the failing item and items that take
        // part in no test; table_rows sums it to bound its reading.
        ++read.items_read;
        auto kid = resolver.resolve(item);
        if (!kid) {
            // The error is kept rather than returned, and the items after it are not read.
            read.error_after = std::move(kid).error();
            break;
        }
        if (!*kid || !(*kid)->is_dictionary()) continue;
        // find rather than the resolver: an /S given by reference does not make the kid take part.
        const pdf::Object* type = (*kid)->dictionary->find("S");
        if (!type || !type->is_name()) continue;
        read.kids.push_back(DirectKid{(*kid)->dictionary, stored_reference(&item),
                                      resolved_standard_type(type->bytes(), role_map, kid_limit)});
    }
    return read;
}

Result<std::vector<DirectKid>, PdfError> direct_structure_kids(const DirectKids& kids) {
    // A stored error fails the whole list, even though the kids before it resolved.
    if (kids.error_after) return unexpected(*kids.error_after);
    std::vector<DirectKid> resolved;
    for (const DirectKid& kid : kids.kids)
        if (kid.type) resolved.push_back(kid);
    return resolved;
}

Result<bool, PdfError> any_direct_structure_kid(const DirectKids& kids, KidTest test, std::string_view named) {
    KidTestState state;
    for (const DirectKid& kid : kids.kids)
        if (auto verdict = step(test, named, kid, state)) return *verdict;
    if (kids.error_after) return unexpected(*kids.error_after);
    return final_verdict(test, state);
}

Result<bool, PdfError> table_contains_caption_not_first_or_last(const DirectKids& kids) {
    TESSORA_TRY(resolved, direct_structure_kids(kids));
    // With fewer than three resolved kids there is no interior position. Example: Caption, TR, TR
    // answers false; TR, Caption, TR answers true.
    if (resolved.size() < 3) return false;
    return std::any_of(resolved.begin() + 1, resolved.end() - 1,
                       [](const DirectKid& kid) { return has_type(kid, "Caption"); });
}

}  // namespace tessora::features::structure
