// The room a whole input is read or copied into: one large block, written
// from start to end at once and kept while the document is validated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tessora {

// An empty string with room for `size` bytes. Filling a fresh block costs a
// page fault per page, 1 to 2 % of validating a 10 MB document; where the
// system gives transparent huge pages on request, the whole 2 MiB spans of
// a large input's room ask for them, which costs a fault per span instead.
// The room is written whole, so no page it is given goes unused.
inline std::string input_buffer(size_t size) {
    std::string bytes;
    bytes.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kHugePage = size_t(2) << 20;
    if (size >= kHugePage) {
        const long page_size = sysconf(_SC_PAGESIZE);
        if (page_size > 0) {
            const auto page = uintptr_t(page_size);
            const auto start = reinterpret_cast<uintptr_t>(bytes.data());
            const uintptr_t first = (start + page - 1) / page * page;
            const uintptr_t last = (start + size) / page * page;
            // Advice only: without it the pages are ordinary ones.
            if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
    }
#endif
    return bytes;
}

}  // namespace tessora
