#include "core/page_annotations.h"

#include "support/doc_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::core::page_annotations {
namespace {

using pdf::Object;
using test_support::integer;

// Every key the one pass looks for, with the member it fills.
struct HeldKey {
    std::string_view key;
    const pdf::Object* AnnotationEntries::*member;
};
constexpr HeldKey kHeldKeys[] = {
    {"Subtype", &AnnotationEntries::subtype},
    {"F", &AnnotationEntries::flags},
    {"Rect", &AnnotationEntries::rect},
    {"Contents", &AnnotationEntries::contents},
    {"StructParent", &AnnotationEntries::struct_parent},
    {"CA", &AnnotationEntries::opacity},
    {"C", &AnnotationEntries::color},
    {"IC", &AnnotationEntries::interior_color},
    {"AP", &AnnotationEntries::appearance},
    {"A", &AnnotationEntries::action},
    {"AA", &AnnotationEntries::additional_actions},
};

// The one pass over the keys finds each entry where a search by key finds
// it: keys that share a held key's length and first seven bytes, or its
// first bytes only, are not taken for it, in short dictionaries and in the
// large ones that are searched through their sorted positions alike.
TEST(AnnotationEntries, OnePassFindsWhatASearchByKeyFinds) {
    pdf::Document doc;
    struct Case {
        std::string name;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"no entries", {}},
        {"a link", {"Type", "Subtype", "Border", "H", "C", "Rect", "A"}},
        {"every held key", {"Subtype", "F", "Rect", "Contents", "StructParent", "CA", "C", "IC", "AP", "A", "AA"}},
        {"long keys alike in their first seven bytes and length", {"Contentz", "StructParenT", "Subtype"}},
        {"keys that begin as held keys", {"Contents2", "StructParents", "APx", "Subtypes", "Rec", "CAA"}},
        {"a large dictionary",
         {"Type", "Subtype", "Border", "H", "C", "Rect", "A", "Contentz", "Contents", "StructParents", "NM", "M", "T",
          "Popup", "AP", "AS", "StructParent", "IC"}},
    };
    for (const Case& c : cases) {
        std::vector<pdf::DictionaryEntry> entries;
        for (size_t i = 0; i < c.keys.size(); ++i) entries.push_back({c.keys[i], integer(int64_t(i))});
        const Object dictionary = doc.dictionary(entries);
        const AnnotationEntries found = read_entries(*dictionary.dictionary);
        for (const HeldKey& held : kHeldKeys)
            EXPECT_EQ(found.*held.member, dictionary.dictionary->find(held.key)) << c.name << ": /" << held.key;
    }
}

}  // namespace
}  // namespace tessora::core::page_annotations
