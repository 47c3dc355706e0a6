/*
 * Measures a walk's stack use by painting a fresh mapping with kPaint and running the walk on a
 * thread whose stack is that mapping. It then counts how many bytes from the low end still hold
 * the paint. The stack grows down from the top, so everything above the first changed byte has
 * been touched. stack_per_level runs two walks so that their fixed costs cancel.
 */
#include "support/small_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace tessora::test_support {

namespace {
constexpr unsigned char kPaint = 0xA5;
}

size_t stack_touched(const std::function<void()>& walk, size_t size) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return 0;
    // The lowest page becomes the inaccessible guard, and the painted stack starts just above it.
    mprotect(region, page, PROT_NONE);
    auto* stack = static_cast<unsigned char*>(region) + page;
    std::memset(stack, kPaint, size);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, size);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const bool started = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&walk)) == 0;
    if (started) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);

    // Counts painted bytes up from the lowest address, which is the deepest the stack could reach.
    size_t untouched = 0;
    while (untouched < size && stack[untouched] == kPaint) ++untouched;
    munmap(region, size + page);
    return started ? size - untouched : 0;
}

size_t stack_per_level(const std::function<void(size_t levels)>& walk, size_t levels) {
    const size_t full = stack_touched([&] { walk(levels); });
    const size_t half = stack_touched([&] { walk(levels / 2); });
    // For example, with 100 levels the difference between the two walks is divided by 50. The
    // result is 0 when the full walk touched no more than the half walk.
    return full > half ? (full - half) / (levels - levels / 2) : 0;
}

}  // namespace tessora::test_support
