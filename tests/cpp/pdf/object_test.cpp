#include "pdf/document.h"
#include "support/hash_collisions.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessora::pdf {
namespace {

TEST(ObjectModel, DictionaryKeepsFirstPositionAndLastValue) {
    Document doc;
    auto d = doc.dictionary({{"A", Object::make_integer(1)}, {"B", Object::make_integer(2)}, {"A", Object::make_integer(3)}});
    ASSERT_EQ(d.dictionary->size(), 2u);
    EXPECT_EQ(d.dictionary->key(0), "A");
    EXPECT_EQ(d.dictionary->find("A")->integer, 3);
    EXPECT_EQ(d.dictionary->find("C"), nullptr);
}

TEST(ObjectModel, LargeDictionaryLookupUsesIndexAndKeepsOrder) {
    Document doc;
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) keys.push_back("K" + std::to_string(199 - i));
    std::vector<DictionaryEntry> entries;
    for (int i = 0; i < 200; ++i) entries.push_back({keys[i], Object::make_integer(i)});
    entries.push_back({"K5", Object::make_integer(-1)});
    const Dictionary* d = doc.make_dictionary(entries);
    ASSERT_EQ(d->size(), 200u);
    EXPECT_EQ(d->key(0), "K199");
    for (int i = 0; i < 200; ++i) {
        const Object* v = d->find(keys[i]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->integer, keys[i] == "K5" ? -1 : i);
    }
}

TEST(ObjectModel, NameTableTakesKeysThatShareOneStdHash) {
    const auto keys = test_support::keys_of_one_std_hash(10);
    NameTable table;
    for (const auto& key : keys) table.intern(key);
    ASSERT_EQ(table.size(), keys.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(table.intern(keys[i]), i);
        EXPECT_EQ(table[i], keys[i]);
    }
}

// Keys are told apart by a word of their length and first seven bytes, and
// by their bytes only when the words agree: keys that share the word, sit on
// either side of the seventh byte, are empty, hold NUL or high bytes, or pass
// 255 bytes each find their own entry, in small and indexed dictionaries, and
// intern to their own index however often they repeat.
TEST(ObjectModel, KeysSharingTheirFirstBytesStayApart) {
    const std::string long_a(300, 'A');
    const std::vector<std::string> keys = {
        "",        "T",       "Ty",      "Typ",      "Type",      std::string("Type\0", 5), "Subtyp",   "Subtype",
        "SubtypeA", "SubtypeB", "Subtypf", "Resources", "ResourceS", std::string("A\0B", 3),
        std::string("A\0C", 3), "\xff\xfe", "\xff\xff", long_a, long_a + "A", long_a + "B", std::string(255, 'A'),
        std::string(254, 'A') + "B"};
    for (const size_t size : {keys.size(), size_t(12)}) {
        Document doc;
        std::vector<DictionaryEntry> entries;
        for (size_t i = 0; i < size; ++i) entries.push_back({keys[i], Object::make_integer(int64_t(i))});
        const Dictionary* d = doc.make_dictionary(entries);
        ASSERT_EQ(d->size(), size);
        for (size_t i = 0; i < keys.size(); ++i) {
            const Object* v = d->find(keys[i]);
            if (i >= size) {
                EXPECT_EQ(v, nullptr) << i;
                continue;
            }
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(v->integer, int64_t(i));
        }
    }
    NameTable table;
    for (int round = 0; round < 3; ++round)
        for (uint32_t i = 0; i < keys.size(); ++i) EXPECT_EQ(table.intern(keys[i]), i);
    // A literal key's word, computed while compiling, is the one computed at run time.
    static_assert(name_tag("Subtype") == (uint64_t(7) << 56 | 0x65707974627553ull));
    for (const std::string& key : keys) {
        std::string copy = key;  // a run-time view
        EXPECT_EQ(name_tag(copy), [&] {
            uint64_t tag = uint64_t(std::min<size_t>(key.size(), 255)) << 56;
            for (size_t i = 0; i < key.size() && i < 7; ++i) tag |= uint64_t(uint8_t(key[i])) << (8 * i);
            return tag;
        }());
    }
}

TEST(ObjectModel, EqualityByKindAndValue) {
    Document doc;
    EXPECT_FALSE(Object::make_integer(1) == Object::make_real(1.0f));
    EXPECT_TRUE(Object::make_reference({4, 0}) == Object::make_reference({4, 0}));
    EXPECT_FALSE(Object::make_reference({4, 0}) == Object::make_reference({4, 1}));
    EXPECT_TRUE(doc.name("A") == doc.name("A"));
    EXPECT_FALSE(doc.name("A") == doc.string("A"));
    auto a = doc.array({Object::make_integer(1), doc.dictionary({{"X", Object::null()}})});
    auto b = doc.array({Object::make_integer(1), doc.dictionary({{"X", Object::null()}})});
    EXPECT_TRUE(a == b);
}

