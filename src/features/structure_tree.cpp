/*
 * Walks a PDF logical structure tree from its root /K, handing each element dictionary to the
 * language and element rules and collecting the marked-content references that fall under some
 * /Lang. The walk keeps an explicit stack of pending kids, open arrays and element-end markers,
 * beside a stack of contexts: each element pushes one for its kids and pops it when its end marker
 * comes up. The role map is read once and each mapped name is settled to where its chain ends, so
 * later type lookups are one hash probe. A second settling, in which no name is an end, detects
 * cycles. Findings pass through StructureTreeSummary::record, which drops repeats of the same
 * list, object and message.
 */
#include "features/structure_tree.h"

#include "base/current_path.h"
#include "base/depth_guard.h"
#include "base/step_budget.h"
#include "core/object_resolution.h"
#include "features/structure_elements.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

namespace tessora::features::structure {

using document_features::DocumentFeatureSummary;

namespace {

// is_standard_structure_type searches this list linearly and compares byte for byte, so a name
// that differs only in case is not standard.
constexpr std::array<std::string_view, 49> kStandardStructureTypes = {
    "Document", "Part",  "Art",   "Sect",      "Div",   "BlockQuote", "Caption", "TOC",     "TOCI",   "Index",
    "NonStruct", "Private", "P",  "H",         "H1",    "H2",         "H3",      "H4",      "H5",     "H6",
    "L",        "LI",    "Lbl",   "LBody",     "Table", "TR",         "TH",      "TD",      "THead",  "TBody",
    "TFoot",    "Span",  "Quote", "Note",      "Reference", "BibEntry", "Code",  "Link",    "Annot",  "Ruby",
    "RB",       "RT",    "RP",    "Warichu",   "WT",    "WP",         "Figure",  "Formula", "Form",
};

// Keeps in each entry where its chain ends at a standard type.
void settle_chain_ends(RoleMap& role_map) {
    for (const auto& [name, end] : settle_role_chains(role_map, is_standard_structure_type)) {
        // Every key of the settled ends is a mapped name, so this find cannot miss.
        RoleMap::Entry& entry = role_map.entries.find(name)->second;
        entry.steps_to_end = end.steps;
        entry.standard = end.type;
    }
}

// Whether some chain, followed without regard to standard names, comes back
// to a name it passed: followed so, a chain ends only at an unmapped name, and
// one that never ends has met a cycle.
bool has_cycle(const RoleMap& role_map) {
    // When no name counts as an end, a chain stops only at an unmapped name. So a kNeverEnds
    // result can only come from a chain that reached a name on its own path, directly or through a
    // name already settled that way.
    const RoleChainEnds ends = settle_role_chains(role_map, [](std::string_view) { return false; });
    return std::ranges::any_of(ends, [](const auto& entry) { return entry.second.steps == RoleMap::kNeverEnds; });
}

// Where the chain from `name` ends, as (lookups needed, standard type there).
std::pair<size_t, std::optional<std::string_view>> chain_end(std::string_view name, const RoleMap& role_map) {
    // A standard name ends its own chain with zero lookups, even when the role map also maps it.
    // This matches the zero steps that settle_chain_ends gives it.
    if (is_standard_structure_type(name)) return {0, name};
    auto found = role_map.entries.find(name);
    // A name that is neither mapped nor standard is its own end and has no standard type.
    if (found == role_map.entries.end()) return {0, std::nullopt};
    return {found->second.steps_to_end, found->second.standard};
}

std::optional<PdfObjectId> indirect_page(const pdf::Dictionary& dictionary) {
    const pdf::Object* page = dictionary.find("Pg");
    // Only an indirect /Pg counts: a direct page dictionary gives no page id.
    if (page && page->is_reference()) return page->reference;
    return std::nullopt;
}

// A marked-content reference under an element with a language: its own
// indirect /Pg, else the element's page, and a direct integer /MCID.
void collect_marked_content_reference(const pdf::Dictionary& dictionary, const StructureWalkContext& context,
                                      MarkedContentReferences& references) {
    const pdf::Object* type = dictionary.find("Type");
    // Only dictionaries typed /MCR are taken here. Elements and other references are ignored.
    if (!type || !type->is_name("MCR")) return;
    std::optional<PdfObjectId> page = indirect_page(dictionary);
    if (!page) page = context.page;
    const pdf::Object* mcid = dictionary.find("MCID");
    // The reference is kept only when there is a page and a direct integer /MCID. For example, an
    // MCR with /MCID 3 and no /Pg, under an element whose page is 12 0 R, records (12 0 R, 3).
    if (page && mcid && mcid->is_integer()) references.emplace(*page, mcid->integer);
}

// One pending step of the walk, kept on an explicit stack so that neither the
// nesting depth a caller allows nor the document can exhaust the native stack.
struct PendingKid {
    // Kept unresolved so the walk can tell a reference from a direct object and use the
    // reference's id for the path and for findings.
    pdf::Object kid;  // as stored, before any reference is followed
    size_t depth;
    // The kids of one element share its context through this index. The context stays on the stack
    // while that element's ElementDone marker is pending.
    size_t context;   // index into the walk's context stack
};
// An array met in /K is kept open and hands out one item at a time. The stack then grows with the
// nesting depth, not with the width of the arrays.
struct OpenArray {
    const pdf::Array* items;
    size_t next;
    size_t depth;     // of the items
    size_t context;
};
// Reached once every kid of an element has been walked.
using StructurePath = CurrentPath<PdfObjectId>;

// Ends an element: its step leaves the path with it.
struct ElementDone {
    // For an element stored directly, this is default-constructed, because path.enter was never
    // called for it.
    StructurePath::Step on_path;
};
using WalkStep = std::variant<PendingKid, OpenArray, ElementDone>;

}  // namespace

bool is_standard_structure_type(std::string_view name) {
    return std::ranges::find(kStandardStructureTypes, name) != kStandardStructureTypes.end();
}

// Names met on the way are settled when the walk unwinds, so no chain is
// followed twice.
RoleChainEnds settle_role_chains(const RoleMap& role_map, RoleEndTypes is_end) {
    // Open means not yet met, OnPath means on the chain now being followed, and Settled means its
    // end is in `ends`. state[] value-initialises a new entry to Open.
    enum class State : uint8_t { Open, OnPath, Settled };
    std::unordered_map<std::string_view, State, InputHash> state;
    std::vector<std::string_view> path;
    RoleChainEnds ends;
    for (const auto& [start, unused] : role_map.entries) {
        // A start that was already settled on an earlier chain is skipped. This keeps the whole
        // pass linear.
        if (state[start] == State::Settled) continue;
        path.clear();
        std::string_view current = start;
        RoleChainEnd end;
        while (true) {
            auto found = role_map.entries.find(current);
            // A mapped end type is settled here with zero steps. An unmapped name gets no entry,
            // because only mapped names are keys.
            if (is_end(current) || found == role_map.entries.end()) {
                end = RoleChainEnd{0, is_end(current) ? std::optional(current) : std::nullopt};
                if (found != role_map.entries.end()) {
                    ends[current] = end;
                    state[current] = State::Settled;
                }
                break;
            }
            State& current_state = state[current];
            // A settled name reuses its end. The unwinding below then adds one step for each name
            // on this path.
            if (current_state == State::Settled) {
                end = ends.find(current)->second;
                break;
            }
            // Meeting a name already on this path means a cycle, and every name on the path gets
            // kNeverEnds.
            if (current_state == State::OnPath) {
                end = RoleChainEnd{RoleMap::kNeverEnds, std::nullopt};
                break;
            }
            current_state = State::OnPath;
            path.push_back(current);
            current = found->second.mapped;
        }
        // Unwinds from the name nearest the end. For example, A→B→C→P with P standard gives C 1
        // step, B 2 and A 3, all with type P.
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            // kNeverEnds is never incremented, so it cannot wrap to zero.
            if (end.steps != RoleMap::kNeverEnds) ++end.steps;
            ends[*it] = end;
            state[*it] = State::Settled;
        }
    }
    return ends;
}

