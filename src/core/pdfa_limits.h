// The implementation limits that PDF/A sets on the values of a file, in one
// place for every scan that measures them: the raw-byte scan, the values the
// object reader loaded and the operands of content streams.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessora::core::pdfa_limits {

// Integers: the signed 32-bit range.
inline constexpr int64_t kMinInteger = -2147483648LL;
inline constexpr int64_t kMaxInteger = 2147483647;
// PDF/A-1 caps the magnitude of real numbers at 32767.
inline constexpr double kMaxRealPdfA1 = 32767.0;
// PDF/A-2 and PDF/A-3: the single-precision range, and the smallest non-zero magnitude.
inline constexpr double kMaxReal = 3.403e38;
inline constexpr double kMinNonZeroReal = 1.175e-38;
// String lengths in bytes: PDF/A-1 allows 65535, PDF/A-2 and PDF/A-3 allow 32767.
inline constexpr size_t kMaxStringLengthPdfA1 = 65535;
inline constexpr size_t kMaxStringLengthPdfA2 = 32767;
// Name length in bytes, after #xx decoding.
inline constexpr size_t kMaxNameLength = 127;
inline constexpr size_t kMaxArrayLength = 8191;
// Entries whose value is not null.
inline constexpr size_t kMaxDictionaryEntries = 4095;
inline constexpr uint64_t kMaxIndirectObjects = 8388607;

// Integral types wider than 64 bits (the raw scan's) compare exactly too.
template <typename Integer>
constexpr bool integer_out_of_range(Integer value) {
    return value < Integer(kMinInteger) || value > Integer(kMaxInteger);
}
inline bool real_out_of_pdfa1_range(double value) { return !std::isfinite(value) || std::fabs(value) > kMaxRealPdfA1; }
inline bool real_out_of_range(double value) { return !std::isfinite(value) || std::fabs(value) > kMaxReal; }
inline bool real_below_minimum(double value) {
    return std::isfinite(value) && value != 0.0 && std::fabs(value) < kMinNonZeroReal;
}

}  // namespace tessora::core::pdfa_limits
