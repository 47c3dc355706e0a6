/*
 * Finds every position whose byte and the byte before it form one of three given pairs, and
 * appends those positions in ascending order. find_pair_ends runs at most one vector search: AVX2
 * when the build, the processor and `width` all allow it, otherwise SSE2. Each vector search
 * covers positions from 1 in whole blocks of 32 or 16 bytes and returns where it stopped, and a
 * bytewise loop then takes the positions left over. A block compares the bytes loaded at p with
 * those loaded at p − 1, so each lane holds a byte and its predecessor.
 */
#include "pdf/keyword_search.h"

#include "base/cpu_features.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TESSORA_HAS_AVX2_DISPATCH
#include <immintrin.h>
#define TESSORA_PAIR_SEARCH_AVX2 1
#endif

namespace tessora::pdf {

namespace {

// Each search below takes the positions from 1 on in blocks and returns the
// first position it left to the bytewise search.

#if defined(__SSE2__)
size_t pair_ends_sse2(std::string_view bytes, const char (&first)[3], const char (&second)[3], std::vector<size_t>& ends) {
    const char* const base = bytes.data();
    const __m128i first0 = _mm_set1_epi8(first[0]), first1 = _mm_set1_epi8(first[1]), first2 = _mm_set1_epi8(first[2]);
    const __m128i second0 = _mm_set1_epi8(second[0]), second1 = _mm_set1_epi8(second[1]),
                  second2 = _mm_set1_epi8(second[2]);
    size_t p = 1;
    // The caller ensures the size is at least 2 and p starts at 1, so the subtraction cannot wrap.
    // For 40 bytes, blocks start at 1 and 17, and positions 33 to 39 are left to the bytewise
    // loop.
    for (; bytes.size() - p >= 16; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p - 1));
        const __m128i pairs =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(here, second0), _mm_cmpeq_epi8(before, first0)),
                                      _mm_and_si128(_mm_cmpeq_epi8(here, second1), _mm_cmpeq_epi8(before, first1))),
                         _mm_and_si128(_mm_cmpeq_epi8(here, second2), _mm_cmpeq_epi8(before, first2)));
        // Lane i set means some pair k matched at p + i. Taking the lowest set bit and clearing it
        // with mask & (mask − 1) pushes each match once, in ascending order.
        for (auto mask = unsigned(_mm_movemask_epi8(pairs)); mask != 0; mask &= mask - 1)
            ends.push_back(p + size_t(__builtin_ctz(mask)));
    }
    return p;
}
#endif

#if TESSORA_PAIR_SEARCH_AVX2
// The same over 32 bytes at a time, in half the instructions, where the
// processor has AVX2.
[[gnu::target("avx2")]] size_t pair_ends_avx2(std::string_view bytes, const char (&first)[3], const char (&second)[3],
                                              std::vector<size_t>& ends) {
    const char* const base = bytes.data();
    const __m256i first0 = _mm256_set1_epi8(first[0]), first1 = _mm256_set1_epi8(first[1]),
                  first2 = _mm256_set1_epi8(first[2]);
    const __m256i second0 = _mm256_set1_epi8(second[0]), second1 = _mm256_set1_epi8(second[1]),
                  second2 = _mm256_set1_epi8(second[2]);
    size_t p = 1;
    for (; bytes.size() - p >= 32; p += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + p));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + p - 1));
        const __m256i pairs = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_cmpeq_epi8(here, second0), _mm256_cmpeq_epi8(before, first0)),
                            _mm256_and_si256(_mm256_cmpeq_epi8(here, second1), _mm256_cmpeq_epi8(before, first1))),
            _mm256_and_si256(_mm256_cmpeq_epi8(here, second2), _mm256_cmpeq_epi8(before, first2)));
        // movemask gives one bit per lane, 32 in all, which fit the unsigned.
        for (auto mask = unsigned(_mm256_movemask_epi8(pairs)); mask != 0; mask &= mask - 1)
            ends.push_back(p + size_t(__builtin_ctz(mask)));
    }
    return p;
}

#endif

}  // namespace

void find_pair_ends(std::string_view bytes, const char (&first)[3], const char (&second)[3], std::vector<size_t>& ends,
                    PairSearchWidth width) {
    // With fewer than two bytes no position has a byte before it, and the vector loops' size − p
    // would wrap.
    if (bytes.size() < 2) return;
    size_t p = 1;
#if TESSORA_PAIR_SEARCH_AVX2
    if (width == PairSearchWidth::Widest && has_avx2()) p = pair_ends_avx2(bytes, first, second, ends);
#endif
#if defined(__SSE2__)
    // If p is still 1, the AVX2 search did not run or covered no block (under 33 bytes). After
    // AVX2 blocks, the fewer than 32 positions left go straight to the bytewise loop.
    if (p == 1 && width != PairSearchWidth::Bytewise) p = pair_ends_sse2(bytes, first, second, ends);
#endif
    for (; p < bytes.size(); ++p) {
        for (size_t k = 0; k < 3; ++k) {
            // The first matching k ends the test, so each position is pushed at most once.
            if (bytes[p] == second[k] && bytes[p - 1] == first[k]) {
                ends.push_back(p);
                break;
            }
        }
    }
}

}  // namespace tessora::pdf
