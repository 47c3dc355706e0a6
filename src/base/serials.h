// Serials that name an object for as long as the process runs: unlike its
// address, which an object made after another one ended may take again.
#pragma once

#include <atomic>
#include <cstdint>

namespace tessora {

// Never 0, so that 0 can stand for none.
inline uint64_t next_serial() {
    static std::atomic<uint64_t> serials{0};
    return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace tessora
