#include "rules/feature_rules.h"

#include "rules/profiles.h"
#include "rules/rule_row.h"

namespace tessora::feature_rules {

namespace {

using namespace rule_row;
using profiles::kAll;
using Features = document_features::DocumentFeatureSummary;

bool not_marked(const Features& f) { return !(f.has_mark_info && f.marked == true); }
bool struct_tree_root_incomplete(const Features& f) {
    return !(f.has_struct_tree_root && f.struct_tree_root_complete);
}

constexpr Blame<Features> kRootOrCatalog = first_present<&Features::struct_tree_root_id, &Features::catalog_id>;
constexpr Blame<Features> kRootOnly = first_present<&Features::struct_tree_root_id>;
constexpr Blame<Features> kMarkInfoOrCatalog = first_present<&Features::mark_info_id, &Features::catalog_id>;

// The driver applies the level A gate to both tables.
constexpr RuleRow<Features> kTaggedDocumentRows[] = {
    {"PDFA1A-TAGGED-DOCUMENT-001", kAll,
     Flag<Features>{not_marked, "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                    kMarkInfoOrCatalog}},
};

constexpr RuleRow<Features> kStructureTreeRows[] = {
    {"PDFA1A-STRUCT-TREE-ROOT-001", kAll,
     Flag<Features>{struct_tree_root_incomplete,
                    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                    "hierarchy",
                    kRootOrCatalog}},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kAll,
     when<&Features::role_map_cycle>("the StructTreeRoot RoleMap must not contain a circular mapping", kRootOrCatalog)},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kAll,
     when<&Features::role_map_unresolved>(
         "every non-standard structure type must resolve through RoleMap to a standard structure type",
         kRootOrCatalog)},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kAll,
     when<&Features::role_map_standard_remapped>("a standard structure type must not be remapped", kRootOnly)},
};

}  // namespace

void validate_tagged_document(const Features& features, std::vector<ValidationFailure>& out) {
    report_rows(kTaggedDocumentRows, features, kEveryProfile, out);
}

void validate_structure_tree(const Features& features, std::vector<ValidationFailure>& out) {
    report_rows(kStructureTreeRows, features, kEveryProfile, out);
}

}  // namespace tessora::feature_rules
