/*
 * Checks the integer and real limit predicates on values just inside and just outside each bound.
 * Integers are tried at the signed 32-bit edges, and at plus and minus 2^100 through __int128.
 * Reals go through a table whose rows give the expected answer of all three real predicates.
 */
#include "core/pdfa_limits.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessora::core::pdfa_limits {
namespace {

TEST(PdfaLimits, ValuesAtEachSideOfTheBoundaries) {
    const __int128 far_beyond = __int128(1) << 100;
    EXPECT_FALSE(integer_out_of_range(int64_t(2147483647)));
    EXPECT_TRUE(integer_out_of_range(int64_t(2147483648)));
    EXPECT_FALSE(integer_out_of_range(int64_t(-2147483648LL)));
    EXPECT_TRUE(integer_out_of_range(int64_t(-2147483649LL)));
    EXPECT_TRUE(integer_out_of_range(far_beyond));
    EXPECT_TRUE(integer_out_of_range(-far_beyond));

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Real {
        double value;
        bool over_pdfa1, over, below_minimum;
    };
    // 32767 is the last real within the PDF/A-1 bound, and 32767.5 and -32768 already fail it.
    // 3.403e38 passes the wider check, while 3.41e38, both infinities and NaN fail both checks.
    // 1e-39 of either sign is nonzero yet below the minimum; 0.0 and 1.175e-38 are not.
    for (const Real& r : {Real{32767.0, false, false, false}, Real{-32767.0, false, false, false},
                          Real{32767.5, true, false, false}, Real{-32768.0, true, false, false},
                          Real{3.403e38, true, false, false}, Real{3.41e38, true, true, false},
                          Real{inf, true, true, false}, Real{-inf, true, true, false}, Real{nan, true, true, false},
                          Real{0.0, false, false, false}, Real{1.175e-38, false, false, false},
                          Real{1e-39, false, false, true}, Real{-1e-39, false, false, true}}) {
        EXPECT_EQ(real_out_of_pdfa1_range(r.value), r.over_pdfa1) << r.value;
        EXPECT_EQ(real_out_of_range(r.value), r.over) << r.value;
        EXPECT_EQ(real_below_minimum(r.value), r.below_minimum) << r.value;
    }
}

}  // namespace
}  // namespace tessora::core::pdfa_limits
