#include "CorrectionDesigner.h"

#include "CircuitParts.h"
#include "Tapers.h"

#include <algorithm>
#include <cmath>

namespace KorvaneOD
{

namespace
{
    using Complex = std::complex<double>;
    using Roots = std::array<Complex, 5>;

    // The first gain stage's amplifier (SI units); the parts around it come from CircuitParts.h.
    constexpr double kA0 = 114746.62115697219;       // open-loop gain at DC
    constexpr double kT1 = 0.0054752793480300445;    // s,   open loop A0 / (1 + T1 s + T2 s^2)
    constexpr double kT2 = 1.986725309626543e-8;     // s^2
    constexpr double kRo = 95.74529100878571;        // amplifier output resistance
    constexpr double kTx = kRo * Parts::kCt;         // s,   Ro x Ct
    constexpr double kOmega = 37699.11184307752;     // 2 pi 6000: where the input network is summarised

    // Roots live in units of 1e5 rad/s so the monic quintic has coefficients of moderate size.
    constexpr double kRootUnit = 1e5;
    constexpr std::array<double, 6> kUnitPowers { 1.0, 1e5, 1e10, 1e15, 1e20, 1e25 };

    constexpr int kWarmSweeps = 30;
    constexpr int kColdSweeps = 100;
    constexpr double kConverged = 1e-9;
    constexpr double kRealTolerance = 1e-6;

    bool isFinite (Complex z) noexcept
    {
        return std::isfinite (z.real()) && std::isfinite (z.imag());
    }

    bool isExactlyZero (Complex z) noexcept
    {
        return std::fpclassify (z.real()) == FP_ZERO && std::fpclassify (z.imag()) == FP_ZERO;
    }

    // Aberth-Ehrlich iteration on z^5 + a4 z^4 + ... + a0 (a = a0 .. a4), updating each root in
    // place so later roots in a sweep already see the moved earlier ones. Returns the sweep on
    // which every relative step fell below 1e-9, or -1 on divergence or no convergence.
    int aberth (const std::array<double, 5>& a, Roots& roots, int maxIterations) noexcept
    {
        for (int sweep = 1; sweep <= maxIterations; ++sweep)
        {
            double worst = 0.0;

            for (std::size_t i = 0; i < roots.size(); ++i)
            {
                const Complex z = roots[i];

                Complex p { 1.0, 0.0 };
                Complex dp { 0.0, 0.0 };
                for (std::size_t k = a.size(); k-- > 0;)
                {
                    dp = dp * z + p;
                    p = p * z + a[k];
                }

                if (isExactlyZero (p))
                    continue;

                const Complex w = p / dp;

                Complex s { 0.0, 0.0 };
                for (std::size_t k = 0; k < roots.size(); ++k)
                    if (k != i)
                        s += 1.0 / (z - roots[k]);

                const Complex d = w / (1.0 - w * s);
                roots[i] = z - d;

                if (! isFinite (roots[i]))
                    return -1;

                const double rel = std::abs (d) / std::max (1e-300, std::abs (roots[i]));
                if (! std::isfinite (rel))
                    return -1;

                worst = std::max (worst, rel);
            }

            if (worst < kConverged)
                return sweep;
        }

        return -1;
    }

    // Start values spread over circles whose radii follow the Newton polygon of the
    // coefficients (upper convex hull of k -> ln |a_k|), so each group of roots starts near
    // its true magnitude; the angle offsets break the symmetry between groups.
    void coldStart (const std::array<double, 5>& a, Roots& roots) noexcept
    {
        std::array<double, 6> logs {};
        for (std::size_t k = 0; k < a.size(); ++k)
            logs[k] = std::log (std::max (std::abs (a[k]), 1e-300));
        logs[5] = 0.0;

        std::array<int, 6> hull {};
        int count = 0;

        for (int k = 0; k < 6; ++k)
        {
            while (count >= 2)
            {
                const int o = hull[static_cast<std::size_t> (count - 2)];
                const int m = hull[static_cast<std::size_t> (count - 1)];
                const double lo = logs[static_cast<std::size_t> (o)];
                const double lm = logs[static_cast<std::size_t> (m)];
                const double lk = logs[static_cast<std::size_t> (k)];

                // m on or below the line from o to k (cross product >= 0 with x rising).
                const double cross = static_cast<double> (m - o) * (lk - lo) - (lm - lo) * static_cast<double> (k - o);
                if (cross >= 0.0)
                    --count;
                else
                    break;
            }

            hull[static_cast<std::size_t> (count++)] = k;
        }

        constexpr double twoPi = 6.283185307179586;
        int n = 0;

        for (int e = 0; e + 1 < count; ++e)
        {
            const int i = hull[static_cast<std::size_t> (e)];
            const int j = hull[static_cast<std::size_t> (e + 1)];
            const int m = j - i;
            const double r = std::exp ((logs[static_cast<std::size_t> (i)] - logs[static_cast<std::size_t> (j)]) / m);

            for (int q = 0; q < m; ++q, ++n)
            {
                const double theta = twoPi * (q + 0.25 + 0.1 * n) / m + 0.4;
                roots[static_cast<std::size_t> (n)] = std::isnan (r)
                    ? Complex { std::nan (""), std::nan ("") }
                    : Complex { r * std::cos (theta), r * std::sin (theta) };
            }
        }
    }

