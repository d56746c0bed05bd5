// The diode solve's own e^x - 1 (diode::detail::expMinusOne) against an extended-precision
// reference, over the ranges the solve feeds it and a little beyond.

#include "CaseNames.h"
#include "DiodeStringPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using KorvaneOD::diode::detail::expMinusOne;

namespace
{
    /** Distance in units of the last place of the double nearest to the exact value. */
    double ulpError (double got, long double exact)
    {
        const double nearest = (double) exact;
        const double ulp = std::nextafter (std::abs (nearest), std::numeric_limits<double>::infinity()) - std::abs (nearest);
        return (double) (std::abs ((long double) got - exact) / (long double) ulp);
    }

    struct Range
    {
        const char* what;
        double lo, hi;
    };
}

class ExpMinusOneRange : public ::testing::TestWithParam<Range> {};

TEST_P (ExpMinusOneRange, StaysWithinTwoUlpOfTheExactValue)
{
    const auto [what, lo, hi] = GetParam();
    constexpr int steps = 20000;
    double worst = 0.0, worstAt = 0.0;

    for (int i = 0; i <= steps; ++i)
    {
        // An irrational stride so the points do not sit on the reduction's breakpoints.
        const double x = lo + (hi - lo) * std::fmod (i * 0.6180339887498949, 1.0);
        const double error = ulpError (expMinusOne (x), std::expm1 ((long double) x));

        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }

    EXPECT_LE (worst, 2.0) << "at x = " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (SolveArguments, ExpMinusOneRange,
                          ::testing::Values (Range { "from minus 60 to minus 1", -60.0, -1.0 },
                                             Range { "from minus 1 to minus one thousandth", -1.0, -1e-3 },
                                             Range { "within one thousandth of 0", -1e-3, 1e-3 },
                                             Range { "from one thousandth to 1", 1e-3, 1.0 },
                                             Range { "from 1 to 60", 1.0, 60.0 },
                                             Range { "from 60 to 700", 60.0, 700.0 },
                                             Range { "from minus 700 to minus 60", -700.0, -60.0 }),
                          KorvaneOD::test::NamedByWhat {});

TEST (ExpMinusOne, ReductionBoundariesAndSpecialValues)
{
    // Either side of each point where the reduction's n changes (odd multiples of ln2 / 2).
    for (int k = -81; k <= 81; k += 2)
    {
        const double edge = k * 0.34657359027997264;

        for (const double x : { std::nextafter (edge, -1e9), edge, std::nextafter (edge, 1e9) })
            EXPECT_LE (ulpError (expMinusOne (x), std::expm1 ((long double) x)), 2.0) << "x = " << x;
    }

    EXPECT_EQ (expMinusOne (0.0), 0.0);
    EXPECT_EQ (expMinusOne (1e-300), 1e-300) << "tiny arguments come back unchanged";
    EXPECT_EQ (expMinusOne (-1e-20), -1e-20);
    EXPECT_EQ (expMinusOne (-745.0), -1.0) << "far below the range it is -1, not garbage from the exponent field";
    EXPECT_EQ (expMinusOne (-1e6), -1.0);
    EXPECT_TRUE (std::isnan (expMinusOne (std::numeric_limits<double>::quiet_NaN())));
}
