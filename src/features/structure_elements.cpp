/*
 * Applies the per-element rules of the structure-tree walk. For each element,
 * inspect_element_rules reads the direct kids once and maps /S through the role map. It then
 * records findings through table-driven parent, kid and alternative-text rules, plus separate
 * checks for headings, Notes, Forms and Tables. State that must last across elements lives in
 * tree.element_rules: the last heading level, the Note ids seen and already reported, memoised
 * /Role answers, the class map (read once) and table results. finish_element_rules runs after the
 * walk.
 */
#include "features/structure_elements.h"

#include "core/catalog.h"
#include "features/structure_kids.h"
#include "text/utf.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace tessora::features::structure {

using document_features::DocumentFeatureSummary;

namespace {

using FindingList = std::vector<RuleFailure> DocumentFeatureSummary::*;
using Types = std::initializer_list<std::string_view>;

// An absent type never matches, so an element whose type cannot be resolved fails every parent or
// kid list it is checked against.
bool is_one_of(std::optional<std::string_view> type, Types types) {
    return type && std::ranges::find(types, *type) != types.end();
}

// An element of `type` must stand under one of `parents`; an absent parent
// type (the root, or an unresolved parent) never qualifies.
struct ParentRule {
    std::string_view type;
    Types parents;
    // Member pointer into DocumentFeatureSummary naming the list, recorded through tree.record,
    // that takes this rule's finding.
    FindingList findings;
    const char* message;
};
// Each rule is checked against the element's role-mapped type and context.parent_type. Example: a
// TD whose parent type is Table fails, because only TR is listed, and goes to td_parent.
const ParentRule kParentRules[] = {
    {"TR", {"Table", "THead", "TBody", "TFoot"}, &DocumentFeatureSummary::tr_parent,
     "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure element"},
    {"LI", {"L"}, &DocumentFeatureSummary::li_parent, "an LI structure element is not contained in an L structure element"},
    {"TH", {"TR"}, &DocumentFeatureSummary::th_parent, "a TH structure element is not contained in a TR structure element"},
    {"TD", {"TR"}, &DocumentFeatureSummary::td_parent, "a TD structure element is not contained in a TR structure element"},
    {"LBody", {"LI"}, &DocumentFeatureSummary::lbody_parent,
     "an LBody structure element is not contained in an LI structure element"},
    {"THead", {"Table"}, &DocumentFeatureSummary::thead_parent,
     "a THead structure element is not contained in a Table structure element"},
    {"TBody", {"Table"}, &DocumentFeatureSummary::tbody_parent,
     "a TBody structure element is not contained in a Table structure element"},
    {"TFoot", {"Table"}, &DocumentFeatureSummary::tfoot_parent,
     "a TFoot structure element is not contained in a Table structure element"},
};

// A test over the element's direct kids whose holding is a finding.
struct KidRule {
    std::string_view type;
    KidTest test;
    // The child type counted by TableContainsMultipleChildren or TableContainsChildWithoutOther;
    // the other tests leave it empty.
    std::string_view named;
    FindingList findings;
    const char* message;
};
// In the order the findings are made for one element.
const KidRule kKidRules[] = {
    {"TR", KidTest::TableRowContainsInvalidChild, {}, &DocumentFeatureSummary::tr_kids,
     "a TR structure element contains a child other than TH or TD"},
    {"TOC", KidTest::ContainsCaptionNotFirst, {}, &DocumentFeatureSummary::toc_caption,
     "a TOC structure element contains a Caption child after its first child"},
    {"L", KidTest::ContainsCaptionNotFirst, {}, &DocumentFeatureSummary::l_caption,
     "an L structure element contains a Caption child after its first child"},
    {"L", KidTest::ListContainsInvalidChild, {}, &DocumentFeatureSummary::l_kids,
     "an L structure element contains a child other than L, LI, or Caption"},
    {"LI", KidTest::ListItemContainsInvalidChild, {}, &DocumentFeatureSummary::li_kids,
     "an LI structure element contains a child other than Lbl or LBody"},
    {"Table", KidTest::TableContainsInvalidChild, {}, &DocumentFeatureSummary::table_kids,
     "a Table structure element contains a child other than TR, THead, TBody, TFoot, or Caption"},
    {"Table", KidTest::TableContainsMultipleChildren, "Caption", &DocumentFeatureSummary::table_caption_count,
     "a Table structure element contains more than one Caption child"},
    {"Table", KidTest::TableContainsMultipleChildren, "THead", &DocumentFeatureSummary::table_thead_count,
     "a Table structure element contains more than one THead child"},
    {"Table", KidTest::TableContainsMultipleChildren, "TFoot", &DocumentFeatureSummary::table_tfoot_count,
     "a Table structure element contains more than one TFoot child"},
    {"Table", KidTest::TableContainsChildWithoutOther, "TFoot", &DocumentFeatureSummary::table_tfoot_tbody,
     "a Table structure element contains a TFoot child but no TBody child"},
    {"Table", KidTest::TableContainsChildWithoutOther, "THead", &DocumentFeatureSummary::table_thead_tbody,
     "a Table structure element contains a THead child but no TBody child"},
    {"THead", KidTest::TableSectionContainsInvalidChild, {}, &DocumentFeatureSummary::thead_kids,
     "a THead structure element contains a child other than TR"},
    {"TBody", KidTest::TableSectionContainsInvalidChild, {}, &DocumentFeatureSummary::tbody_kids,
     "a TBody structure element contains a child other than TR"},
    {"TFoot", KidTest::TableSectionContainsInvalidChild, {}, &DocumentFeatureSummary::tfoot_kids,
     "a TFoot structure element contains a child other than TR"},
};

// Figure and Formula pass with a non-empty /Alt or any /ActualText string.
struct AlternativeTextRule {
    std::string_view type;
    FindingList findings;
    const char* message;
};
const AlternativeTextRule kAlternativeTextRules[] = {
    {"Figure", &DocumentFeatureSummary::figure_alternative_text,
     "a Figure structure element has neither a non-empty /Alt nor an /ActualText string"},
    {"Formula", &DocumentFeatureSummary::formula_alternative_text,
     "a Formula structure element has neither a non-empty /Alt nor an /ActualText string"},
};

// An empty /Alt falls through to /ActualText, where even an empty string passes. For example, /Alt
// () with /ActualText () passes, but /Alt () alone fails.
Result<bool, PdfError> has_alternative_text(const Resolver& resolver, const pdf::Dictionary& element) {
    TESSORA_TRY(alt, resolver.string(element, "Alt"));
    if (alt && !alt->empty()) return true;
    TESSORA_TRY(actual_text, resolver.string(element, "ActualText"));
    return actual_text.has_value();
}

void check_heading_order(StructureTreeSummary& tree, std::string_view type, std::optional<PdfObjectId> element_id) {
    // Only the exact names H1 through H6 take part; H, H0, H7 or H10 return here and leave the
    // remembered level unchanged.
    if (type.size() != 2 || type[0] != 'H' || type[1] < '1' || type[1] > '6') return;
    ElementRuleMemory& memory = tree.element_rules;
    const uint8_t level = uint8_t(type[1] - '0');
    // Example: with no earlier heading, H1 passes and H2 is a skip. After H2, H3 passes and H4
    // skips. A move back up, such as H3 to H1, never skips.
    const bool skips = memory.previous_heading_level ? level > *memory.previous_heading_level + 1 : level != 1;
    if (skips)
        tree.record(&DocumentFeatureSummary::heading_nesting,
                    {element_id, "heading level H" + std::to_string(level) + " skips an intervening heading level"});
    // The level is kept even after a skip, so H1, H3, H4 reports only H3.
    memory.previous_heading_level = level;
    memory.numbered_heading_seen = true;
}

void check_note_id(StructureTreeSummary& tree, std::optional<std::string_view> id,
                   std::optional<PdfObjectId> element_id) {
    // A missing /ID, a non-string /ID and an empty string are all reported, and none of them
    // enters the id map.
    if (!id || id->empty()) {
        tree.record(&DocumentFeatureSummary::note_id,
                    {element_id, "a Note structure element does not contain a non-empty /ID string"});
        return;
    }
    ElementRuleMemory& memory = tree.element_rules;
    // The first Note with an id is remembered, but is reported only once a second Note shares that
    // id. reported_note_ids keeps the first Note from being reported again. Example: three Notes
    // with ID x give three findings: the first and the second when the second is met, then the
    // third.
    auto [first, fresh] = memory.note_ids.try_emplace(*id, element_id);
    if (fresh) return;
    static constexpr const char* kShared = "a Note structure element has an ID shared with another Note";
    if (memory.reported_note_ids.insert(*id).second)
        tree.record(&DocumentFeatureSummary::note_id_unique, {first->second, kShared});
    tree.record(&DocumentFeatureSummary::note_id_unique, {element_id, kShared});
}

// The values of an attribute or class list: an array's elements (at most
// max_object_count), or the value itself.
std::span<const pdf::Object> list_items(const Resolver& resolver, const pdf::Object& value) {
    if (!value.is_array()) return std::span<const pdf::Object>(&value, 1);
    // A very long array is cut to max_object_count items, so an attribute or class beyond that
    // position is never seen.
    return value.array->items.first(std::min(resolver.limits().max_object_count, value.array->size()));
}

// Whether some attribute object of the stored `attributes` is a PrintField
// attribute with a /Role name. Answered once per object, or per direct array
// or dictionary, however many elements and classes share it.
Result<bool, PdfError> attributes_contain_role(const Resolver& resolver, const pdf::Object& stored_attributes,
                                               ElementRuleMemory& memory) {
    return memoised_value(memory.role_by_attributes, ObjectKey::of(stored_attributes), [&]() -> Result<bool, PdfError> {
        TESSORA_TRY(attributes, resolver.resolve(stored_attributes));
        if (!attributes) return false;
        for (const pdf::Object& item : list_items(resolver, *attributes)) {
            TESSORA_TRY(attribute, resolver.resolve(item));
            if (!attribute || !attribute->is_dictionary()) continue;
            TESSORA_TRY(owner, resolver.name(*attribute->dictionary, "O"));
            // Only attribute dictionaries owned by PrintField count, and in them a /Role of any
            // name answers true. Items that do not resolve to dictionaries are skipped.
            if (owner != "PrintField") continue;
            TESSORA_TRY(role, resolver.name(*attribute->dictionary, "Role"));
            if (role) return true;
        }
        return false;
    });
}

// The class map of the document's structure tree, read once.
Result<const pdf::Dictionary*, PdfError> class_map(const Resolver& resolver, ElementRuleMemory& memory) {
    // class_map_read tells "not read yet" apart from "read and absent", so a document without a
    // class map also resolves the catalog only once.
    if (memory.class_map_read) return memory.class_map;
    TESSORA_TRY(catalog, core::catalog::resolve_catalog(resolver.document(), resolver.limits()));
    const pdf::Dictionary* found = nullptr;
    if (catalog) {
        TESSORA_TRY(root, resolver.dictionary_like(*catalog->dictionary, "StructTreeRoot"));
        if (root) {
            TESSORA_TRY(map, resolver.dictionary_like(*root, "ClassMap"));
            found = map;
        }
    }
    memory.class_map_read = true;
    memory.class_map = found;
    return found;
}

Result<bool, PdfError> class_has_role(const Resolver& resolver, const pdf::Dictionary& classes, std::string_view name,
                                      ElementRuleMemory& memory) {
    // Memoised by class name. A name missing from the class map is remembered as having no role.
    if (auto found = memory.role_by_class.find(name); found != memory.role_by_class.end()) return found->second;
    bool has_role = false;
    if (const pdf::Object* stored = classes.find(name)) {
        TESSORA_TRY(role, attributes_contain_role(resolver, *stored, memory));
        has_role = role;
    }
    memory.role_by_class.emplace(name, has_role);
    return has_role;
}

Result<bool, PdfError> classes_contain_role(const Resolver& resolver, const pdf::Object& stored_names,
                                            ElementRuleMemory& memory) {
    // Keyed by the /C value as stored, so elements that share a class-list reference read it once.
    return memoised_value(memory.role_by_classes, ObjectKey::of(stored_names), [&]() -> Result<bool, PdfError> {
        TESSORA_TRY(names, resolver.resolve(stored_names));
        if (!names) return false;
        TESSORA_TRY(classes, class_map(resolver, memory));
        if (!classes) return false;
        for (const pdf::Object& item : list_items(resolver, *names)) {
            TESSORA_TRY(name, resolver.resolve(item));
            // Class entries that are not names are skipped rather than treated as an error.
            if (!name || !name->is_name()) continue;
            TESSORA_TRY(role, class_has_role(resolver, *classes, name->bytes(), memory));
            if (role) return true;
        }
        return false;
    });
}

// Exactly one kid, an object reference to a Widget annotation given by reference.
Result<bool, PdfError> has_one_interactive_child(const Resolver& resolver, const pdf::Dictionary& element) {
    TESSORA_TRY(kids, resolver.entry(element, "K"));
    if (!kids) return false;
    // A /K that is not an array is taken as the only kid; an array must hold exactly one element.
    std::optional<pdf::Object> kid = kids;
    if (kids->is_array()) {
        if (kids->array->size() != 1) return false;
        TESSORA_TRY(only, resolver.resolve((*kids->array)[0]));
        kid = only;
    }
    if (!kid || !kid->is_dictionary()) return false;
    TESSORA_TRY(type, resolver.name(*kid->dictionary, "Type"));
    if (type != "OBJR") return false;
    const pdf::Object* object = kid->dictionary->find("Obj");
    // /Obj must be an indirect reference to a dictionary with subtype Widget; an inline annotation
    // dictionary does not count.
    if (!object || !object->is_reference()) return false;
    TESSORA_TRY(annotation, resolver.resolve(*object));
    if (!annotation || !annotation->is_dictionary()) return false;
    TESSORA_TRY(subtype, resolver.name(*annotation->dictionary, "Subtype"));
    return subtype == "Widget";
}

Result<void, PdfError> check_form(const Resolver& resolver, StructureTreeSummary& tree, const pdf::Dictionary& element,
                                  std::optional<PdfObjectId> element_id) {
    ElementRuleMemory& memory = tree.element_rules;
    bool has_role = false;
    // /A is checked first and /C only when /A gives no role. A role from either makes the Form
    // pass without the kid check.
    if (const pdf::Object* attributes = element.find("A")) {
        TESSORA_TRY(role, attributes_contain_role(resolver, *attributes, memory));
        has_role = role;
    }
    if (!has_role) {
        if (const pdf::Object* classes = element.find("C")) {
            TESSORA_TRY(role, classes_contain_role(resolver, *classes, memory));
            has_role = role;
        }
    }
    if (has_role) return {};
    TESSORA_TRY(interactive, has_one_interactive_child(resolver, element));
    if (!interactive)
        tree.record(&DocumentFeatureSummary::form_children,
                    {element_id, "a Form structure element without a /Role attribute does not have exactly one OBJR "
                                 "child identifying a Widget annotation"});
    return {};
}

Result<void, PdfError> check_table(const Resolver& resolver, StructureTreeSummary& tree,
                                   const pdf::Dictionary& element, std::optional<PdfObjectId> element_id,
                                   const DirectKids& kids) {
    // This finding is recorded each time the element is checked, unlike the findings after the
    // recorded test below.
    TESSORA_TRY(caption_misplaced, table_contains_caption_not_first_or_last(kids));
    if (caption_misplaced)
        tree.record(&DocumentFeatureSummary::table_caption_position,
                    {element_id, "a Table structure element contains a Caption child that is neither first nor last"});
    TableMemory& memory = tree.element_rules.tables;
    TESSORA_TRY(table, inspect_table(resolver, element, kids, tree.role_map, memory));
    // Once a table's findings have been recorded, they are not recorded again, so a table met a
    // second time adds only the caption finding above.
    if (table->recorded) return {};
    table->recorded = true;
    if (table->unequal_column_row_spans)
        tree.record(&DocumentFeatureSummary::table_column_rowspan,
                    {element_id, "a Table structure element has columns spanning different numbers of rows"});
    if (table->unequal_row_column_spans)
        tree.record(&DocumentFeatureSummary::table_row_columnspan,
                    {element_id, "a Table structure element has rows spanning different numbers of columns"});
    for (const RuleFailure& failure : table->cell_intersection)
        tree.record(&DocumentFeatureSummary::table_cell_intersection, failure);
    for (const RuleFailure& failure : table->headers_without_scope)
        tree.record(&DocumentFeatureSummary::table_headers_scope, failure);
    for (const TableFindings::UndefinedHeaders& undefined : table->headers_undefined) {
        // Tables sharing one cell make the same finding; its message can be
        // as long as the cell's header list, so it is built once.
        if (memory.undefined_reported.emplace(undefined.cell, undefined.names).second)
            tree.record(&DocumentFeatureSummary::table_headers_undefined, undefined_headers_failure(undefined));
    }
    return {};
}

}  // namespace