std::optional<std::string_view> resolved_end_type(std::string_view name, const RoleChainEnds& ends,
                                                  RoleEndTypes is_end, size_t limit) {
    // An end type needs zero lookups, but a limit of 0 still gives none. This agrees with the
    // steps >= limit test below for a settled chain of zero steps.
    if (is_end(name)) return limit == 0 ? std::nullopt : std::optional(name);
    auto found = ends.find(name);
    if (found == ends.end() || found->second.steps >= limit) return std::nullopt;
    return found->second.type;
}

RoleMap read_role_map(const Resolver& resolver, const pdf::Object& stored) {
    auto resolved = resolver.resolve(stored);
    // A value that fails to resolve, or that resolves to nothing, gives the empty map.
    if (!resolved || !*resolved) return RoleMap{};
    const pdf::Dictionary* dictionary = (*resolved)->as_dictionary();
    if (!dictionary) return RoleMap{};
    return read_role_map(resolver, *dictionary);
}

RoleMap read_role_map(const Resolver& resolver, const pdf::Dictionary& dictionary) {
    RoleMap role_map;
    const size_t limit = resolver.limits().max_object_count;
    size_t taken = 0;
    for (const pdf::Dictionary::Entry& entry : dictionary) {
        // Every entry counts toward the limit, skipped ones included, and a limit of 0 reads none.
        if (taken++ == limit) break;
        auto value = resolver.resolve(entry.value);
        if (!value || !*value || !(*value)->is_name()) continue;
        // emplace keeps the first value should a key occur twice.
        role_map.entries.emplace(entry.key, RoleMap::Entry{(*value)->bytes(), RoleMap::kNeverEnds, std::nullopt});
        // A standard name mapped to itself is not counted as remapped.
        if (is_standard_structure_type(entry.key) && (*value)->bytes() != entry.key) role_map.standard_remapped = true;
    }
    settle_chain_ends(role_map);
    role_map.cycle = limit != 0 && has_cycle(role_map);
    return role_map;
}

