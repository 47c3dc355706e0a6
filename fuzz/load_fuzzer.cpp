// Loads the input as a PDF and decodes every stream of the result. Limits are
// small so that a run explores inputs instead of inflating bombs.
#include "pdf/reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    constexpr size_t kLimit = 1 << 20;
    for (auto mode : {tessora::pdf::HeaderMode::Lenient, tessora::pdf::HeaderMode::Strict}) {
        auto doc = tessora::pdf::load(input, {.max_decoded_stream_size = kLimit, .header_mode = mode});
        if (!doc) continue;
        for (const auto& entry : doc->objects()) {
            if (entry.object.is_stream()) (void)tessora::pdf::decode_stream(*doc, *entry.object.stream, kLimit);
        }
        (void)(doc->trailer() == doc->trailer());
        break;
    }
    return 0;
}
