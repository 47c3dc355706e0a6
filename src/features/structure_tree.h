// The logical structure tree: the standard structure types, the role map with
// every name's resolution worked out once, and the walk over /K that hands
// each structure element to the element rules and collects the marked
// content to which the tree gives a language.
#pragma once

#include "base/result.h"
#include "base/siphash.h"
#include "core/error.h"
#include "core/ids.h"
#include "core/resolver.h"
#include "features/document_features.h"
#include "metadata/language.h"
#include "pdf/object.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tessora::features::structure {

// One of the 49 standard structure types of ISO 32000-1, byte for byte.
bool is_standard_structure_type(std::string_view name);

// The /RoleMap of one tree. Each mapped name keeps, besides its target, where
// its chain ends: the number of mapping steps to the first name that is
// standard or unmapped, and that name's standard type (none when the chain
// ends in an unmapped name or never ends). Lookups then cost one hash probe
// however long the chain, and a bounded lookup gives what following the
// chain step by step under the same bound would give.
struct RoleMap {
    static constexpr size_t kNeverEnds = ~size_t{0};
    struct Entry {
        std::string_view mapped;
        size_t steps_to_end = kNeverEnds;
        std::optional<std::string_view> standard;
    };
    std::unordered_map<std::string_view, Entry, InputHash> entries;
    bool cycle = false;              // some chain comes back to a name it passed
    bool standard_remapped = false;  // a standard type maps to another name
};

// Reads the stored /RoleMap value. Never fails: a value that does not resolve
// to a dictionary (or a stream's dictionary) gives the empty map, and entries
// whose value does not resolve to a name are skipped. At most
// max_object_count entries are read.
RoleMap read_role_map(const Resolver& resolver, const pdf::Object& stored);
RoleMap read_role_map(const Resolver& resolver, const pdf::Dictionary& dictionary);

// Where a chain of the role map ends: the lookups it takes to reach the first
// name that ends it, and that name when it is one of the end types (none when
// the chain ends in an unmapped name or never ends).
struct RoleChainEnd {
    size_t steps = RoleMap::kNeverEnds;
    std::optional<std::string_view> type;
};
using RoleChainEnds = std::unordered_map<std::string_view, RoleChainEnd, InputHash>;
using RoleEndTypes = bool (*)(std::string_view name);

// The chain end of every mapped name when a chain stops only at a type
// `is_end` accepts or at an unmapped name; any other name, standard or not, is
// a further link. Each chain is followed once, so the whole map costs time
// linear in its size. RoleMap::Entry keeps these for the standard types; a
// rule that stops at other types settles its own once per map.
RoleChainEnds settle_role_chains(const RoleMap& role_map, RoleEndTypes is_end);

// The end type `name` leads to in at most `limit` lookups, by the chain ends
// `ends` settled for `is_end`; none when the chain ends in an unmapped name,
// never ends, or needs more lookups.
std::optional<std::string_view> resolved_end_type(std::string_view name, const RoleChainEnds& ends,
                                                  RoleEndTypes is_end, size_t limit);

// The standard type `name` leads to in at most `limit` lookups; none when the
// chain ends in an unmapped name, never ends, or needs more lookups.
std::optional<std::string_view> resolved_standard_type(std::string_view name, const RoleMap& role_map, size_t limit);

// True when, within `limit` lookups, the chain from `name` reaches a name that
// is neither standard nor mapped. A chain that needs more lookups, or never
// ends, is not reported here (a circular one is the cycle flag's concern).
bool ends_in_unmapped_type(std::string_view name, const RoleMap& role_map, size_t limit);

// The three /Lang grammars and the list that collects each one's findings:
// PDF/A-1, then PDF/A-2 and PDF/A-3, then PDF/UA-1.
struct LanguageCheck {
    metadata::language::LanguageGrammar grammar;
    std::vector<RuleFailure> document_features::DocumentFeatureSummary::*findings;
};
inline constexpr LanguageCheck kLanguageChecks[] = {
    {metadata::language::is_language_tag, &document_features::DocumentFeatureSummary::lang_pdfa1},
    {metadata::language::is_language_tag_pdfa23, &document_features::DocumentFeatureSummary::lang_pdfa2},
    {metadata::language::is_language_tag_pdfua1, &document_features::DocumentFeatureSummary::lang_pdfua},
};

// What an element hands to the walk of its kids.
struct StructureWalkContext {
    std::optional<PdfObjectId> page;               // nearest element's indirect /Pg
    std::optional<std::string_view> parent_type;   // the parent's resolved standard type
    bool has_language = false;                     // some enclosing element has /Lang
};

// The working record of one walk. Findings go straight into the feature
// summary, each list keeping every distinct finding once in the order first
// made: an element shared along many paths repeats the same findings, and the
// rules only ever report the first finding and whether all agree, so the
// repeats would cost memory without changing a report.
struct ElementRuleMemory;
struct StructureTreeSummary {
    StructureTreeSummary(document_features::DocumentFeatureSummary& features_in, const RoleMap& role_map_in,
                         ElementRuleMemory& element_rules_in)
        : features(features_in), role_map(role_map_in), element_rules(element_rules_in) {}

    document_features::DocumentFeatureSummary& features;
    const RoleMap& role_map;
    ElementRuleMemory& element_rules;
    std::set<std::string_view> used_structure_types;

    void record(std::vector<RuleFailure> document_features::DocumentFeatureSummary::*list, RuleFailure finding);

private:
    std::set<std::tuple<const void*, uint64_t, std::string>> recorded_;
};

// The kids an element asks the walk to visit next, and their context.
struct ElementKids {
    pdf::Object kids;
    StructureWalkContext context;
};

// The rules of one structure element dictionary (every dictionary a /K leads
// to, marked-content and object references included). Answers the element's
// /K when the walk is to descend into it.
Result<std::optional<ElementKids>, PdfError> inspect_structure_element(const Resolver& resolver,
                                                                       StructureTreeSummary& tree,
                                                                       const pdf::Dictionary& element,
                                                                       std::optional<PdfObjectId> element_id,
                                                                       const StructureWalkContext& context);

// Reads the role map of `root`, walks its /K depth first (parent before kids,
// kids in order) and decides the role-map flags. `root_id` is the id of the
// catalog's /StructTreeRoot reference, when it is one. Errors: a /K nesting
// deeper than max_reference_depth or an element met again on its own path
// (reference depth), more than max_object_count kid visits (object count),
// and any over-long or circular reference chain.
Result<void, PdfError> inspect_structure_tree(const Resolver& resolver, const pdf::Dictionary& root,
                                              std::optional<PdfObjectId> root_id,
                                              document_features::DocumentFeatureSummary& features);

}  // namespace tessora::features::structure