std::optional<std::string_view> resolved_standard_type(std::string_view name, const RoleMap& role_map,
                                                       size_t limit) {
    auto [steps, standard] = chain_end(name, role_map);
    // A chain of n steps passes only when limit exceeds n. For example, A→P takes 1 step and needs
    // a limit of at least 2.
    if (steps == RoleMap::kNeverEnds || steps >= limit) return std::nullopt;
    return standard;
}

bool ends_in_unmapped_type(std::string_view name, const RoleMap& role_map, size_t limit) {
    auto [steps, standard] = chain_end(name, role_map);
    // A name that is neither mapped nor standard gives 0 steps and no type, so it is reported
    // whenever limit is above 0.
    return steps != RoleMap::kNeverEnds && steps < limit && !standard;
}

void StructureTreeSummary::record(std::vector<RuleFailure> DocumentFeatureSummary::*list, RuleFailure finding) {
    std::vector<RuleFailure>& findings = features.*list;
    // The packed id is shifted by one so that "no id" (0) cannot collide with an id that packs to
    // 0.
    const uint64_t id = finding.object_id ? finding.object_id->packed() + 1 : 0;
    // The same message for another list or another object is still recorded.
    if (!recorded_.emplace(&findings, id, finding.message).second) return;
    findings.push_back(std::move(finding));
}

