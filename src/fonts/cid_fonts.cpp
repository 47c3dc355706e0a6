/*
 * Reads a CIDFont's /DW and /W into CidWidths. CidWidths resolves overlaps between /W groups once,
 * into disjoint ascending pieces, so each lookup is a binary search. The file also decodes
 * /CIDToGIDMap table entries, recognises subset-prefixed font names and tests the form of a
 * /CIDToGIDMap value. parse_cid_widths produces the groups, and the constructor must run before
 * width_for.
 */
#include "fonts/cid_fonts.h"

#include "core/object_key.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

namespace tessora::fonts {

namespace {

// CIDs are 16-bit, and a list group reads at most 65,536 elements.
constexpr int64_t kMaxCid = 0xFFFF;
constexpr size_t kMaxListWidths = 0x10000;

std::optional<uint16_t> cid_of(const std::optional<pdf::Object>& object) {
    if (!object || !object->is_integer() || object->integer < 0 || object->integer > kMaxCid) return std::nullopt;
    return uint16_t(object->integer);
}

std::optional<double> width_of(const std::optional<pdf::Object>& object) {
    if (!object) return std::nullopt;
    // An integer width goes through float, so it carries the same single precision as the file's
    // reals.
    if (object->is_integer()) return double(float(object->integer));
    if (object->is_real()) return double(object->real);
    return std::nullopt;
}

}  // namespace

CidWidths::CidWidths(std::optional<double> default_width, std::vector<WGroup> groups, bool malformed)
    : default_width_(default_width), groups_(std::move(groups)), malformed_(malformed) {
    // The first group wins: groups are laid down in /W order and each keeps
    // only the CIDs no earlier group holds. `covered` is the union so far.
    std::map<uint32_t, uint32_t> covered;
    // Example: groups 0..10 and then 5..20. The first group yields piece 0-10 and leaves `covered`
    // as {0:10}. For the second group, 0-10 is found, the cursor moves to 11 and the merged
    // interval becomes 0-20. The second group therefore gets only piece 11-20.
    for (size_t index = 0; index < groups_.size(); ++index) {
        const WGroup& group = groups_[index];
        if (group.is_list && group.list->empty()) continue;
        const uint32_t low = group.first;
        // An empty list was skipped above, so size - 1 cannot wrap. The list's end is clipped at
        // CID 65,535.
        const uint32_t high =
            group.is_list ? std::min<uint32_t>(low + uint32_t(group.list->size()) - 1, kMaxCid) : group.last;
        if (high < low) continue;  // a backward range holds no CID
        auto it = covered.upper_bound(low);
        // Steps back to a covered interval that starts before `low` but reaches it.
        if (it != covered.begin() && std::prev(it)->second >= low) --it;
        uint32_t cursor = low;
        uint32_t merged_low = low;
        uint32_t merged_high = high;
        // Each covered interval that overlaps the group emits the gap before it, widens the merged
        // interval and is erased. This keeps `covered` disjoint.
        while (it != covered.end() && it->first <= high) {
            if (cursor < it->first) pieces_.push_back(Piece{cursor, it->first - 1, index});
            merged_low = std::min(merged_low, it->first);
            merged_high = std::max(merged_high, it->second);
            cursor = std::max(cursor, it->second + 1);
            it = covered.erase(it);
        }
        if (cursor <= high) pieces_.push_back(Piece{cursor, high, index});
        covered.emplace(merged_low, merged_high);
    }
    // Pieces are emitted in group order, so they need sorting by their low end for the search in
    // width_for.
    std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) { return a.low < b.low; });
}

std::optional<double> CidWidths::width_for(uint16_t cid) const {
    auto before = [](uint32_t c, const Piece& p) { return c < p.low; };
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), uint32_t(cid), before);
    // The piece before the first one starting after `cid` holds `cid` when its high end reaches
    // it. A list piece lies inside its list's span, so `cid - first` is a valid slot, though that
    // slot may be empty.
    if (after != pieces_.begin() && std::prev(after)->high >= cid) {
        const WGroup& group = groups_[std::prev(after)->group];
        return group.is_list ? (*group.list)[cid - group.first] : std::optional<double>(group.width);
    }
    // After a /W that stopped early, a CID outside every group gets no width instead of /DW.
    if (malformed_) return std::nullopt;
    return default_width_;
}

