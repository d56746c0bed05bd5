// The diode solve's own e^x - 1 (diode::detail::expMinusOne, and diode::sse2::expMinusOne for two
// lanes) and the two-lane ln and ln (1 + x) (diode::sse2::logarithm, logOnePlus) against an
// extended-precision reference: within 1 ulp (faithful) over the ranges the solve feeds them and
// far beyond, at the points where their argument reduction changes, and at the special values.

#include "CaseNames.h"
#include "DiodePairSolve.h"   // and, with SSE2, LaneMath.h

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using KorvaneOD::diode::detail::expMinusOne;

namespace
{
    constexpr double kInf = std::numeric_limits<double>::infinity();

    /** Distance in units of the last place of the double nearest to the exact value. */
    double ulpError (double got, long double exact)
    {
        const double nearest = (double) exact;

        if (std::isinf (nearest))
            return got == nearest ? 0.0 : kInf;

        const double ulp = std::nextafter (std::abs (nearest), kInf) - std::abs (nearest);
        return (double) (std::abs ((long double) got - exact) / (long double) ulp);
    }

    bool sameBits (double x, double y)
    {
        return std::memcmp (&x, &y, sizeof x) == 0;
    }

    enum class Function { expm1, log, log1p };

    long double exact (Function f, double x)
    {
        switch (f)
        {
            case Function::expm1: return std::expm1 ((long double) x);
            case Function::log:   return std::log ((long double) x);
            case Function::log1p: return std::log1p ((long double) x);
        }

        return 0.0L;
    }

    /** The function on two different arguments at once (one in each lane); the scalar
        expMinusOne on its own where there are no lanes. */
    void evaluate (Function f, double x0, double x1, double& y0, double& y1)
    {
#if KORVANE_DIODE_PAIR_SSE2
        namespace sse2 = KorvaneOD::diode::sse2;
        const auto x = _mm_set_pd (x1, x0);
        const auto y = f == Function::expm1 ? sse2::expMinusOne (x)
                     : f == Function::log   ? sse2::logarithm (x)
                                            : sse2::logOnePlus (x);
        y0 = sse2::lane0 (y);
        y1 = sse2::lane1 (y);
#else
        (void) f;   // only expMinusOne exists without SSE2
        y0 = expMinusOne (x0);
        y1 = expMinusOne (x1);
#endif
    }

    /** The worst error of f over the given arguments, and that the scalar expMinusOne gives the
        two-lane one's bits. */
    template <typename Arguments>
    void checkFaithful (Function f, const Arguments& arguments)
    {
        double worst = 0.0, worstAt = 0.0;
        long scalarDiffers = 0;

        for (size_t i = 0; i + 1 < arguments.size(); i += 2)
        {
            double y[2];
            evaluate (f, arguments[i], arguments[i + 1], y[0], y[1]);

            for (int lane = 0; lane < 2; ++lane)
            {
                const double x = arguments[i + (size_t) lane];
                const double error = ulpError (y[lane], exact (f, x));

                if (! (error <= worst))
                {
                    worst = error;
                    worstAt = x;
                }

                if (f == Function::expm1 && ! sameBits (expMinusOne (x), y[lane]))
                    ++scalarDiffers;
            }
        }

        EXPECT_LE (worst, 1.0) << "at x = " << worstAt;
        EXPECT_EQ (scalarDiffers, 0) << "the scalar expMinusOne must give the two-lane one's bits";
    }

    struct Range
    {
        const char* what;
        Function function;
        double lo, hi;
        bool logarithmic;
    };

    /** Random arguments: uniform in [lo, hi], or log-uniform in [|lo|, |hi|] (negated when both
        are negative). */
    std::vector<double> randomArguments (const Range& r, int count)
    {
        std::mt19937_64 random (20261216);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::vector<double> x ((size_t) count);

        for (auto& value : x)
        {
            if (! r.logarithmic)
            {
                value = r.lo + (r.hi - r.lo) * unit (random);
                continue;
            }

            const double sign = r.hi < 0.0 ? -1.0 : 1.0;
            const double a = std::log (std::abs (r.lo)), b = std::log (std::abs (r.hi));
            value = sign * std::exp (a + (b - a) * unit (random));
        }

        return x;
    }
}

#if KORVANE_DIODE_PAIR_SSE2

class FaithfulRange : public ::testing::TestWithParam<Range> {};

TEST_P (FaithfulRange, StaysWithinOneUlpOfTheExactValue)
{
    checkFaithful (GetParam().function, randomArguments (GetParam(), 500000));
}

