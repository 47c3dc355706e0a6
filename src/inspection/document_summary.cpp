/*
 * Loads the document for validation, then parses the catalog's XMP packet into the summary, so
 * rule code sees either `xmp` or an error text.
 */
#include "inspection/document_summary.h"

#include "metadata/xmp.h"

#include <utility>

namespace tessora::inspection {

Result<PreparedDocument, PdfError> prepare_document(std::shared_ptr<const std::string> bytes,
                                                    const SafetyLimits& limits, DecodedTotals* shared_totals) {
    TESSORA_TRY(loaded, PdfDocument::prepare_for_validation(std::move(bytes), limits, shared_totals));
    PreparedDocument prepared;
    prepared.loaded = std::move(loaded);
    DocumentSummary& summary = prepared.document;
    // Assigns only the PdfDocument base from the loaded document; `xmp` and `xmp_error` are set
    // separately.
    static_cast<PdfDocument&>(summary) = std::move(prepared.loaded.document);
    summary.xmp_error = std::move(prepared.loaded.xmp_error);
    if (prepared.loaded.xmp_packet) {
        auto parsed = metadata::parse_xmp(prepared.loaded.xmp_packet->view());
        if (parsed) {
            summary.xmp = std::make_shared<const metadata::XmpMetadata>(std::move(parsed).value());
        } else {
            // A parse failure replaces any loading error kept in `xmp_error` above.
            summary.xmp_error = std::move(parsed).error().text;
        }
        // The raw packet is dropped once parsed, so the preparation no longer holds it.
        prepared.loaded.xmp_packet.reset();
    }
    return prepared;
}

}  // namespace tessora::inspection
