#include "features/document_features.h"

#include "core/object_resolution.h"
#include "core/page_tree.h"

namespace tessora::document_features {

namespace {

bool present_and_not_null(const pdf::Dictionary& dictionary, std::string_view key) {
    const pdf::Object* value = dictionary.find(key);
    return value && !value->is_null();
}

}  // namespace

// The catalog identifier and the catalog flags are read now: the pipeline's
// skip decisions and the PDF/UA-1 metadata-language rule depend on them. The
// marking, viewer-preference, structure-tree and language checks arrive with
// the structure inspector.
Result<DocumentFeatureSummary, PdfError> inspect(const InspectionContext& context) {
    const pdf::Document& document = context.document;
    DocumentFeatureSummary summary;
    if (const pdf::Dictionary* trailer = document.trailer_dictionary()) {
        const pdf::Object* root = trailer->find("Root");
        if (root && root->is_reference()) summary.catalog_id = root->reference;
    }
    TESSORA_TRY(catalog, catalog::resolve_catalog(document, context.limits));
    if (!catalog) return summary;

    const pdf::Dictionary& dictionary = *catalog->dictionary;
    summary.has_catalog_lang = present_and_not_null(dictionary, "Lang");
    summary.has_acro_form = present_and_not_null(dictionary, "AcroForm");
    summary.has_interactive_entries = present_and_not_null(dictionary, "AA") ||
                                      present_and_not_null(dictionary, "OpenAction") ||
                                      object_resolution::contains_key(dictionary, "Outlines") ||
                                      object_resolution::contains_key(dictionary, "AcroForm");
    return summary;
}

}  // namespace tessora::document_features