// Names and strings keep a 32-bit length: the longest keeps every byte and a
// longer one is refused rather than cut. The views are never read, so a
// reserved address range without memory behind it serves.
TEST(ObjectModel, NameAndStringLengthsAreNeverCut) {
    const size_t size = size_t(Object::kMaxBytes) + 1;
    void* region = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const char* base = static_cast<const char*>(region);
    const std::string_view longest(base, size - 1);
    EXPECT_EQ(Object::make_string(longest).bytes().size(), size - 1);
    EXPECT_EQ(Object::make_name(longest).bytes().data(), base);
    const std::string_view too_long(base, size);
    EXPECT_THROW(Object::make_string(too_long), std::length_error);
    EXPECT_THROW(Object::make_name(too_long), std::length_error);
    munmap(region, size);
}

TEST(ObjectModel, DeepNestingComparesWithoutRecursion) {
    Document doc;
    Object a = Object::null(), b = Object::null();
    for (int i = 0; i < 200000; ++i) {
        a = doc.array({a});
        b = doc.array({b});
    }
    EXPECT_TRUE(a == b);
}

TEST(ObjectModel, TableTellsMissingFromNullAndIsOrdered) {
    Document doc;
    doc.set_object({7, 0}, Object::null());
    doc.set_object({3, 0}, Object::make_integer(3));
    doc.set_object({3, 0}, Object::make_integer(4));
    doc.finish_table();
    ASSERT_NE(doc.find(7, 0), nullptr);
    EXPECT_TRUE(doc.find(7, 0)->is_null());
    EXPECT_EQ(doc.find(7, 1), nullptr);
    EXPECT_EQ(doc.find(3, 0)->integer, 4);
    ASSERT_EQ(doc.objects().size(), 2u);
    EXPECT_EQ(doc.objects()[0].id, (PdfObjectId{3, 0}));
}

// The table tells walks of every object which dictionaries may hold a key or
// a /Type name: never "no" for one the dictionary (a stream's) holds, small or
// indexed, short or long keys, whether set first or merged in later.
TEST(ObjectModel, TableKeyBitsNeverMissAKeyOrATypeName) {
    using Keys = Document::KeyBits;
    Document doc;
    ObjectArena& arena = doc.arena();
    std::vector<DictionaryEntry> many;
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("LongerKeyNumber" + std::to_string(i));
    for (const std::string& name : names) many.push_back({name, Object::make_integer(1)});
    const Object font = arena.dictionary({{"Type", arena.name("Font")}, {"BaseFont", arena.name("F")}});
    const Object indirect_type = arena.dictionary({{"Type", Object::make_reference({9, 0})}, {"ByteRange", Object::null()}});
    const Object odd_type = arena.dictionary({{"Type", Object::make_integer(3)}});
    const Object indexed = arena.dictionary(many);
    const Object stream = arena.stream(arena.dictionary({{"Length", Object::make_integer(0)}, {"CMapName", arena.name("X")}}).dictionary, "");
    doc.set_object({1, 0}, font);
    doc.set_object({2, 0}, indirect_type);
    doc.finish_table();
    doc.set_object({4, 0}, indexed);
    doc.set_object({3, 0}, odd_type);
    doc.set_object({5, 0}, stream);
    doc.set_object({6, 0}, arena.dictionary(std::span<const DictionaryEntry>()));
    doc.set_object({7, 0}, Object::make_integer(7));
    doc.finish_table();
    const auto entry = [&](uint32_t number) { return doc.objects()[number - 1]; };
    EXPECT_TRUE(entry(1).may_hold(Keys::key("Type")) && entry(1).may_hold(Keys::key("BaseFont")));
    EXPECT_TRUE(entry(1).may_hold(Keys::type("Font")));
    EXPECT_TRUE(entry(2).may_hold(Keys::type_not_name()) && entry(2).may_hold(Keys::key("ByteRange")));
    EXPECT_TRUE(entry(3).may_hold(Keys::type_not_name()));
    for (const std::string& name : names) EXPECT_TRUE(entry(4).may_hold(Keys::key(name))) << name;
    EXPECT_TRUE(entry(5).may_hold(Keys::key("CMapName")) && entry(5).may_hold(Keys::key("Length")));
    EXPECT_EQ(entry(6).key_bits, 0u);
    EXPECT_EQ(entry(7).key_bits, 0u);
}

