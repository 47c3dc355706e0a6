// The first step of every validation on the raw input: size check, pre-load
// object count, load with its recovery and the document summary.
// The stream limits are small so that a run explores inputs instead of
// inflating bombs; a second run under tight limits reaches every limit error.
#include "inspection/document_summary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    tessora::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;
    (void)tessora::inspection::prepare_document(bytes, limits);

    tessora::SafetyLimits tight;
    tight.max_input_size = 1 << 16;
    tight.max_decoded_stream_size = 4096;
    tight.max_total_decoded_content_size = 8192;
    tight.max_object_count = 8;
    tight.max_reference_depth = 4;
    tight.max_xref_revisions = 2;
    (void)tessora::inspection::prepare_document(bytes, tight);
    return 0;
}
