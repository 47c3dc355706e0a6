// Object identifiers, resource keys and inspector findings.
#pragma once

#include "base/named_member.h"
#include "pdf/object.h"

#include <array>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessora {

// Key of one used resource: an indirect object's id, or a text key the
// recording inspector builds for a direct object ("page 1/Font /F1").
// Every Object key orders before every Text key.
struct ResourceKey {
    std::variant<PdfObjectId, std::string> value;

    static ResourceKey object(PdfObjectId id) { return ResourceKey{id}; }
    static ResourceKey text(std::string key) { return ResourceKey{std::move(key)}; }
    bool is_object() const { return value.index() == 0; }
    PdfObjectId object_id() const { return std::get<0>(value); }
    const std::string& text_key() const { return std::get<1>(value); }

    struct Hash {
        size_t operator()(const ResourceKey& key) const noexcept {
            return std::hash<std::variant<PdfObjectId, std::string>>{}(key.value);
        }
    };

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
    friend std::strong_ordering operator<=>(const ResourceKey& a, const ResourceKey& b) {
        if (a.value.index() != b.value.index()) return a.value.index() <=> b.value.index();
        if (a.is_object()) return a.object_id() <=> b.object_id();
        return a.text_key().compare(b.text_key()) <=> 0;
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
