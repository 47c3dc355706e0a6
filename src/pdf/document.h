// A loaded PDF document: the object table, the trailer, the raw
// cross-reference entries and the encryption state. Everything the objects
// point at lives in the document's arena or in the shared input buffer, so a
// Document is move-only and its objects live exactly as long as it does.
#pragma once

#include "pdf/arena.h"
#include "pdf/byte_buffer.h"
#include "pdf/object.h"
#include "pdf/offsets.h"
#include "pdf/security.h"
#include "pdf/value_facts.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessora::pdf {

// One cross-reference entry as the newest section defines it.
struct XrefEntry {
    enum class Type : uint8_t { Free, InUse, Compressed };
    Type type = Type::Free;
    // Free: next free object number. InUse: byte offset, counted from
    // `origin`. Compressed: number of the object stream holding the object.
    uint64_t field2 = 0;
    // Free and InUse: generation. Compressed: index inside the object stream.
    uint32_t field3 = 0;
    // Where an InUse offset counts from: where its section's offset counted from.
    OffsetOrigin origin = OffsetOrigin::Header;
};

struct EncryptionState {
    int64_t permissions = 0;        // /P
    PdfObjectId dictionary_id{};    // object id of the encryption dictionary (0 0 when direct)
};

class Document {
public:
    Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    // --- access ---------------------------------------------------------
    // The object stored under exactly this id; nullptr when the table lacks it
    // (a stored null is a non-null pointer to a Null object).
    const Object* find(PdfObjectId id) const;
    const Object* find(uint32_t number, uint16_t generation) const { return find(PdfObjectId{number, generation}); }

    // The keys of an object's dictionary (a stream's) and the name its /Type
    // holds, one bit each in a word: a walk of every object asks the table
    // which dictionaries may hold what it looks for, and reads only those.
    // Each dictionary read would otherwise cost a cache miss: the objects lie
    // spread over an arena larger than the cache.
    struct KeyBits {
    private:
        // Sets the bits of /Type names apart from those of keys.
        static constexpr uint64_t kTypeSalt = 0x5479706556616C75ull;

    public:
        static constexpr uint64_t bit(uint64_t tag) { return uint64_t(1) << ((tag * 0x9E3779B97F4A7C15ull) >> 58); }
        // A key; a key whose bit is clear is not among the dictionary's.
        static constexpr uint64_t key(std::string_view name) { return bit(name_tag(name)); }
        // A direct name as the value of /Type; one whose bit is clear is not
        // the /Type of the dictionary.
        static constexpr uint64_t type(std::string_view name) { return bit(name_tag(name) ^ kTypeSalt); }
        // A /Type that is no direct name (a reference, most often).
        static constexpr uint64_t type_not_name() { return bit(kTypeSalt); }
        // The bits of `dictionary` (none for none).
        static uint64_t of(const Dictionary* dictionary);
        // The bits of the dictionary of `object` or of its stream.
        static uint64_t of(const Object& object);
    };
    struct TableEntry {
        PdfObjectId id;
        Object object;
        uint64_t key_bits = 0;  // KeyBits of the object's dictionary
        // Whether the dictionary may hold some of the keys or /Type names
        // whose bits are `bits`.
        bool may_hold(uint64_t bits) const { return (key_bits & bits) != 0; }
    };
    // Ascending by (number, generation).
    std::span<const TableEntry> objects() const { return table_; }
    size_t object_count() const { return table_.size(); }

    const Object& trailer() const { return trailer_; }
    const Dictionary* trailer_dictionary() const { return trailer_.as_dictionary(); }

    std::string_view version() const { return version_; }

    // Raw cross-reference entries by object number, newest definition wins; ascending.
    std::span<const std::pair<uint32_t, XrefEntry>> xref_entries() const { return xref_; }
    // The entry of one object number, found by a binary search.
    const XrefEntry* xref_entry(uint32_t number) const;
    bool xref_is_stream() const { return xref_is_stream_; }

    // The facts of the value of the object whose header the reader parsed at
    // this offset, when it was asked to keep them; nullptr otherwise.
    const ValueFacts* value_facts_at(size_t header_offset) const;
    // The same, tried first at `next`, which it moves past the facts found:
    // a walk of ascending offsets finds each without a search.
    const ValueFacts* value_facts_at(size_t header_offset, size_t& next) const;
    const ValueTally& value_tally(const ValueFacts& facts) const;
    // The facts of the value of the object-stream member with this number,
    // kept by the reader only for a value holding a real that single
    // precision may misjudge (ValueLimits::single_precision_may_mislead);
    // nullptr otherwise. Its tally is value_tally(facts).
    const MemberValueFacts* member_value_facts(uint32_t number) const;
    // When the reader recorded the members' values: the counts of the value
    // of the member with this number, for a member whose loaded value a walk
    // reads as its text (ObjectParser::recorded_as_loaded), so that the walk
    // is not needed; nullptr otherwise.
    const ValueTally* member_tally(uint32_t number) const;

    // Present when the document was decrypted with the empty user password.
    const std::optional<EncryptionState>& encryption() const { return encryption_; }
    // Present when the trailer still carries /Encrypt: why the document was not decrypted.
    std::optional<security::CannotOpen> cannot_open() const { return cannot_open_; }