    //==============================================================================
    // Step 1, the polynomial: the stage's time constants and the denominator of
    // H(s) = A0 N(s) / D(s) as a monic quintic in z = s / 1e5.
    struct StagePolynomial
    {
        double ta, tb, tc;              // feedback, ground and load time constants
        std::array<double, 5> monic;    // a0 .. a4 of z^5 + a4 z^4 + ... + a0
    };

    bool isFinite (const CorrectionElements& e) noexcept
    {
        return std::isfinite (e.feedbackR) && std::isfinite (e.groundR)
            && std::isfinite (e.groundC) && std::isfinite (e.loadR);
    }

    // False when a coefficient of the monic polynomial is not finite.
    bool stagePolynomial (const CorrectionElements& e, StagePolynomial& out) noexcept
    {
        const double ta = e.feedbackR * Parts::kCf;
        const double tb = e.groundR * e.groundC;
        const double tc = e.loadR * Parts::kCt;
        const double gc = e.groundC;
        const double rf = e.feedbackR;

        // N(s) = (1 + ta s)(1 + tb s)(1 + tc s): the ideal stage.
        const double n1 = ta + tb + tc;
        const double n2 = ta * tb + (ta + tb) * tc;
        const double n3 = ta * tb * tc;

        // Q(s): what the finite open-loop gain divides.
        const double q1 = ta + tb + tc + kTx + gc * (rf + kRo);
        const double q2 = ta * tb + (ta + tb) * (tc + kTx) + gc * (rf * (tc + kTx) + kRo * (ta + tc));
        const double q3 = ta * tb * (tc + kTx) + gc * kRo * ta * tc;

        // D(s) = A0 N(s) + (1 + T1 s + T2 s^2) Q(s).
        const std::array<double, 6> d {
            1.0 + kA0,
            kA0 * n1 + q1 + kT1,
            kA0 * n2 + q2 + kT1 * q1 + kT2,
            kA0 * n3 + q3 + kT1 * q2 + kT2 * q1,
            kT1 * q3 + kT2 * q2,
            kT2 * q3
        };

        out.ta = ta;
        out.tb = tb;
        out.tc = tc;

        const double lead = d[5] * kUnitPowers[5];
        for (std::size_t k = 0; k < out.monic.size(); ++k)
        {
            out.monic[k] = (d[k] * kUnitPowers[k]) / lead;
            if (! std::isfinite (out.monic[k]))
                return false;
        }

        return true;
    }

    //==============================================================================
    // Step 2, the poles (found by CorrectionDesigner::findPoles): all in the left half-plane,
    // ordered by magnitude, the largest one real (it becomes the one-pole section).
    bool orderPoles (const Roots& found, Roots& byMagnitude) noexcept
    {
        for (const auto& z : found)
            if (! (z.real() < 0.0) || ! (std::abs (z) > 0.0))
                return false;

        std::array<std::size_t, 5> order { 0, 1, 2, 3, 4 };
        std::sort (order.begin(), order.end(),
                   [&found] (std::size_t x, std::size_t y) { return std::abs (found[x]) < std::abs (found[y]); });

        for (std::size_t i = 0; i < byMagnitude.size(); ++i)
            byMagnitude[i] = found[order[i]];

        return std::abs (byMagnitude[4].imag()) <= kRealTolerance * std::abs (byMagnitude[4]);
    }

