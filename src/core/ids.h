// Object identifiers, resource keys and inspector findings.
#pragma once

#include "base/named_member.h"
#include "pdf/object.h"

#include <array>
#include <cstdint>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace tessora {

// A direct dictionary used as a resource, known by where the loaded document
// stores it: one dictionary reached from many places is one key, and two
// dictionaries are never one. `first_use` numbers it in the order content
// first met it, which orders it among the others alike in every run; `level`
// counts the Type 0 descendants below the font first met, as a direct
// descendant takes its parent's number one level down.
struct DirectResource {
    uint64_t first_use = 0;
    uint32_t level = 0;
    const void* stored = nullptr;

    friend bool operator==(const DirectResource&, const DirectResource&) = default;
};

// Key of one used resource: an indirect object's id, a text key an
// inspector builds for a direct object it knows through another
// ("direct/object 7 0/descendant 0"), or a direct dictionary of its own.
// Every Object key orders before every Text key, and those before every
// Direct one.
struct ResourceKey {
    std::variant<PdfObjectId, std::string, DirectResource> value;

    static ResourceKey object(PdfObjectId id) { return ResourceKey{id}; }
    static ResourceKey text(std::string key) { return ResourceKey{std::move(key)}; }
    static ResourceKey direct(DirectResource resource) { return ResourceKey{resource}; }
    bool is_object() const { return value.index() == 0; }
    bool is_text() const { return value.index() == 1; }
    bool is_direct() const { return value.index() == 2; }
    PdfObjectId object_id() const { return std::get<0>(value); }
    const std::string& text_key() const { return std::get<1>(value); }
    const DirectResource& direct_resource() const { return std::get<2>(value); }

    struct Hash {
        size_t operator()(const ResourceKey& key) const noexcept {
            if (key.is_object()) return std::hash<PdfObjectId>{}(key.object_id());
            if (key.is_text()) return std::hash<std::string>{}(key.text_key());
            const DirectResource& direct = key.direct_resource();
            return std::hash<const void*>{}(direct.stored) ^ (size_t(direct.level) * 0x9e3779b97f4a7c15ULL);
        }
    };

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
    friend std::strong_ordering operator<=>(const ResourceKey& a, const ResourceKey& b) {
        if (a.value.index() != b.value.index()) return a.value.index() <=> b.value.index();
        if (a.is_object()) return a.object_id() <=> b.object_id();
        if (a.is_text()) return a.text_key().compare(b.text_key()) <=> 0;
        const DirectResource& x = a.direct_resource();
        const DirectResource& y = b.direct_resource();
        if (auto order = std::tie(x.first_use, x.level) <=> std::tie(y.first_use, y.level); order != 0) return order;
        // Keys numbered alike are one dictionary's; this only keeps the
        // order total for keys made by hand.
        return std::compare_three_way{}(x.stored, y.stored);
    }
};

// One finding of an inspector for one rule.
struct RuleFailure {
    std::optional<PdfObjectId> object_id;
    std::string message;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// A summary whose findings are lists states them once, as a macro LISTS(X)
// that applies X to the name of each list. TESSORA_FINDING_LIST_MEMBERS(LISTS)
// in the summary's body declares them, and
// TESSORA_FINDING_LIST_TABLE(Summary, table, LISTS) after it defines `table`,
// every list with its name, for code that walks them all. The entries name
// their summary through the alias that the table's initializer declares.
#define TESSORA_FINDING_LIST_MEMBER(name) std::vector<RuleFailure> name;
#define TESSORA_FINDING_LIST_MEMBERS(LISTS) LISTS(TESSORA_FINDING_LIST_MEMBER)
#define TESSORA_FINDING_LIST_ENTRY(name) \
    NamedMember<FindingListOwner, std::vector<RuleFailure>>{#name, &FindingListOwner::name},
#define TESSORA_FINDING_LIST_TABLE(Summary, table, LISTS)         \
    inline constexpr auto table = [] {                            \
        using FindingListOwner = Summary;                         \
        return std::array{LISTS(TESSORA_FINDING_LIST_ENTRY)};     \
    }();

// Entries without an id first, then by id; ties by message byte by byte.
bool rule_failure_less(const RuleFailure& a, const RuleFailure& b);
// Stable sort by the order above.
void sort_rule_failures(std::vector<RuleFailure>& findings);
// Sort, then drop every entry equal to its predecessor.
void sort_and_dedup_rule_failures(std::vector<RuleFailure>& findings);

}  // namespace tessora