    // The buffer the document was read from, bytes before "%PDF-" included;
    // every position the document holds counts from its first byte. Empty
    // for built documents.
    std::string_view source() const { return source_ ? std::string_view(*source_) : std::string_view(); }
    // Whether the reader read some table entries as the recovery mended them
    // (LoadOptions::mended_entries) rather than as the source writes them.
    bool entries_mended() const { return entries_mended_; }

    // Heap bytes held by the objects of the document (its arena), the input
    // buffer and the decoded object streams left out.
    size_t arena_bytes() const { return arena_.held_bytes(); }
    // Whether some array of the document opens with the name DeviceN.
    bool holds_devicen_arrays() const { return arena_.holds_devicen_arrays(); }
    // Bytes of the decoded object streams whose members the table holds.
    size_t object_stream_bytes() const;

    // --- construction (reader and test builders) -------------------------
    // The builders store into the document's arena.
    std::string_view store_bytes(std::string_view bytes) { return arena_.store_bytes(bytes); }
    Object name(std::string_view n) { return arena_.name(n); }
    Object string(std::string_view s) { return arena_.string(s); }
    Object array(std::span<const Object> items) { return arena_.array(items); }
    Object array(std::initializer_list<Object> items) { return arena_.array(items); }
    // Keys in the given order; a repeated key keeps its first position and takes the last value.
    const Dictionary* make_dictionary(std::span<const DictionaryEntry> entries) { return arena_.make_dictionary(entries); }
    Object dictionary(std::span<const DictionaryEntry> entries) { return arena_.dictionary(entries); }
    Object dictionary(std::initializer_list<DictionaryEntry> entries) { return arena_.dictionary(entries); }
    Object stream(const Dictionary* dict, std::string_view data, int64_t data_position = -1) {
        return arena_.stream(dict, data, data_position);
    }
    // Keeps the decoded bytes of an object stream as they are, so that its
    // members can view them without a copy.
    std::string_view keep_object_stream(std::unique_ptr<const ByteBuffer> decoded);

    // Adds or replaces an object in the table. Call finish_table() after the last one.
    void set_object(PdfObjectId id, Object object);
    // The same for an entry whose key bits its builder took while the
    // object was still in the cache.
    void set_entry(const TableEntry& entry);
    // Room for this many objects more, set next: the table is not moved
    // again and again as they come, nor left with room it does not use.
    void reserve_objects(size_t count);
    void remove_object(PdfObjectId id);
    void finish_table();  // sorts the table; idempotent
    void set_trailer(Object trailer) { trailer_ = trailer; }
    void set_version(std::string v) { version_ = std::move(v); }
    void set_xref_entries(std::vector<std::pair<uint32_t, XrefEntry>> entries, bool is_stream);
    void set_encryption(std::optional<EncryptionState> e) { encryption_ = e; }
    void set_cannot_open(std::optional<security::CannotOpen> reason) { cannot_open_ = reason; }
    void set_source(std::shared_ptr<const std::string> source) { source_ = std::move(source); }
    void set_entries_mended(bool mended) { entries_mended_ = mended; }
    // In ascending order of header offsets.
    void add_value_facts(ValueFacts facts, const ValueTally& tally);
    // In ascending order of object numbers.
    void add_member_value_facts(MemberValueFacts member, const ValueTally& tally);
    // Says that every member's value was recorded; then, in ascending order
    // of object numbers, the members whose tally is not empty or whose loaded
    // value a walk does not read as its text (`as_loaded` false).
    void record_member_tallies() { member_tallies_recorded_ = true; }
    void add_member_tally(uint32_t number, const ValueTally& tally, bool as_loaded);

    // Objects built in another arena may be set here once this one adopts it.
    ObjectArena& arena() { return arena_; }

private:
    // The tally's index, or ValueFacts::kNoTally when it counts nothing.
    uint32_t keep_tally(const ValueTally& tally);
    void index_numbers();

    ObjectArena arena_;
    std::shared_ptr<const std::string> source_;
    bool entries_mended_ = false;
    // Each behind its own pointer, so views of it stay valid: a short
    // string's bytes would move with it.
    std::vector<std::unique_ptr<const ByteBuffer>> object_streams_;
    std::vector<TableEntry> table_;
    bool table_sorted_ = true;
    // By object number, 1 + the position in the sorted table of the number's
    // first entry (0: none), so that find() is one look; left empty, and
    // find() searches, when the numbers are too sparse for the table's size.
    std::vector<uint32_t> first_position_by_number_;
    Object trailer_;
    std::string version_;
    std::vector<std::pair<uint32_t, XrefEntry>> xref_;
    bool xref_is_stream_ = false;
    std::optional<EncryptionState> encryption_;
    std::optional<security::CannotOpen> cannot_open_;
    std::vector<ValueFacts> value_facts_;
    std::vector<MemberValueFacts> member_value_facts_;
    // Only the members whose tally counts something or is not as loaded: by
    // number, the tally's index or kNotAsLoaded.
    static constexpr uint32_t kNotAsLoaded = ValueFacts::kNoTally - 1;
    bool member_tallies_recorded_ = false;
    std::vector<std::pair<uint32_t, uint32_t>> member_tallies_;
    // A bit for each number member_tallies_ holds, so that the lookups of
    // every member (nearly all absent) need no search; left out, and the
    // lookups search, when a number lies past a few per object.
    std::vector<uint64_t> member_tally_bits_;
    bool member_tally_bits_complete_ = true;
    std::vector<ValueTally> value_tallies_;  // only the tallies that count something
};

}  // namespace tessora::pdf
