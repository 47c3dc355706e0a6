/*
 * Reads number text the way the value checks judge it, and tells when a single-precision real sits
 * too close to a threshold to be judged without its text.
 */
#include "pdf/value_facts.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tessora::pdf {

bool ValueLimits::single_precision_may_mislead(float real) const {
    // An infinity, a NaN or a zero always answers yes.
    if (!std::isfinite(real) || real == 0.0f) return true;
    const double magnitude = std::fabs(double(real));
    auto near = [&](double threshold) {
        // Strict bounds: with a threshold of 100, only magnitudes strictly between 99 and 101
        // count as near.
        return magnitude > threshold * kBelowThreshold && magnitude < threshold * kAboveThreshold;
    };
    return near(max_real_narrow) || near(max_real) || near(min_nonzero_real);
}

namespace value_text {

std::optional<__int128> integer(std::string_view digits, bool negative) {
    using U = unsigned __int128;
    // A negative value may reach 2^127, one more than the positive limit.
    const U limit = negative ? (U(1) << 127) : (U(1) << 127) - 1;
    U value = 0;
    for (char d : digits) {
        U digit = U(d - '0');
        // Checked before multiplying, so value * 10 + digit never passes the limit.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // 2^127 has no positive __int128 to negate, so it maps straight to the minimum.
    if (negative) return value == (U(1) << 127) ? std::numeric_limits<__int128>::min() : -static_cast<__int128>(value);
    return static_cast<__int128>(value);
}

double real(std::string_view digits_and_dot, bool negative) {
    double value = 0;
    auto [ptr, ec] = std::from_chars(digits_and_dot.data(), digits_and_dot.data() + digits_and_dot.size(), value,
                                     std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) {
        bool nonzero_integer_part = false;
        for (char d : digits_and_dot) {
            if (d == '.') break;
            if (d != '0') nonzero_integer_part = true;
        }
        value = nonzero_integer_part ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace value_text

}  // namespace tessora::pdf
