// The raw-byte steps before loading: the pre-load object count, the
// recovery and the revision walk, each under the default limits and under
// tight ones. The recovery's copy goes through the same steps again, since it
// is what the reader sees next. A raw value read for its outer level alone, as the
// walk for object headers reads stream dictionaries, ends as the full read ends,
// and the quick read of a stream's head, where it answers, gives the parser's.
#include "core/raw_parser.h"
#include "core/repair.h"
#include "core/revisions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void run_steps(std::string_view bytes, const tessora::SafetyLimits& limits) {
    (void)tessora::core::repair::preflight_object_limit(bytes, limits);
    (void)tessora::core::revisions::inspect_revisions(bytes, limits);
    tessora::pdf::SectionLocator locator(bytes);
    (void)tessora::core::revisions::final_section(bytes, locator);
}

void outer_level_read_ends_as_the_full_read(std::string_view bytes) {
    using tessora::core::raw_parser::RawParser;
    RawParser full{.bytes = bytes, .position = 0, .max_depth = 8, .values = tessora::StepBudget(256)};
    full.scan_limit = bytes.size() / 2 + 1;
    RawParser outer = full;
    outer.kept_depth = 1;
    const auto whole = full.parse_value(0);
    const auto kept = outer.parse_value(0);
    if (whole.has_value() != kept.has_value() || full.position != outer.position ||
        full.values.used() != outer.values.used() || full.scan_limit_reached != outer.scan_limit_reached)
        std::abort();
    const auto* entries = whole ? whole->as_dictionary() : nullptr;
    const auto* kept_entries = kept ? kept->as_dictionary() : nullptr;
    if (entries && (!kept_entries || kept_entries->size() != entries->size())) std::abort();
}

void quick_stream_head_agrees(std::string_view bytes) {
    using namespace tessora::core::revisions;
    for (const size_t scan_limit : {bytes.size() / 2 + 1, ~size_t{0}}) {
        const auto quick = quick_stream_head(bytes, 0, scan_limit);
        if (quick && !(*quick == read_stream_head(bytes, 0, scan_limit))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tessora::SafetyLimits defaults;
    tessora::SafetyLimits tight;
    tight.max_object_count = 3;
    tight.max_xref_revisions = 2;
    tight.max_reference_depth = 2;
    run_steps(bytes, defaults);
    run_steps(bytes, tight);
    outer_level_read_ends_as_the_full_read(bytes);
    quick_stream_head_agrees(bytes);
    using tessora::core::file_map::FileMap;
    const auto recovery = tessora::core::repair::recover_for_object_reader(bytes, FileMap::of(bytes));
    if (const auto& copy = recovery.bytes) {
        run_steps(*copy, defaults);
        (void)tessora::core::repair::recover_for_object_reader(*copy, FileMap::of(*copy));
    }
    return 0;
}
