/*
 * Builds the DocumentFeatureSummary of a document from the catalog named by the trailer's /Root.
 * It reads mark info, viewer preferences and the structure tree, records catalog and
 * name-dictionary keys, and runs the /Lang, embedded-file, optional-content, page, signature and
 * /AcroForm /XFA checks. `inspect` runs these steps in a fixed order, and every step appends to
 * the one summary. If no catalog is found, the summary comes back with at most catalog_id set.
 * Presence tests mostly use contains_key on stored values, while dictionaries are read through the
 * resolver.
 */
#include "features/document_features.h"

#include "core/catalog.h"
#include "core/object_resolution.h"
#include "features/catalog_features.h"
#include "features/embedded_files.h"
#include "features/optional_content.h"
#include "features/structure_tree.h"

#include <array>
#include <utility>

namespace tessora::features::document_features {

using structure::kLanguageChecks;

namespace {

// "Present and not null": the key is there and its stored value, before any
// reference is followed, is not null; a reference to null or to nothing counts.
using core::object_resolution::contains_key;

// Marking and viewer preferences share one shape: the entry's id when it is
// a reference, and two booleans read only when it resolves to a dictionary.
struct CatalogDictionary {
    // Taken from the stored entry, so a reference to a non-dictionary still yields an id.
    std::optional<PdfObjectId> id;
    bool is_dictionary = false;
    // Nullopt when the key is absent, or when the entry is not a dictionary.
    std::optional<bool> first;
    std::optional<bool> second;
};

Result<CatalogDictionary, PdfError> read_catalog_dictionary(const Resolver& resolver, const pdf::Dictionary& catalog,
                                                            std::string_view key, std::string_view first_key,
                                                            std::string_view second_key) {
    CatalogDictionary read;
    read.id = stored_reference(catalog.find(key));
    TESSORA_TRY(dictionary, resolver.dictionary(catalog, key));
    if (!dictionary) return read;
    TESSORA_TRY(first, resolver.boolean(*dictionary, first_key));
    read.first = first;
    // An empty second key skips the second read; viewer preferences pass {} here.
    if (!second_key.empty()) {
        TESSORA_TRY(second, resolver.boolean(*dictionary, second_key));
        read.second = second;
    }
    // Set only after every read has succeeded.
    read.is_dictionary = true;
    return read;
}

Result<void, PdfError> inspect_structure_tree_root(const Resolver& resolver, const pdf::Dictionary& catalog,
                                                   DocumentFeatureSummary& summary) {
    const pdf::Object* stored = catalog.find("StructTreeRoot");
    // A missing or null /StructTreeRoot leaves has_struct_tree_root false. A value that does not
    // resolve to a dictionary sets it true but leaves struct_tree_root_complete false.
    if (!contains_key(catalog, "StructTreeRoot")) return {};
    summary.has_struct_tree_root = true;
    summary.struct_tree_root_id = stored_reference(stored);
    TESSORA_TRY(root, resolver.resolve(*stored));
    if (!root || !root->is_dictionary()) return {};
    summary.struct_tree_root_complete = true;
    return structure::inspect_structure_tree(resolver, *root->dictionary, summary.struct_tree_root_id, summary);
}

}  // namespace

Result<DocumentFeatureSummary, PdfError> inspect(const InspectionContext& context) {
    const pdf::Document& document = context.document;
    const Resolver resolver = context.resolver();
    DocumentFeatureSummary summary;
    // catalog_id is taken from /Root as stored before the catalog is resolved, so findings can
    // name it even when no catalog is found.
    if (const pdf::Dictionary* trailer = document.trailer_dictionary())
        summary.catalog_id = stored_reference(trailer->find("Root"));
    TESSORA_TRY(found_catalog, core::catalog::resolve_catalog(document, context.limits));
    if (!found_catalog) return summary;
    const pdf::Dictionary& catalog = *found_catalog->dictionary;

    TESSORA_TRY(mark_info, read_catalog_dictionary(resolver, catalog, "MarkInfo", "Marked", "Suspects"));
    summary.mark_info_id = mark_info.id;
    summary.has_mark_info = mark_info.is_dictionary;
    summary.marked = mark_info.first;
    summary.suspects = mark_info.second;

    TESSORA_TRY(viewer_preferences,
                read_catalog_dictionary(resolver, catalog, "ViewerPreferences", "DisplayDocTitle", {}));
    summary.viewer_preferences_id = viewer_preferences.id;
    summary.has_viewer_preferences = viewer_preferences.is_dictionary;
    summary.display_doc_title = viewer_preferences.first;

    TESSORA_TRY_VOID(inspect_structure_tree_root(resolver, catalog, summary));

    summary.has_catalog_lang = contains_key(catalog, "Lang");
    summary.has_acro_form = contains_key(catalog, "AcroForm");
    // /AcroForm counts both as a form and as an interactive entry.
    summary.has_interactive_entries = contains_key(catalog, "AA") ||
                                      contains_key(catalog, "OpenAction") ||
                                      contains_key(catalog, "Outlines") ||
                                      contains_key(catalog, "AcroForm");

    // The catalog's own /Lang findings follow those of the structure elements.
    std::array<std::optional<RuleFailure>, std::size(kLanguageChecks)> catalog_language;
    // Each check uses its own grammar; the results wait in catalog_language until every other step
    // has appended its findings.
    for (size_t i = 0; i < catalog_language.size(); ++i)
        catalog_language[i] = metadata::language::inspect_dictionary_with(resolver, catalog, summary.catalog_id,
                                                                "document catalog", kLanguageChecks[i].grammar);

    const pdf::Dictionary* names = nullptr;
    // /Names is resolved only when present; a non-dictionary /Names leaves names null and skips
    // both name-dictionary checks.
    if (catalog.find("Names")) {
        TESSORA_TRY(names_dictionary, resolver.dictionary(catalog, "Names"));
        names = names_dictionary;
    }
    if (names) {
        summary.has_embedded_files = contains_key(*names, "EmbeddedFiles");
        // has_embedded_files ignores a stored null, but the name-tree step runs on any stored
        // value, null included.
        if (const pdf::Object* embedded_files = names->find("EmbeddedFiles"))
            TESSORA_TRY_VOID(embedded_files::inspect_embedded_files_name_tree(context, *embedded_files, summary));
    }

    summary.has_optional_content = contains_key(catalog, "OCProperties");
    // Optional content is inspected whether or not /OCProperties is present.
    TESSORA_TRY_VOID(optional_content::inspect_optional_content(context, catalog, summary));
    TESSORA_TRY_VOID(catalog_features::inspect_page_features(context, summary));

    if (contains_key(catalog, "Requirements"))
        summary.catalog_requirements.push_back({summary.catalog_id, "document catalog contains /Requirements"});
    if (names && contains_key(*names, "AlternatePresentations"))
        summary.alternate_presentations.push_back(
            {summary.catalog_id, "document name dictionary contains /AlternatePresentations"});
    // Judged as stored: a reference counts as non-false whatever it leads to.
    const pdf::Object* needs_rendering = catalog.find("NeedsRendering");
    // /NeedsRendering false or null passes; true, 1, or a reference such as 5 0 R is reported.
    if (needs_rendering && !needs_rendering->is_null() &&
        !(needs_rendering->is_bool() && !needs_rendering->boolean))
        summary.catalog_needs_rendering.push_back(
            {summary.catalog_id, "document catalog contains a non-false /NeedsRendering value"});

    TESSORA_TRY_VOID(catalog_features::inspect_signatures_and_permissions(context, catalog, summary));

    if (catalog.find("AcroForm")) {
        TESSORA_TRY(acro_form, resolver.dictionary_like(catalog, "AcroForm"));
        // /XFA counts when it is present and its stored value is not null.
        if (acro_form && contains_key(*acro_form, "XFA"))
            summary.acro_form_xfa.push_back({summary.catalog_id, "the catalog AcroForm contains /XFA"});
    }

    TESSORA_TRY_VOID(embedded_files::inspect_associated_and_embedded_files(context, catalog, summary));

    // Each check's member pointer picks the summary list its catalog result goes to.
    for (size_t i = 0; i < catalog_language.size(); ++i)
        if (catalog_language[i]) (summary.*kLanguageChecks[i].findings).push_back(std::move(*catalog_language[i]));
    return summary;
}

}  // namespace tessora::features::document_features