Result<std::optional<ElementKids>, PdfError> inspect_structure_element(const Resolver& resolver,
                                                                       StructureTreeSummary& tree,
                                                                       const pdf::Dictionary& element,
                                                                       std::optional<PdfObjectId> element_id,
                                                                       const StructureWalkContext& context) {
    // Each grammar is applied in turn, and a finding goes to that grammar's own list.
    for (const LanguageCheck& check : kLanguageChecks) {
        if (auto finding = metadata::language::inspect_dictionary_with(resolver, element, element_id, "structure element",
                                                             check.grammar))
            tree.record(check.findings, std::move(*finding));
    }

    // Marked-content and object references have no /S: nothing else applies
    // to them, and an element without a direct /S name is not descended into.
    const pdf::Object* type = element.find("S");
    if (!type || !type->is_name()) return std::optional<ElementKids>{};
    // The name is recorded as written, before role mapping. The unmapped-type test at the end
    // resolves it again.
    tree.used_structure_types.insert(type->bytes());
    TESSORA_TRY_VOID(inspect_element_rules(resolver, tree, element, element_id, context, type->bytes()));

    // Only the presence of a /Lang key is tested, here or on any enclosing element, not its value.
    const bool has_language = core::object_resolution::contains_key(element, "Lang") || context.has_language;
    if (!has_language) {
        struct TextWithoutLanguage {
            std::string_view key;
            std::vector<RuleFailure> DocumentFeatureSummary::*findings;
            const char* message;
        };
        static constexpr TextWithoutLanguage kTexts[] = {
            {"ActualText", &DocumentFeatureSummary::actual_text_language,
             "a structure element /ActualText string has no local, inherited, or catalog /Lang"},
            {"Alt", &DocumentFeatureSummary::alt_text_language,
             "a structure element /Alt string has no local, inherited, or catalog /Lang"},
            {"E", &DocumentFeatureSummary::e_text_language,
             "a structure element /E string has no local, inherited, or catalog /Lang"},
        };
        for (const TextWithoutLanguage& text : kTexts) {
            // A read error ends the inspection. Each text present without a language adds one
            // finding.
            TESSORA_TRY(value, resolver.string(element, text.key));
            if (value) tree.record(text.findings, RuleFailure{element_id, text.message});
        }
    }

    std::optional<PdfObjectId> page = indirect_page(element);
    if (!page) page = context.page;

    const pdf::Object* kids = element.find("K");
    if (!kids) return std::optional<ElementKids>{};
    // Integer MCIDs directly in /K, or directly in its array, are taken here because the walk acts
    // only on dictionaries. MCR dictionaries are left to the walk.
    if (has_language && page) {
        // Marked-content references inside arrays, and nested arrays, are
        // left to the walk of the kids. The walk then visits and counts every
        // item scanned here, so an element shared along many paths costs no
        // more here than the visit bound allows.
        TESSORA_TRY(resolved_kids, resolver.resolve(*kids));
        MarkedContentReferences& references = tree.features.marked_content_references;
        if (resolved_kids && resolved_kids->is_integer()) references.emplace(*page, resolved_kids->integer);
        if (resolved_kids && resolved_kids->is_array()) {
            for (const pdf::Object& item : *resolved_kids->array)
                if (item.is_integer()) references.emplace(*page, item.integer);
        }
    }
    const size_t kid_limit = resolver.limits().max_object_count;
    // The element's own resolved standard type becomes the parent_type its kids see. It is none
    // when the chain is unresolved or longer than the limit.
    const auto parent_type = resolved_standard_type(type->bytes(), tree.role_map, kid_limit);
    return std::optional<ElementKids>(ElementKids{*kids, StructureWalkContext{page, parent_type, has_language}});
}

