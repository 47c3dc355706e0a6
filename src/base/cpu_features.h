// What the processor running us can do, asked once, for the scans that have
// a wider form than the build's baseline.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define TESSORA_HAS_AVX2_DISPATCH 1

namespace tessora {

// Whether code built with [[gnu::target("avx2")]] may run here.
inline bool has_avx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

}  // namespace tessora
#endif
