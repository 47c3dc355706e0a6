#include "inspection/document_summary.h"

#include "metadata/xmp.h"

#include <utility>

namespace tessora {

Result<ValidationPreparation, PdfError> prepare_document(std::shared_ptr<const std::string> bytes,
                                                         const SafetyLimits& limits, DecodedTotals* shared_totals) {
    TESSORA_TRY(preparation, PdfDocument::prepare_for_validation(std::move(bytes), limits, shared_totals));
    if (preparation.xmp_packet) {
        auto parsed = metadata::parse_xmp(*preparation.xmp_packet);
        if (parsed) {
            preparation.document.xmp = std::make_shared<const metadata::XmpMetadata>(std::move(parsed).value());
        } else {
            preparation.document.xmp_error = std::move(parsed).error();
        }
        preparation.xmp_packet.reset();
    }
    return preparation;
}

}  // namespace tessora