Result<CidWidths, PdfError> parse_cid_widths(const Resolver& resolver, const pdf::Dictionary& cid_font) {
    TESSORA_TRY(entries, cid_width_entries(resolver, cid_font));
    return parse_cid_widths(resolver, entries);
}

Result<CidWidthEntries, PdfError> cid_width_entries(const Resolver& resolver, const pdf::Dictionary& cid_font) {
    TESSORA_TRY(default_entry, resolver.entry(cid_font, "DW"));
    TESSORA_TRY(widths, resolver.array(cid_font, "W"));
    return CidWidthEntries{width_of(default_entry), widths};
}

Result<CidWidths, PdfError> parse_cid_widths(const Resolver& resolver, const CidWidthEntries& entries) {
    const std::optional<double> default_width = entries.default_width;
    const pdf::Array* widths = entries.widths;
    std::vector<WGroup> groups;
    std::unordered_map<ObjectKey, std::shared_ptr<const WGroup::Widths>> lists_read;  // by the lists resolved
    // Without /W, nothing is malformed and every CID falls back to /DW.
    if (!widths) return CidWidths(default_width, std::move(groups), false);
    const pdf::Array& w = *widths;
    // Only reaching exactly the end of /W clears this flag. Every break below leaves it set, and
    // the groups read so far are kept.
    bool malformed = true;
    size_t i = 0;
    for (;;) {
        if (i == w.size()) {
            malformed = false;
            break;
        }
        TESSORA_TRY(first_object, resolver.resolve(w[i]));
        const auto first = cid_of(first_object);
        // Reading stops when the first element is not a CID in range, or when nothing follows it.
        if (!first || i + 1 == w.size()) break;
        TESSORA_TRY(second, resolver.resolve(w[i + 1]));
        if (second && second->is_array()) {
            const pdf::Array& list = *second->array;
            using Slots = std::shared_ptr<const WGroup::Widths>;
            // Lists are memoised by their object key. An array that /W names many times is
            // resolved once, and its groups share the result.
            TESSORA_TRY(slots, memoised(lists_read, ObjectKey::record(list), [&]() -> Result<Slots, PdfError> {
                auto read = std::make_shared<WGroup::Widths>();
                read->reserve(std::min(list.size(), kMaxListWidths));
                for (size_t k = 0; k < std::min(list.size(), kMaxListWidths); ++k) {
                    TESSORA_TRY(element, resolver.resolve(list[k]));
                    read->push_back(width_of(element));
                }
                return Slots(std::move(read));
            }));
            groups.push_back(WGroup{*first, 0, 0, *slots, true});
            // An over-long list is kept up to the cap, then reading stops as malformed.
            if (list.size() > kMaxListWidths) break;
            i += 2;
            continue;
        }
        const auto last = cid_of(second);
        // A range needs a third element, its width.
        if (!last || i + 2 == w.size()) break;
        TESSORA_TRY(width_object, resolver.resolve(w[i + 2]));
        const auto width = width_of(width_object);
        if (!width) break;
        groups.push_back(WGroup{*first, *last, *width, {}, false});
        i += 3;
    }
    return CidWidths(default_width, std::move(groups), malformed);
}

std::optional<uint16_t> CidToGidMap::glyph_for(uint16_t cid) const {
    if (kind == Kind::Identity) return cid;
    if (kind != Kind::Table || !table) return std::nullopt;
    // Each CID has two bytes: CID 3 reads bytes 6 and 7. A table too short for them gives no
    // glyph.
    const size_t offset = 2 * size_t(cid);
    if (table->size() < offset + 2) return std::nullopt;
    return uint16_t(uint8_t((*table)[offset]) << 8 | uint8_t((*table)[offset + 1]));
}

bool is_subset_font_name(std::string_view name) {
    // The prefix is six upper-case ASCII letters with "+" at index 6, so "ABCDEF+" alone
    // qualifies.
    if (name.size() < 7 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

Result<bool, PdfError> valid_cid_to_gid_map(const Resolver& resolver, const pdf::Object& value) {
    TESSORA_TRY(resolved, resolver.resolve(value));
    if (!resolved) return false;
    // Only the form of the resolved value is tested. A missing or null value is not valid.
    return resolved->is_name("Identity") || resolved->is_stream();
}

}  // namespace tessora::fonts