Result<void, PdfError> inspect_structure_tree(const Resolver& resolver, const pdf::Dictionary& root,
                                              std::optional<PdfObjectId> root_id, DocumentFeatureSummary& features) {
    const SafetyLimits& limits = resolver.limits();
    RoleMap role_map;
    // Without /RoleMap the map is empty and both flags stay false.
    if (const pdf::Object* stored = root.find("RoleMap")) role_map = read_role_map(resolver, *stored);
    features.role_map_cycle = role_map.cycle;
    features.role_map_standard_remapped = role_map.standard_remapped;
    ElementRuleMemory element_rules(limits.max_object_count);
    StructureTreeSummary tree(features, role_map, element_rules);

    if (const pdf::Object* root_kids = root.find("K")) {
        // The structure elements on the current path: meeting one again means
        // an element contains itself.
        StructurePath path;
        std::optional<StructurePath::Step> root_on_path;
        // The root is entered first, so a kid that refers back to the root is found on its own
        // path. The step stays alive for the whole walk.
        if (root_id) root_on_path = path.enter(*root_id);
        // Context 0 is the empty context of the root's kids: no page, no parent type and no
        // language.
        std::vector<StructureWalkContext> contexts{StructureWalkContext{}};
        std::vector<WalkStep> stack;
        stack.push_back(PendingKid{*root_kids, 0, 0});
        // Every kid visit counts, so an element shared along many paths
        // exhausts the bound instead of multiplying the work.
        StepBudget visits(limits.max_object_count);
        while (!stack.empty()) {
            // The open array stays below the item it pushes, so items are walked in order, each
            // one completely before the next.
            if (auto* open = std::get_if<OpenArray>(&stack.back())) {
                if (open->next == open->items->size()) {
                    stack.pop_back();
                    continue;
                }
                PendingKid item{(*open->items)[open->next++], open->depth, open->context};
                stack.push_back(item);
                continue;
            }
            if (std::holds_alternative<ElementDone>(stack.back())) {
                // The contexts stack moves in step with the ElementDone markers, so this pops the
                // context that element pushed.
                contexts.pop_back();
                stack.pop_back();
                continue;
            }
            const PendingKid pending = std::get<PendingKid>(stack.back());
            stack.pop_back();
            // Depth counts /K nesting, nested arrays included.
            if (!within_depth_limit(pending.depth, limits.max_reference_depth, DepthRule::refuse_deeper_than_limit))
                return unexpected(resolver.depth_error());
            // Every popped kid is charged, array items and values that are not dictionaries
            // included.
            if (!visits.charge()) return unexpected(PdfError::object_count_exceeded(visits.used(), visits.limit()));
            TESSORA_TRY(kid, resolver.resolve(pending.kid));
            if (!kid) continue;
            if (kid->is_array()) {
                stack.push_back(OpenArray{kid->array, 0, pending.depth + 1, pending.context});
                continue;
            }
            // Integers and other values are skipped. Integer MCIDs were already taken by the
            // parent's inspection.
            if (!kid->is_dictionary()) continue;
            const pdf::Dictionary& element = *kid->dictionary;
            const StructureWalkContext context = contexts[pending.context];
            if (context.has_language)
                collect_marked_content_reference(element, context, features.marked_content_references);
            std::optional<PdfObjectId> element_id;
            StructurePath::Step on_path;
            // Only an indirect kid gets an id and a path step.
            if (pending.kid.is_reference()) {
                element_id = pending.kid.reference;
                auto entered = path.enter(*element_id);
                // Entering an element that is already on the path fails with the same error as a
                // reference that is too deep.
                if (!entered) return unexpected(resolver.depth_error());
                on_path = std::move(*entered);
            }
            TESSORA_TRY(element_kids, inspect_structure_element(resolver, tree, element, element_id, context));
            // Elements without a direct /S name, and those without /K, push no context and no
            // marker.
            if (!element_kids) continue;
            contexts.push_back(element_kids->context);
            // The marker lies below the kids, so it is popped only after every kid has been
            // walked. At that point it leaves the path and pops the context.
            stack.push_back(ElementDone{std::move(on_path)});
            stack.push_back(PendingKid{element_kids->kids, pending.depth + 1, contexts.size() - 1});
        }
    }

    finish_element_rules(tree);
    // Checked once for each distinct type name used, after the walk, under the same lookup bound
    // as the kids.
    features.role_map_unresolved = std::ranges::any_of(tree.used_structure_types, [&](std::string_view name) {
        return ends_in_unmapped_type(name, role_map, limits.max_object_count);
    });
    return {};
}

}  // namespace tessora::features::structure
