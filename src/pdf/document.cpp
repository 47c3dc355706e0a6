/*
 * Keeps a loaded document's object table and the facts the reader recorded about its values.
 * set_object and set_entry only append; finish_table then sorts the table, drops repeated ids
 * (keeping the last one set) and builds a by-number index, which find uses. remove_object sorts
 * first and rebuilds the index. Value facts, member facts and member tallies must be added in
 * ascending order, because each lookup is a binary search. Tallies that count nothing are never
 * stored: they get ValueFacts::kNoTally.
 */
#include "pdf/document.h"

#include <algorithm>
#include <cstdint>

namespace tessora::pdf {

Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// The view points into the buffer itself, which the vector holds through a unique_ptr, so it stays
// valid when the vector grows.
std::string_view Document::keep_object_stream(std::unique_ptr<const ByteBuffer> decoded) {
    object_streams_.push_back(std::move(decoded));
    return object_streams_.back()->view();
}

// Returns the tally's position in value_tallies_, which the facts keep in place of the tally.
uint32_t Document::keep_tally(const ValueTally& tally) {
    if (tally.empty()) return ValueFacts::kNoTally;
    value_tallies_.push_back(tally);
    return uint32_t(value_tallies_.size() - 1);
}

void Document::add_value_facts(ValueFacts facts, const ValueTally& tally) {
    facts.tally = keep_tally(tally);
    value_facts_.push_back(facts);
}

void Document::add_member_value_facts(MemberValueFacts member, const ValueTally& tally) {
    member.facts.tally = keep_tally(tally);
    member_value_facts_.push_back(member);
}

// With as_loaded true and an empty tally, the member matches the default answer (the empty tally),
// so nothing is stored.
void Document::add_member_tally(uint32_t number, const ValueTally& tally, bool as_loaded) {
    if (as_loaded && tally.empty()) return;
    member_tallies_.emplace_back(number, as_loaded ? keep_tally(tally) : kNotAsLoaded);
    // The bit set is made on the first call, sized from the table's current size by the same bound
    // index_numbers uses: with 1000 objects, (4000 + 1024) / 64 + 1 = 79 words, or numbers below
    // 5056.
    if (member_tally_bits_.empty() && member_tally_bits_complete_)
        member_tally_bits_.assign((4 * table_.size() + 1024) / 64 + 1, 0);
    if (number / 64 < member_tally_bits_.size()) {
        member_tally_bits_[number / 64] |= uint64_t(1) << (number % 64);
    } else {
        // A number past the bit set turns the bits off for good, and member_tally falls back to
        // its binary search.
        member_tally_bits_complete_ = false;
        member_tally_bits_ = {};
    }
}

const ValueTally* Document::member_tally(uint32_t number) const {
    static const ValueTally kNothing;
    // Without record_member_tallies nothing is known, which differs from the empty tally returned
    // for a member that was recorded but counts nothing.
    if (!member_tallies_recorded_) return nullptr;
    if (member_tally_bits_complete_ &&
        (number / 64 >= member_tally_bits_.size() || !(member_tally_bits_[number / 64] >> (number % 64) & 1)))
        return &kNothing;
    auto it = std::lower_bound(member_tallies_.begin(), member_tallies_.end(), number,
                               [](const auto& m, uint32_t k) { return m.first < k; });
    if (it == member_tallies_.end() || it->first != number) return &kNothing;
    // A member read other than as loaded gives nullptr, so the caller walks its value.
    return it->second == kNotAsLoaded ? nullptr : &value_tallies_[it->second];
}

const MemberValueFacts* Document::member_value_facts(uint32_t number) const {
    auto it = std::lower_bound(member_value_facts_.begin(), member_value_facts_.end(), number,
                               [](const MemberValueFacts& m, uint32_t n) { return m.number < n; });
    return it != member_value_facts_.end() && it->number == number ? &*it : nullptr;
}

const ValueFacts* Document::value_facts_at(size_t header_offset) const {
    auto it = std::lower_bound(value_facts_.begin(), value_facts_.end(), header_offset,
                               [](const ValueFacts& f, size_t offset) { return f.header_offset < offset; });
    return it != value_facts_.end() && it->header_offset == header_offset ? &*it : nullptr;
}

// lower_bound finds the first facts at an offset, so `next` is used only when it points at that
// same first one. With offsets 10, 20, 20, 30 and `next` at the second 20, the search runs and
// finds the first 20.
const ValueFacts* Document::value_facts_at(size_t header_offset, size_t& next) const {
    // Only the first facts at an offset are the ones the search gives.
    const bool first_at_next = next < value_facts_.size() && value_facts_[next].header_offset == header_offset &&
                               (next == 0 || value_facts_[next - 1].header_offset != header_offset);
    const ValueFacts* found = first_at_next ? &value_facts_[next] : value_facts_at(header_offset);
    if (found) next = size_t(found - value_facts_.data()) + 1;
    return found;
}

const ValueTally& Document::value_tally(const ValueFacts& facts) const {
    static const ValueTally kNothing;
    // kNoTally lies past every index, so it falls through to the shared empty tally.
    return facts.tally < value_tallies_.size() ? value_tallies_[facts.tally] : kNothing;
}

size_t Document::object_stream_bytes() const {
    size_t total = 0;
    for (const auto& bytes : object_streams_) total += bytes->size();
    return total;
}

void Document::reserve_objects(size_t count) { table_.reserve(table_.size() + count); }

// Each key's tag is hashed to one of 64 bits, so two keys may share a bit: a clear bit proves
// absence, and a set bit only allows presence.
uint64_t Document::KeyBits::of(const Dictionary* dictionary) {
    if (!dictionary) return 0;
    constexpr uint64_t kTypeTag = name_tag("Type");
    uint64_t bits = 0;
    for (uint32_t i = 0; i < dictionary->count; ++i) {
        const uint64_t tag = dictionary->names->tag(dictionary->keys[i]);
        bits |= bit(tag);
        // Keys are unique: the one /Type, met in the same pass.
        if (tag == kTypeTag) {
            const Object& type = dictionary->values[i];
            bits |= type.is_name() ? KeyBits::type(type.bytes()) : type_not_name();
        }
    }
    return bits;
}

uint64_t Document::KeyBits::of(const Object& object) {
    return of(object.is_dictionary() ? object.dictionary : object.is_stream() ? object.stream->dictionary : nullptr);
}

void Document::set_object(PdfObjectId id, Object object) {
    // Read here, where the loader has just built the object and it is still in the cache.
    set_entry({id, object, KeyBits::of(object)});
}

void Document::set_entry(const TableEntry& entry) {
    table_.push_back(entry);
    table_sorted_ = false;
}

void Document::remove_object(PdfObjectId id) {
    // The table must be sorted for the binary search. Erasing shifts positions, so the index is
    // rebuilt.
    finish_table();
    auto it = std::lower_bound(table_.begin(), table_.end(), id, [](const TableEntry& e, PdfObjectId k) { return e.id < k; });
    if (it != table_.end() && it->id == id) {
        table_.erase(it);
        index_numbers();
    }
}

void Document::finish_table() {
    if (table_sorted_) return;
    // Stable so that, among repeats of one id, the last one set wins. The
    // objects set since the table was last sorted are sorted apart and merged
    // in: the reader sets the objects held in object streams after the others.
    auto by_id = [](const TableEntry& a, const TableEntry& b) { return a.id < b.id; };
    // Everything before `added` is already in order. Only the tail is sorted, stably, and then
    // merged.
    const auto added = std::is_sorted_until(table_.begin(), table_.end(), by_id);
    if (!std::is_sorted(added, table_.end(), by_id)) std::stable_sort(added, table_.end(), by_id);
    // The merge is stable and puts prefix entries before equal tail ones. If ids 5, 7, 5 are set
    // as A, B, C, the result is A, C, B.
    std::inplace_merge(table_.begin(), added, table_.end(), by_id);
    size_t kept = 0;
    for (const TableEntry& e : table_) {
        // Each repeat overwrites the kept slot, so the last entry set for an id survives. In the
        // example that leaves C, B.
        if (kept > 0 && table_[kept - 1].id == e.id) table_[kept - 1] = e;
        else table_[kept++] = e;
    }
    table_.resize(kept);
    table_sorted_ = true;
    index_numbers();
}

void Document::index_numbers() {
    first_position_by_number_.clear();
    // Positions are stored plus one in a uint32_t, so a larger table gets no index.
    if (table_.empty() || table_.size() >= UINT32_MAX) return;
    // A hostile table may use a few huge numbers: the index never holds more
    // than a few slots per object.
    const size_t slots = size_t(table_.back().id.object_number) + 1;
    // With 10 objects whose highest number is 2000, 2001 slots exceed 1064, and find uses binary
    // search.
    if (slots > 4 * table_.size() + 1024) {
        first_position_by_number_.shrink_to_fit();
        return;
    }
    first_position_by_number_.assign(slots, 0);
    // Walking backwards lets the lowest position of each number be written last.
    for (size_t i = table_.size(); i-- > 0;) first_position_by_number_[table_[i].id.object_number] = uint32_t(i + 1);
}

const Object* Document::find(PdfObjectId id) const {
    // Lookups on an unsorted table are a programming error; tolerate them with a scan.
    if (!table_sorted_) {
        // Keeps the last match, the entry finish_table would keep.
        const Object* found = nullptr;
        for (const auto& e : table_)
            if (e.id == id) found = &e.object;
        return found;
    }
    if (!first_position_by_number_.empty()) {
        if (id.object_number >= first_position_by_number_.size()) return nullptr;
        const uint32_t first = first_position_by_number_[id.object_number];
        if (first == 0) return nullptr;
        // The entries of one number lie next to each other in generation order, starting at the
        // indexed position.
        for (size_t i = first - 1; i < table_.size() && table_[i].id.object_number == id.object_number; ++i)
            if (table_[i].id.generation == id.generation) return &table_[i].object;
        return nullptr;
    }
    auto it = std::lower_bound(table_.begin(), table_.end(), id, [](const TableEntry& e, PdfObjectId k) { return e.id < k; });
    if (it != table_.end() && it->id == id) return &it->object;
    return nullptr;
}

void Document::set_xref_entries(std::vector<std::pair<uint32_t, XrefEntry>> entries, bool is_stream) {
    // The reader's entries come in order; a sort of them would cost as much as an unordered list's.
    auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
    // A stable sort keeps repeated numbers in the order given, and xref_entry's lower_bound
    // returns the first of them.
    if (!std::is_sorted(entries.begin(), entries.end(), by_number)) std::stable_sort(entries.begin(), entries.end(), by_number);
    xref_ = std::move(entries);
    xref_is_stream_ = is_stream;
}

const XrefEntry* Document::xref_entry(uint32_t number) const {
    auto it = std::lower_bound(xref_.begin(), xref_.end(), number, [](const auto& e, uint32_t k) { return e.first < k; });
    if (it != xref_.end() && it->first == number) return &it->second;
    return nullptr;
}

}  // namespace tessora::pdf