    //==============================================================================
    // Step 3, the pairing: the four smaller poles into two pairs, each with real coefficients.
    struct PolePair
    {
        Complex u, v;
    };

    bool hasRealCoefficients (Complex u, Complex v) noexcept
    {
        const Complex sum = u + v;
        const Complex product = u * v;
        return std::abs (sum.imag()) <= kRealTolerance * std::abs (sum)
            && std::abs (product.imag()) <= kRealTolerance * std::abs (product);
    }

    double imagShare (Complex z) noexcept
    {
        return std::abs (z.imag()) / std::abs (z);
    }

    // False when no pairing, or two of the three, give real coefficients.
    bool pairPoles (const Roots& s, PolePair& first, PolePair& second) noexcept
    {
        constexpr std::array<std::array<std::size_t, 4>, 3> pairings { { { 0, 1, 2, 3 }, { 0, 2, 1, 3 }, { 0, 3, 1, 2 } } };

        std::array<bool, 3> valid {};
        int validCount = 0;
        for (std::size_t c = 0; c < pairings.size(); ++c)
        {
            const auto& row = pairings[c];
            valid[c] = hasRealCoefficients (s[row[0]], s[row[1]]) && hasRealCoefficients (s[row[2]], s[row[3]]);
            validCount += valid[c] ? 1 : 0;
        }

        if (validCount == 3)
        {
            // Four real poles: section 1 takes the neighbours closest in magnitude ratio.
            const double g0 = std::abs (s[1]) / std::abs (s[0]);
            const double g1 = std::abs (s[2]) / std::abs (s[1]);
            const double g2 = std::abs (s[3]) / std::abs (s[2]);
            const std::size_t i = g2 < std::min (g0, g1) ? 2 : (g1 < g0 ? 1 : 0);

            std::array<std::size_t, 2> rest {};
            std::size_t r = 0;
            for (std::size_t k = 0; k < 4; ++k)
                if (k != i && k != i + 1)
                    rest[r++] = k;

            first = { s[i], s[i + 1] };
            second = { s[rest[0]], s[rest[1]] };
            return true;
        }

        if (validCount == 1)
        {
            // Section 1 takes the pair whose poles lie further from the real axis.
            const auto& row = valid[0] ? pairings[0] : (valid[1] ? pairings[1] : pairings[2]);
            const PolePair a { s[row[0]], s[row[1]] };
            const PolePair b { s[row[2]], s[row[3]] };
            const double mA = std::max (imagShare (a.u), imagShare (a.v));
            const double mB = std::max (imagShare (b.u), imagShare (b.v));

            first = mA < mB ? b : a;
            second = mA < mB ? a : b;
            return true;
        }

        return false;
    }

    //==============================================================================
    // Step 4, the sections: two biquads and the one-pole, checked for finite, positive values.
    struct Section
    {
        double w, k, hp, bp, lp;
    };

    // Biquad with the poles u, v (units of 1e5 rad/s) and the numerator q s^2 + p s + 1.
    Section makeSection (const PolePair& poles, double p, double q) noexcept
    {
        const double wSquared = (poles.u * poles.v).real() * kRootUnit * kRootUnit;
        const double w = std::sqrt (wSquared);
        return { w, -kRootUnit * (poles.u + poles.v).real() / w, q * wSquared, p * w, 1.0 };
    }

