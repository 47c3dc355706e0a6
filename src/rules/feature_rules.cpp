#include "rules/feature_rules.h"

#include "rules/profiles.h"
#include "rules/rule_row.h"

namespace tessora::feature_rules {

namespace {

using document_features::DocumentFeatureSummary;
using namespace rule_row;
using profiles::kLevelA;
using Features = DocumentFeatureSummary;

template <std::optional<PdfObjectId> Features::*Own>
std::optional<PdfObjectId> own_or_catalog(const Features& f) {
    return f.*Own ? f.*Own : f.catalog_id;
}

std::optional<PdfObjectId> struct_tree_root_only(const Features& f) { return f.struct_tree_root_id; }

bool not_marked(const Features& f) { return !(f.has_mark_info && f.marked == true); }
bool struct_tree_root_incomplete(const Features& f) {
    return !(f.has_struct_tree_root && f.struct_tree_root_complete);
}

constexpr auto kRootOrCatalog = own_or_catalog<&Features::struct_tree_root_id>;

constexpr RuleRow<Features> kTaggedDocumentRow = {
    "PDFA1A-TAGGED-DOCUMENT-001", kLevelA,
    Flag<Features>{not_marked, "the document catalog MarkInfo dictionary must contain boolean /Marked true",
                   own_or_catalog<&Features::mark_info_id>}};

constexpr RuleRow<Features> kStructureTreeRows[] = {
    {"PDFA1A-STRUCT-TREE-ROOT-001", kLevelA,
     Flag<Features>{struct_tree_root_incomplete,
                    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
                    "hierarchy",
                    kRootOrCatalog}},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kLevelA,
     Flag<Features>{is_set<&Features::role_map_cycle>, "the StructTreeRoot RoleMap must not contain a circular mapping",
                    kRootOrCatalog}},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-001", kLevelA,
     Flag<Features>{is_set<&Features::role_map_unresolved>,
                    "every non-standard structure type must resolve through RoleMap to a standard structure type",
                    kRootOrCatalog}},
    {"PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", kLevelA,
     Flag<Features>{is_set<&Features::role_map_standard_remapped>, "a standard structure type must not be remapped",
                    struct_tree_root_only}},
};

}  // namespace

void validate_tagged_document(ValidationProfile profile, const Features& features,
                              std::vector<ValidationFailure>& out) {
    report_row(kTaggedDocumentRow, features, profile, out);
}

void validate_structure_tree(ValidationProfile profile, const Features& features,
                             std::vector<ValidationFailure>& out) {
    report_rows(kStructureTreeRows, features, profile, out);
}

}  // namespace tessora::feature_rules