// Objects set after the table was finished are merged into it, in any order,
// the last one set of an id winning over the earlier ones, as for the first
// objects; cross-reference entries given in any order are kept in order.
TEST(ObjectModel, TableMergesObjectsSetLaterAndTheLastOneSetWins) {
    Document doc;
    for (uint32_t n : {2u, 4u, 6u, 8u}) doc.set_object({n, 0}, Object::make_integer(n));
    doc.finish_table();
    for (auto [n, value] : {std::pair{5u, 50}, {1u, 10}, {4u, 40}, {9u, 90}, {5u, 51}, {3u, 30}})
        doc.set_object({n, 0}, Object::make_integer(value));
    doc.finish_table();
    std::vector<std::pair<uint32_t, int64_t>> table;
    for (const auto& entry : doc.objects()) table.push_back({entry.id.object_number, entry.object.integer});
    EXPECT_EQ(table, (std::vector<std::pair<uint32_t, int64_t>>{{1, 10}, {2, 2}, {3, 30}, {4, 40}, {5, 51}, {6, 6}, {8, 8}, {9, 90}}));
    EXPECT_EQ(doc.find(5, 0)->integer, 51);

    doc.set_xref_entries({{7, {XrefEntry::Type::InUse, 70, 0}}, {3, {XrefEntry::Type::Free, 0, 1}}, {5, {XrefEntry::Type::Compressed, 9, 2}}},
                         true);
    std::vector<uint32_t> numbers;
    for (const auto& [number, entry] : doc.xref_entries()) numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<uint32_t>{3, 5, 7}));
    EXPECT_EQ(doc.xref_entry(5)->field3, 2u);
}

// Dense numbers are found through an index by number, sparse ones (a few
// huge numbers) by a search: both find every generation of a number, nothing
// beside them, and follow removals and later additions.
TEST(ObjectModel, TableFindsEveryIdByNumberDenseOrSparse) {
    for (uint32_t last : {40u, 4000000000u}) {
        SCOPED_TRACE(last);
        Document doc;
        const std::vector<PdfObjectId> ids = {{1, 0}, {2, 0}, {2, 3}, {2, 7}, {9, 1}, {10, 0}, {last, 0}};
        for (size_t i = ids.size(); i-- > 0;) doc.set_object(ids[i], Object::make_integer(int64_t(ids[i].packed())));
        doc.finish_table();
        for (PdfObjectId id : ids) {
            ASSERT_NE(doc.find(id), nullptr);
            EXPECT_EQ(doc.find(id)->integer, int64_t(id.packed()));
        }
        for (PdfObjectId absent : std::vector<PdfObjectId>{{0, 0}, {2, 1}, {2, 8}, {3, 0}, {9, 0}, {11, 0}, {last, 1}, {last + 1, 0}})
            EXPECT_EQ(doc.find(absent), nullptr) << absent.object_number << " " << absent.generation;
        doc.remove_object({2, 3});
        EXPECT_EQ(doc.find(2, 3), nullptr);
        EXPECT_NE(doc.find(2, 7), nullptr);
        EXPECT_NE(doc.find(9, 1), nullptr);
        doc.set_object({5, 0}, Object::make_integer(5));
        doc.finish_table();
        EXPECT_EQ(doc.find(5, 0)->integer, 5);
        EXPECT_NE(doc.find(last, 0), nullptr);
    }
}

// The members' tallies answer every number, near ones by a bit each and
// far ones (past a few per object) by a search: a member recorded with
// counts gives them, one not read as loaded gives none, any other number
// an empty tally; a document that recorded nothing gives none for any.
TEST(ObjectModel, MemberTalliesAnswerNearAndFarNumbers) {
    for (const uint32_t far : {0u, 4000000000u}) {
        SCOPED_TRACE(far);
        Document doc;
        doc.set_object({1, 0}, Object::make_integer(1));
        doc.finish_table();
        doc.record_member_tallies();
        doc.add_member_tally(3, {.names = 1}, true);
        doc.add_member_tally(5, {}, false);
        doc.add_member_tally(7, {}, true);
        doc.add_member_tally(1087, {.arrays = 2}, true);
        if (far) doc.add_member_tally(far, {.integers = 1}, true);
        ASSERT_NE(doc.member_tally(3), nullptr);
        EXPECT_EQ(doc.member_tally(3)->names, 1u);
        EXPECT_EQ(doc.member_tally(5), nullptr);
        ASSERT_NE(doc.member_tally(1087), nullptr);
        EXPECT_EQ(doc.member_tally(1087)->arrays, 2u);
        for (const uint32_t nothing : {0u, 4u, 7u, 64u, 1088u, 4000000001u}) {
            ASSERT_NE(doc.member_tally(nothing), nullptr) << nothing;
            EXPECT_TRUE(doc.member_tally(nothing)->empty()) << nothing;
        }
        if (far) {
            ASSERT_NE(doc.member_tally(far), nullptr);
            EXPECT_EQ(doc.member_tally(far)->integers, 1u);
        }
    }
    EXPECT_EQ(Document().member_tally(3), nullptr);
}

}  // namespace
}  // namespace tessora::pdf
