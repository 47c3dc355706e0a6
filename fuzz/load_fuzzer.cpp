// Loads the input as a PDF and decodes every stream of the result. Limits are
// small so that a run explores inputs instead of inflating bombs. Each input
// is loaded once sequentially and once on the worker pool (every document
// counts as large), and the two loads must agree exactly. The reader is
// given the objects whose headers stand in the file, as validation gives
// them, so that entries read as free are explored too. A third load records
// the facts of every value as a validation's load does: it must load exactly
// what the others load, and the syntax scan must judge every object-stream
// member on those facts as it judges the member's loaded value without them.
// (Objects at offsets are judged without facts by a raw parse of their bytes,
// another reader, which may read hostile syntax otherwise.)
#include "core/file_map.h"
#include "core/syntax.h"
#include "pdf/reader.h"
#include "pdf/worker_pool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// The value-limit findings of the object-stream members alone.
std::vector<std::vector<tessora::PdfObjectId>> member_findings(const tessora::core::syntax::SyntaxSummary& summary,
                                                               const pdf::Document& document) {
    const auto& found = summary.object_limits;
    std::vector<std::vector<tessora::PdfObjectId>> lists;
    for (const auto* list : {&found.integers_out_of_range, &found.reals_out_of_pdfa1_range, &found.reals_out_of_range,
                             &found.reals_below_minimum, &found.strings_over_65535, &found.strings_over_32767,
                             &found.names_over_127, &found.arrays_over_8191, &found.dictionaries_over_4095}) {
        lists.emplace_back();
        for (tessora::PdfObjectId id : *list) {
            const pdf::XrefEntry* entry = document.xref_entry(id.object_number);
            if (id.generation == 0 && entry && entry->type == pdf::XrefEntry::Type::Compressed) lists.back().push_back(id);
        }
    }
    return lists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto input = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    constexpr size_t kLimit = 1 << 20;
    const auto object_headers = tessora::core::file_map::FileMap::of(*input).object_headers();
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
        pdf::LoadOptions recording = options;
        recording.value_limits = tessora::core::syntax::value_limits();
        auto recorded = pdf::load(input, recording);
        same_or_abort(doc, recorded);
        if (!doc) continue;
        const tessora::SafetyLimits limits;
        auto scanned = tessora::core::syntax::inspect(*input, *doc, limits);
        auto scanned_from_facts = tessora::core::syntax::inspect(*input, *recorded, limits);
        if (scanned.has_value() != scanned_from_facts.has_value()) std::abort();
        if (scanned && member_findings(*scanned, *doc) != member_findings(*scanned_from_facts, *recorded)) std::abort();
        for (const auto& entry : doc->objects()) {
            if (entry.object.is_stream()) (void)pdf::decode_stream(*doc, *entry.object.stream, kLimit);
        }
        break;
    }
    return 0;
}