    bool makeSections (const StagePolynomial& poly, const PolePair& firstPair, const PolePair& secondPair,
                       Complex largestPole, CorrectionSections& out) noexcept
    {
        const double wp = -kRootUnit * largestPole.real();

        // N(s) = (1 + ta s) x (1 + (tb + tc) s + tb tc s^2).
        const Section first = makeSection (firstPair, poly.ta, 0.0);
        const Section second = makeSection (secondPair, poly.tb + poly.tc, poly.tb * poly.tc);
        const double scale = kA0 / (1.0 + kA0);

        const bool finite = std::isfinite (scale) && std::isfinite (first.w) && std::isfinite (first.k)
                         && std::isfinite (first.bp) && std::isfinite (second.w) && std::isfinite (second.k)
                         && std::isfinite (second.hp) && std::isfinite (second.bp) && std::isfinite (wp);
        const bool positive = first.w > 0.0 && first.k > 0.0 && second.w > 0.0 && second.k > 0.0 && wp > 0.0;

        if (! (finite && positive))
            return false;

        out = { scale,
                first.w, first.k, first.hp, first.bp, first.lp,
                second.w, second.k, second.hp, second.bp, second.lp,
                wp };
        return true;
    }
} // namespace

double CorrectionDesigner::groundCapacitance (double imZ) noexcept
{
    return -1.0 / (kOmega * std::min (imZ, -1e-12));
}

CorrectionElements CorrectionDesigner::elements (double gainR, double fatR, double pushR, double tone) noexcept
{
    const Complex jw { 0.0, kOmega };
    const double rFat = std::max (0.0, fatR);
    const double rPush = std::max (0.0, pushR);

    const Complex za = Parts::kR1 + 1.0 / (jw * Parts::kC1 + 1.0 / (rFat + 1.0 / (jw * Parts::kC2)));
    const Complex z3 = Parts::kR3 + 1.0 / (jw * Parts::kC3);
    const Complex z4 = Parts::kR4 + 1.0 / (jw * Parts::kC4);
    const Complex zb = rPush + (z3 * z4 / (z3 + z4));
    const Complex z = 1.0 / (1.0 / za + 1.0 / zb);

    const double f = tone < 0.0 ? 0.0 : (tone > 1.0 ? 1.0 : tone);

    CorrectionElements e {};
    e.feedbackR = std::max (0.0, gainR) + Parts::kGainFixed;
    e.groundR = z.real();
    e.groundC = groundCapacitance (z.imag());
    e.loadR = std::max (1.0, (1.0 - f) * Parts::kToneTrack) + Parts::kR5;   // the tone pot's series leg and R5
    return e;
}

CorrectionElements correctionElementsFor (double gain, double fat, double hot, double tone) noexcept
{
    return CorrectionDesigner::elements (Tapers::lookup (Tapers::kGain, gain),
                                         Tapers::lookup (Tapers::kFat, fat),
                                         Tapers::pushResistance (hot),
                                         Tapers::lookup (Tapers::kTone, tone));
}

int CorrectionDesigner::fail (int code) noexcept
{
    warm = false;
    return code;
}

bool CorrectionDesigner::findPoles (const std::array<double, 5>& monic, Roots& found) noexcept
{
    int sweeps = -1;

    if (warm)
    {
        found = roots;
        sweeps = aberth (monic, found, kWarmSweeps);
    }

    if (sweeps < 0)
    {
        coldStart (monic, found);
        sweeps = aberth (monic, found, kColdSweeps);

        if (sweeps < 0)
            return false;
    }

    lastSweeps = sweeps;
    return true;
}

int CorrectionDesigner::attempt (const CorrectionElements& e, CorrectionSections& out) noexcept
{
    StagePolynomial polynomial {};

    if (! (isFinite (e) && stagePolynomial (e, polynomial)))
        return fail (kNotSolved);

    Roots found {};

    if (! findPoles (polynomial.monic, found))
        return fail (kNotSolved);

    Roots byMagnitude {};
    PolePair first {}, second {};
    CorrectionSections design {};

    if (! (orderPoles (found, byMagnitude)
           && pairPoles (byMagnitude, first, second)
           && makeSections (polynomial, first, second, byMagnitude[4], design)))
        return fail (kDoesNotFit);

    roots = found;
    warm = true;
    out = design;
    return kDesigned;
}

CorrectionSections CorrectionDesigner::solve (const CorrectionElements& e) noexcept
{
    CorrectionSections out = CorrectionSections::neutral();
    const int code = attempt (e, out);

    if (code == kDesigned)
    {
        lastGood = out;
        lastGoodValid = true;
        return out;
    }

    if (code == kDoesNotFit)
    {
        // Poles that sit right on a pairing boundary usually separate under a small nudge
        // of the network; the factors are applied to the original elements each time.
        constexpr std::array<double, 6> factors { 1.001, 0.999, 1.01, 0.99, 1.1, 0.9 };

        for (const double f : factors)
        {
            const CorrectionElements nudged { e.feedbackR * f, e.groundR * f, e.groundC, e.loadR * f };
            if (attempt (nudged, out) == kDesigned)
                return out;
        }
    }

    if (lastGoodValid)
        return lastGood;

    if (fallbackValid)
        return fallback;

    return CorrectionSections::neutral();
}

} // namespace KorvaneOD