Result<void, PdfError> inspect_element_rules(const Resolver& resolver, StructureTreeSummary& tree,
                                             const pdf::Dictionary& element, std::optional<PdfObjectId> element_id,
                                             const StructureWalkContext& context, std::string_view type_name) {
    const pdf::Object* parent = element.find("P");
    // Both a missing /P and a /P that is null are reported.
    if (!parent || parent->is_null())
        tree.record(&DocumentFeatureSummary::struct_element_parent,
                    {element_id, "a structure element dictionary does not contain the /P parent entry"});
    // Judged by the /S name as written, not by what it maps to.
    if (type_name == "TOCI" && context.parent_type != "TOC")
        tree.record(&DocumentFeatureSummary::toci_parent,
                    {element_id, "a TOCI structure element is not contained in a TOC structure element"});

    // Every kid test of this element reads the kids from this one pass.
    TESSORA_TRY(kids, read_direct_kids(resolver, element, tree.role_map));
    // The type may be absent when the role map cannot resolve /S; an absent optional equals no
    // name, so none of the type-keyed checks below apply to it.
    const std::optional<std::string_view> type =
        resolved_standard_type(type_name, tree.role_map, resolver.limits().max_object_count);

    // Recorded for every H. finish_element_rules clears the list when no H1-H6 was seen, so the
    // finding stands only when both kinds occur.
    if (type == "H")
        tree.record(&DocumentFeatureSummary::heading_structure,
                    {element_id, "an H structure element is present together with H1-H6 structure elements"});
    for (const ParentRule& rule : kParentRules) {
        if (type == rule.type && !is_one_of(context.parent_type, rule.parents))
            tree.record(rule.findings, {element_id, rule.message});
    }
    if (type) check_heading_order(tree, *type, element_id);
    if (type == "Form") TESSORA_TRY_VOID(check_form(resolver, tree, element, element_id));

    // Runs for every element whatever its type, since any parent may hold several H kids.
    TESSORA_TRY(several_headings, any_direct_structure_kid(kids, KidTest::ContainsMultipleHChildren));
    if (several_headings)
        tree.record(&DocumentFeatureSummary::heading_child_count,
                    {element_id, "a structure element contains more than one H child"});

    for (const AlternativeTextRule& rule : kAlternativeTextRules) {
        if (type != rule.type) continue;
        TESSORA_TRY(described, has_alternative_text(resolver, element));
        if (!described) tree.record(rule.findings, {element_id, rule.message});
    }

    // Judged at each kid of a TOC, and blamed on the kid.
    if (context.parent_type == "TOC" && !is_one_of(type, {"TOC", "TOCI", "Caption"}))
        tree.record(&DocumentFeatureSummary::toc_kids,
                    {element_id, "a TOC structure element contains a child other than TOC, TOCI, or Caption"});

    if (type == "Note") {
        // A /ID that is not a string reads as absent and is reported by check_note_id as a Note
        // without an /ID.
        TESSORA_TRY(id, resolver.string(element, "ID"));
        check_note_id(tree, id, element_id);
    }
    // One type can match several rules (Table matches seven), and each rule that holds adds its
    // own finding in table order.
    for (const KidRule& rule : kKidRules) {
        if (type != rule.type) continue;
        TESSORA_TRY(holds, any_direct_structure_kid(kids, rule.test, rule.named));
        if (holds) tree.record(rule.findings, {element_id, rule.message});
    }

    // Checked on the raw /S name, so it applies even when the role map gives no standard type.
    if (!text::is_valid_utf8(type_name))
        tree.record(&DocumentFeatureSummary::structure_type_names_not_utf8,
                    {element_id, "a structure element /S name is not valid UTF-8"});

    if (type == "Table") TESSORA_TRY_VOID(check_table(resolver, tree, element, element_id, kids));
    return {};
}

// Must run only after every element has been visited: before that, an H1-H6 still to come could
// make the H findings stand.
void finish_element_rules(StructureTreeSummary& tree) {
    if (!tree.element_rules.numbered_heading_seen) tree.features.heading_structure.clear();
}

}  // namespace tessora::features::structure
