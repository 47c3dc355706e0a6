// Loads the input as a PDF and decodes every stream of the result. Limits are
// small so that a run explores inputs instead of inflating bombs. Each input
// is loaded once sequentially and once on the worker pool (every document
// counts as large), and the two loads must agree exactly. The reader is
// given the objects whose headers stand in the file, as validation gives
// them, so that entries read as free are explored too.
#include "core/repair.h"
#include "pdf/reader.h"
#include "pdf/worker_pool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace pdf = tessora::pdf;

namespace {

void same_or_abort(const tessora::Result<pdf::Document, pdf::LoadError>& a,
                   const tessora::Result<pdf::Document, pdf::LoadError>& b) {
    if (a.has_value() != b.has_value()) std::abort();
    if (!a) {
        if (a.error().message != b.error().message) std::abort();
        return;
    }
    if (a->object_count() != b->object_count()) std::abort();
    for (size_t i = 0; i < a->object_count(); ++i) {
        if (a->objects()[i].id != b->objects()[i].id) std::abort();
        if (!(a->objects()[i].object == b->objects()[i].object)) std::abort();
    }
    if (!(a->trailer() == b->trailer())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    constexpr size_t kLimit = 1 << 20;
    const auto object_headers = tessora::core::repair::TableObjectHeaders::of(*input).object_headers();
    for (auto mode : {pdf::HeaderMode::Lenient, pdf::HeaderMode::Strict}) {
        pdf::LoadOptions options{.max_decoded_stream_size = kLimit, .header_mode = mode};
        options.object_headers = object_headers;
        const size_t threshold = pdf::parallel_min_objects();
        pdf::set_parallel_min_objects(SIZE_MAX);
        auto doc = pdf::load(input, options);
        pdf::set_parallel_min_objects(1);
        auto parallel = pdf::load(input, options);
        pdf::set_parallel_min_objects(threshold);
        same_or_abort(doc, parallel);
        if (!doc) continue;
        for (const auto& entry : doc->objects()) {
            if (entry.object.is_stream()) (void)pdf::decode_stream(*doc, *entry.object.stream, kLimit);
        }
        break;
    }
    return 0;
}
