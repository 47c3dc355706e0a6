// The raw-byte steps before loading: the pre-load object count, the byte
// repair and the revision walk, each under the default limits and under tight
// ones. The repaired copy goes through the same steps again, since it is what
// the reader sees next.
#include "core/repair.h"
#include "core/revisions.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void run_steps(std::string_view bytes, const tessora::SafetyLimits& limits) {
    (void)tessora::core::repair::preflight_object_limit(bytes, limits);
    (void)tessora::core::revisions::inspect_revisions(bytes, limits);
    tessora::pdf::SectionLocator locator(bytes);
    (void)tessora::core::revisions::final_section(bytes, locator);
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
    if (auto repaired = tessora::core::repair::repair_for_object_reader(bytes).repaired) {
        run_steps(*repaired, defaults);
        (void)tessora::core::repair::repair_for_object_reader(*repaired);
    }
    return 0;
}