INSTANTIATE_TEST_SUITE_P (
    Arguments, FaithfulRange,
    ::testing::Values (
        Range { "expm1 from minus 60 to 60 where the solve evaluates it", Function::expm1, -60.0, 60.0, false },
        Range { "expm1 within ln2 over 2 of 0 where nothing is scaled", Function::expm1, -0.3466, 0.3466, false },
        Range { "expm1 of small positive arguments", Function::expm1, 1e-300, 1e-3, true },
        Range { "expm1 of small negative arguments", Function::expm1, -1e-3, -1e-300, true },
        Range { "expm1 from 60 to the overflow threshold", Function::expm1, 60.0, 709.78, false },
        Range { "expm1 from minus 745 to minus 60 where it rounds towards minus 1", Function::expm1, -745.0, -60.0, false },
        Range { "log of the estimates the solve refines", Function::log, 0x1p-127, 1000.0, true },
        Range { "log near 1", Function::log, 0.99, 1.01, false },
        Range { "log from a half to 2 across the reduction", Function::log, 0.5, 2.0, false },
        Range { "log of any normal number", Function::log, 0x1p-1022, 1.7e308, true },
        Range { "log of subnormal numbers", Function::log, 4.9e-324, 0x1p-1022, true },
        Range { "log1p of the brackets arguments", Function::log1p, 0.15, 1e15, true },
        Range { "log1p from minus 1 to 1", Function::log1p, -1.0, 1.0, false },
        Range { "log1p of small positive arguments", Function::log1p, 1e-300, 1e-2, true },
        Range { "log1p of small negative arguments", Function::log1p, -1e-2, -1e-300, true },
        Range { "log1p close to minus 1", Function::log1p, -1.0, -0.99, false },
        Range { "log1p of huge arguments", Function::log1p, 1e15, 1.7e308, true }),
    KorvaneOD::test::NamedByWhat {});

TEST (FaithfulFunctions, ReductionBoundariesAndSpecialValues)
{
    // Either side of the points where an argument reduction changes: for expm1 the odd multiples
    // of ln2 / 2 (n changes), for log the powers of 2 and the switch near sqrt(2) (k and m
    // change), for log1p the arguments where 1 + x crosses them.
    std::vector<double> expArguments, logArguments, log1pArguments;
    const auto around = [] (std::vector<double>& into, double x)
    {
        for (const double y : { std::nextafter (std::nextafter (x, -kInf), -kInf), std::nextafter (x, -kInf), x,
                                std::nextafter (x, kInf), std::nextafter (std::nextafter (x, kInf), kInf) })
            into.push_back (y);
    };

    for (int k = -2047; k <= 2047; k += 2)
        around (expArguments, k * 0.34657359027997264);

    for (int e = -1072; e <= 1023; ++e)
    {
        around (logArguments, std::ldexp (1.0, e));
        around (logArguments, std::ldexp (0x1.6a09cp0, e));
        around (logArguments, std::ldexp (0x1.6a09e667f3bcdp0, e));

        if (e >= -60)
        {
            around (log1pArguments, std::ldexp (1.0, e) - 1.0);
            around (log1pArguments, std::ldexp (0x1.6a09cp0, e) - 1.0);
        }
    }

    checkFaithful (Function::expm1, expArguments);
    checkFaithful (Function::log, logArguments);
    checkFaithful (Function::log1p, log1pArguments);

    // Special values, each on its own and beside an ordinary argument in the other lane.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Special { Function f; double x, expected; };
    const Special specials[] = {
        { Function::expm1, 0.0, 0.0 }, { Function::expm1, 1e-300, 1e-300 }, { Function::expm1, -1e-20, -1e-20 },
        { Function::expm1, 4.9e-324, 4.9e-324 }, { Function::expm1, -745.0, -1.0 }, { Function::expm1, -1e6, -1.0 },
        { Function::expm1, -kInf, -1.0 }, { Function::expm1, 709.79, kInf }, { Function::expm1, 1e6, kInf },
        { Function::expm1, kInf, kInf }, { Function::expm1, nan, nan },
        { Function::log, 1.0, 0.0 }, { Function::log, 0.0, -kInf }, { Function::log, -0.0, -kInf },
        { Function::log, -1.0, nan }, { Function::log, -kInf, nan }, { Function::log, kInf, kInf }, { Function::log, nan, nan },
        { Function::log1p, 0.0, 0.0 }, { Function::log1p, 1e-300, 1e-300 }, { Function::log1p, -1e-300, -1e-300 },
        { Function::log1p, -1.0, -kInf }, { Function::log1p, -1.5, nan }, { Function::log1p, -kInf, nan },
        { Function::log1p, kInf, kInf }, { Function::log1p, nan, nan },
    };

    for (const auto& s : specials)
    {
        for (const double other : { s.x, 0.5 })
        {
            double y0, y1;
            evaluate (s.f, s.x, other, y0, y1);

            if (std::isnan (s.expected))
                EXPECT_TRUE (std::isnan (y0)) << "x = " << s.x << " gave " << y0;
            else
                EXPECT_EQ (y0, s.expected) << "x = " << s.x;

            if (other == 0.5)
            {
                EXPECT_LE (ulpError (y1, exact (s.f, 0.5)), 1.0) << "the other lane, beside x = " << s.x;
            }

            if (s.f == Function::expm1)
            {
                EXPECT_TRUE (sameBits (expMinusOne (s.x), y0) || (std::isnan (y0) && std::isnan (expMinusOne (s.x))))
                    << "scalar and two-lane expMinusOne differ at x = " << s.x;
            }
        }
    }
}

#else

TEST (ExpMinusOne, StaysWithinOneUlpOfTheExactValue)
{
    checkFaithful (Function::expm1, randomArguments ({ "", Function::expm1, -60.0, 60.0, false }, 200000));
}

#endif
