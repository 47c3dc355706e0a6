// Loads the raw input, scans its bytes and runs every inspector, the way a
// validation does before the rule driver. Stream limits are small so that a
// run explores inputs instead of inflating bombs.
#include "inspection/pipeline.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    tessora::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;
    (void)tessora::inspection::from_bytes_with_inspections(bytes, limits);
    return 0;
}
