#pragma once

#include "Lanes2.h"
#include "wdf/WaveDigital.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace KorvaneOD
{

namespace diode
{

/** A diode model: saturation current (A), emission coefficient, series resistance (ohms). */
struct DiodeModel
{
    double Is;
    double n;
    double Rs;
};

/** The string that conducts for positive waves. */
inline constexpr DiodeModel kForward { 6.7775742702143e-9, 4.061960189519969, 0.6 };

/** The string that conducts for negative waves (smaller Is and n: clipping is asymmetric). */
inline constexpr DiodeModel kReverse { 1.0546435541596467e-9, 3.410039810480032, 0.6 };

/** Thermal voltage k T / q at 300.15 K. */
inline constexpr double kThermalVoltage = 1.380649e-23 * 300.15 / 1.602176634e-19;

/** One string with the values the solve needs, derived once from its model (and, for the last
    three fields, from the port resistance the pair sees). */
struct DiodeString
{
    double Is, n, Rs;
    double nVt, invNVt, isOverNVt, isOverNVt2, invIs;
    double Rtot, invRtot, logTerm;
    double X;   // bound on the other string's share of the curvature in the second-order stop test
};

/** The fields that depend on the model and Vt only; Rtot, invRtot, logTerm and X are left 0. */
inline DiodeString makeString (const DiodeModel& model, double Vt) noexcept
{
    DiodeString s {};
    s.Is = model.Is;
    s.n = model.n;
    s.Rs = model.Rs;
    s.nVt = model.n * Vt;
    s.invNVt = 1.0 / s.nVt;
    s.isOverNVt = model.Is / s.nVt;
    s.isOverNVt2 = s.isOverNVt / s.nVt;
    s.invIs = 1.0 / model.Is;
    return s;
}

/** Sets X of both strings from each other's nVt. */
inline void linkStrings (DiodeString& forward, DiodeString& reverse) noexcept
{
    forward.X = 1.001 * std::exp (0.1 * forward.nVt / reverse.nVt);
    reverse.X = 1.001 * std::exp (0.1 * reverse.nVt / forward.nVt);
}

/** The fields that follow the port resistance. */
inline void setPortResistance (DiodeString& s, double Rport) noexcept
{
    s.Rtot = Rport + s.Rs;
    s.invRtot = 1.0 / s.Rtot;
    s.logTerm = std::log (s.Rtot * s.isOverNVt);
}

/** What the solve of two lanes at once (PairSolve) reads, lane by lane, for one combination of
    the lanes' signs: each lane gets the conducting string c and the other string o that its own
    wave selects, so that both lanes are served by one load per value instead of a selection.
    Index of a combination: bit 0 set when lane 0's wave is positive, bit 1 for lane 1.
    Four products that the solve forms first from two string values are stored ready-made
    (the same numbers). */
struct LanePairStrings
{
    Lanes2 cIs, cRtot, cInvNVt, cLogTerm, cNVt, cInvRtot, cInvIs, cIsOverNVt;
    Lanes2 cIsRtot;      // c.Is c.Rtot
    Lanes2 cStepLimit;   // 0.1 c.nVt, the largest step after which the curvature test may stop
    Lanes2 cCurvature;   // 1.106 c.isOverNVt2
    Lanes2 oCurvature;   // c.X o.isOverNVt2
    Lanes2 oIs, oInvNVt, oIsOverNVt;
};

using LanePairTable = LanePairStrings[4];

/** Fills the four sign combinations from the two strings (after their port resistance is set). */
inline void fillLanePairTable (LanePairTable& table, const DiodeString& forward, const DiodeString& reverse) noexcept
{
    for (int signs = 0; signs < 4; ++signs)
    {
        auto& t = table[signs];

        for (int lane = 0; lane < 2; ++lane)
        {
            const bool positive = ((signs >> lane) & 1) != 0;
            const DiodeString& c = positive ? forward : reverse;
            const DiodeString& o = positive ? reverse : forward;

            t.cIs[lane] = c.Is;
            t.cRtot[lane] = c.Rtot;
            t.cInvNVt[lane] = c.invNVt;
            t.cLogTerm[lane] = c.logTerm;
            t.cNVt[lane] = c.nVt;
            t.cInvRtot[lane] = c.invRtot;
            t.cInvIs[lane] = c.invIs;
            t.cIsOverNVt[lane] = c.isOverNVt;
            t.cIsRtot[lane] = c.Is * c.Rtot;
            t.cStepLimit[lane] = 0.1 * c.nVt;
            t.cCurvature[lane] = 1.106 * c.isOverNVt2;
            t.oCurvature[lane] = c.X * o.isOverNVt2;
            t.oIs[lane] = o.Is;
            t.oInvNVt[lane] = o.invNVt;
            t.oIsOverNVt[lane] = o.isOverNVt;
        }
    }
}

namespace detail
{

inline std::uint64_t bitsOf (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

inline double fromBits (std::uint64_t bits) noexcept
{
    double x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

/** The exponent term of logApprox: half the biased exponent field, cut to a whole number, less
    510. It matches the true binary exponent only on [8, 16); above that it falls behind (3 up to
    32, 4 at 100), so logApprox under-reads and the Wright-omega start lands high. The Newton
    refinements that follow pull it back, and the numerics depend on exactly this term. */
inline int logApproxExponent (double x) noexcept
{
    return static_cast<int> ((bitsOf (x) >> 53) & 0x3FF) - 510;
}

/** Cheap natural logarithm for x >= 8 (the first Wright-omega estimate only). */
inline double logApprox (double x) noexcept
{
    const std::uint64_t bits = bitsOf (x);
    const double m = fromBits ((bits & 0x800FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);   // in [1, 2)
    const double e = static_cast<double> (logApproxExponent (x));
    return 0.693147180559945
         * (e + (-2.213475204444817 + m * (3.148297929334117 + m * (-1.098865286222744 + 0.1640425613334452 * m))));
}

/** Cheap exponential: 2^l from the exponent field times a cubic in the fractional part. */
inline double expApprox (double t) noexcept
{
    // The upper clamp only keeps the exponent field valid; the solve never gets near it.
    const double tp = std::min (1023.0, std::max (-126.0, 1.442695040888963 * t));
    double l = std::trunc (tp);

    if (tp < 0.0)
        l -= 1.0;

    const double r = tp - l;
    const double pow2 = fromBits (static_cast<std::uint64_t> (static_cast<std::int64_t> (l) + 1023) << 52);
    return pow2 * (1.0 + r * (0.6931471805599453 + r * (0.2274112777602189 + 0.07944154167983575 * r)));
}

/** 2 to the power of a whole number l (-1022 <= l <= 1023), from the exponent field. */
inline double twoToThe (double l) noexcept
{
    // l + 1023 lands in the low bits of 2^52 + l + 1023; shifting by 52 leaves exactly it in the
    // exponent field.
    return fromBits (bitsOf (l + (0x1p52 + 1023.0)) << 52);
}

/** hi + lo = a + b exactly, where a's exponent is at least b's (or a is 0). */
inline void quickTwoSum (double a, double b, double& hi, double& lo) noexcept
{
    hi = a + b;
    lo = (a - hi) + b;
}

/** hi + lo = a + b exactly, for any a and b. */
inline void twoSum (double a, double b, double& hi, double& lo) noexcept
{
    hi = a + b;
    const double bPart = hi - a;
    lo = (a - (hi - bPart)) + (b - bPart);
}

/** e^x - 1, faithful (within 1 ulp of the exact value; nearly always the nearer neighbour).
    The iteration evaluates two of these per round on its critical path; the C library's version
    is general, branchy and about twice as slow to deliver its result.

    x = n ln2 + r with |r| <= ln2 / 2, where ln2 is split in two so that r and what its rounding
    lost (c) are both known exactly. Then e^x - 1 = 2^n (1 - 2^-n + e^(r + c) - 1), and
    e^(r + c) - 1 = r + r^2 / 2 + (r^3 / 3! + ... + r^14 / 14!) + c (1 + r) to well below the
    last place. The large terms 1 - 2^-n, r and r^2 / 2 are summed without error (r^2 rounded
    once, which costs at most a sixteenth of an ulp), everything small is added to their low
    parts, and the sum is rounded once before the exact scaling by 2^n: 0.73 ulp at most over
    the tests' arguments.
    -1 below -700 (the exact value rounds to -1 there), +inf above about 709.78, NaN for NaN;
    the solve's arguments stay within +-60. The two-lane diode::sse2::expMinusOne performs the
    same operations and gives the same bits. */
inline double expMinusOne (double x) noexcept
{
    constexpr double invLn2 = 1.4426950408889634;
    constexpr double ln2Hi = 0x1.62e42fee00000p-1;   // the low 21 bits are zero: n ln2Hi is exact
    constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
    constexpr double shifter = 0x1.8p52;            // adding it rounds to a whole number

    x = std::min (std::max (x, -700.0), 710.0);   // in this order a NaN stays NaN

    const double n = (x * invLn2 + shifter) - shifter;
    const double rHi = x - n * ln2Hi;               // exact
    const double nLo = n * ln2Lo;
    const double r = rHi - nLo;
    const double c = (rHi - r) - nLo;               // r + c is the reduced argument

    const double r2 = r * r;

    // r^3 (1/3! + r/4! + ... + r^11/14!), in a shallow tree.
    const double r4 = r2 * r2;
    const double r8 = r4 * r4;
    const auto pair = [r] (double lo, double hi) { return lo + hi * r; };
    const double q0 = pair (1.0 / 6.0, 1.0 / 24.0) + pair (1.0 / 120.0, 1.0 / 720.0) * r2;
    const double q1 = pair (1.0 / 5040.0, 1.0 / 40320.0) + pair (1.0 / 362880.0, 1.0 / 3628800.0) * r2;
    const double q2 = pair (1.0 / 39916800.0, 1.0 / 479001600.0) + pair (1.0 / 6227020800.0, 1.0 / 87178291200.0) * r2;
    const double tail = (r2 * r) * ((q0 + q1 * r4) + q2 * r8);

    // 1 - 2^-n as a pair (2^-n held to 2^-1000 for large n, far below the last place there).
    double one, oneError;
    twoSum (1.0, -twoToThe (std::max (-n, -1000.0)), one, oneError);

    // (1 - 2^-n) + r + r^2 / 2: |1 - 2^-n| >= 1/2 > |r| unless n = 0, where it is 0.
    double b, bError, s, sError;
    quickTwoSum (one, r, b, bError);
    quickTwoSum (b, r2 * 0.5, s, sError);

    const double low = ((sError + bError) + oneError) + (c + c * r);
    const double sum = s + (low + tail);

    // 2^n; for n = 1024 (x above 1024.5 ln2) in two steps, of which the second may overflow.
    double result = sum * twoToThe (std::min (n, 1023.0));

    if (n > 1023.0)
        result = result * 2.0;

    return result;
}

/** First estimate of the Wright omega function w(x), the solution of w + ln w = x. */
inline double wrightOmegaStart (double x) noexcept
{
    if (x < -3.34145955276862)
        return 0.0;

    if (x < 8.0)
        return 0.6313183464296682 + x * (0.3631952663804445 + x * (0.04775931364975583 - 0.0013142931498778 * x));

    return x - logApprox (x);
}

} // namespace detail

/** Result of one lane's solve: the reflected wave b, the junction voltage v of the conducting
    string (0 .. A), how many updates the iteration made, and how many of them were bisections
    because the Newton step left the bracket. */
struct LaneSolution
{
    double b;
    double v;
    int updates;
    int bisections;
};

/** The logarithms the readable solve uses: the C library's. */
struct LibraryLogarithms
{
    static double log (double x) noexcept      { return std::log (x); }
    static double log1p (double x) noexcept    { return std::log1p (x); }
};

/** The solve of one lane, split into its steps so that two independent lanes can be advanced
    side by side (see solveLanePair).

    The conducting string c (forward for a > 0, reverse otherwise) with the other string o across
    it and the source a behind Rport + c.Rs: find the junction voltage v in [0, A] where
        f(v) = c.Is (e^(v / c.nVt) - 1) - o.Is (e^(-v / o.nVt) - 1) - (A - v) / c.Rtot = 0.
    Without the reverse-biased string this has the closed form v = A + Is Rtot - nVt w(x) with the
    Wright omega w; its cheap estimate starts a Newton iteration that keeps a bracket and falls
    back to bisection when a step leaves it. The iteration stops when |f| Rtot < 1e-9 (1 nV), when
    the second-order error of the step just taken is predicted below that, or after 6 updates,
    keeping the last v.

    Logarithms supplies ln (log) and ln (1 + x) (log1p): LaneSolver takes the C library's. */
template <typename Logarithms>
class LaneSolverWith
{
public:
    /** The closed-form estimate and the bracket. done() is true at once for a = 0. */
    LaneSolverWith (double incidentWave, const DiodeString& forward, const DiodeString& reverse) noexcept
        : a (incidentWave),
          c (incidentWave > 0.0 ? forward : reverse),
          o (incidentWave > 0.0 ? reverse : forward),
          A (std::abs (incidentWave)),
          finished (incidentWave == 0.0)
    {
        if (finished)
            return;

        // Closed-form estimate from the Wright omega function, refined twice.
        const double shifted = A + c.Is * c.Rtot;
        const double x = shifted * c.invNVt + c.logTerm;
        double y = detail::wrightOmegaStart (x);
        y = y - (y - detail::expApprox (x - y)) / (y + 1.0);

        if (y > 0.0)
            y = y - (y + Logarithms::log (y) - x) * y / (y + 1.0);

        const double vEst = shifted - c.nVt * y;

        // The conducting string alone at the full source current bounds v from above.
        hi = std::min (A, c.nVt * Logarithms::log1p ((A * c.invRtot + o.Is) * c.invIs));
        v = vEst < 0.0 ? 0.0 : std::min (hi, vEst);
    }

    bool done() const noexcept  { return finished; }

    /** One round of the iteration: evaluate f at v, then stop or update v. */
    void step() noexcept
    {
        const double e1 = detail::expMinusOne (v * c.invNVt);
        const double e2 = detail::expMinusOne (-v * o.invNVt);
        const double f = c.Is * e1 - o.Is * e2 - (A - v) * c.invRtot;

        if (std::abs (f) * c.Rtot < 1e-9 || k == 6)
        {
            finished = true;
            return;
        }

        if (f > 0.0)
            hi = v;
        else
            lo = v;

        const double fPrime = c.isOverNVt * (e1 + 1.0) + o.isOverNVt * (e2 + 1.0) + c.invRtot;
        const double dv = f / fPrime;
        const double vN = v - dv;

        if (lo < vN && vN < hi)
        {
            v = vN;
            ++k;

            // Newton's remaining error is about f'' dv^2 / 2; 1.106 and X bound how much the two
            // exponentials can grow across a step of at most 0.1 nVt.
            if (std::abs (dv) <= 0.1 * c.nVt
                && 0.5 * (1.106 * c.isOverNVt2 * (e1 + 1.0) + c.X * o.isOverNVt2 * (e2 + 1.0)) * dv * dv * c.Rtot < 1e-9)
                finished = true;
        }
        else
        {
            v = (lo + hi) * 0.5;
            ++k;
            ++bisections;
        }
    }

    /** The reflected wave for the junction voltage reached (Rport without the string's Rs). */
    LaneSolution result (double Rport) const noexcept
    {
        if (a == 0.0)
            return { 0.0, 0.0, 0, 0 };

        const double sigma = a > 0.0 ? 1.0 : -1.0;
        const double i = sigma * (A - v) * c.invRtot;
        return { a - 2.0 * Rport * i, v, k, bisections };
    }

private:
    double a;
    const DiodeString& c;
    const DiodeString& o;
    double A;
    double lo = 0.0, hi = 0.0, v = 0.0;
    int k = 0;
    int bisections = 0;
    bool finished;
};

using LaneSolver = LaneSolverWith<LibraryLogarithms>;

/** Solves one lane: the diode pair behind a port of resistance Rport, driven by the incident
    wave a. In plain doubles. */
template <typename Logarithms = LibraryLogarithms>
LaneSolution solveLane (double a, const DiodeString& forward, const DiodeString& reverse, double Rport) noexcept
{
    LaneSolverWith<Logarithms> lane (a, forward, reverse);

    while (! lane.done())
        lane.step();

    return lane.result (Rport);
}

/** Solves two independent lanes, giving exactly what solveLane gives for each.

    The solve is one long chain of dependent operations (a logarithm, then exponentials whose
    arguments come from the previous round), so a lane on its own leaves the processor waiting
    on latency. Stepping the two lanes in turn puts two independent chains next to each other,
    which the processor overlaps. */
inline void solveLanePair (double a0, double a1, const DiodeString& forward, const DiodeString& reverse,
                           double Rport, double& b0, double& b1) noexcept
{
    LaneSolver lane0 (a0, forward, reverse);
    LaneSolver lane1 (a1, forward, reverse);

    while (! (lane0.done() && lane1.done()))
    {
        if (! lane0.done())
            lane0.step();

        if (! lane1.done())
            lane1.step();
    }

    b0 = lane0.result (Rport).b;
    b1 = lane1.result (Rport).b;
}

} // namespace diode

//==============================================================================
/** Two diode strings in anti-parallel as the nonlinear root of a wave-digital tree.

    Next is the type of the node it sits on (its child), T the sample type; each lane of T is
    solved on its own (two lanes side by side with diode::solveLanePair). The per-string values
    that depend on the port resistance, and the two-lane table that diode::PairSolve reads, are
    recomputed whenever an impedance change below reaches the root.
*/
template <typename Next, typename T>
class DiodeStringPair final : public wdf::Root<T>
{
public:
    using DiodeModel = diode::DiodeModel;
    using DiodeString = diode::DiodeString;
    using LaneSolution = diode::LaneSolution;

    static constexpr DiodeModel kForward = diode::kForward;
    static constexpr DiodeModel kReverse = diode::kReverse;
    static constexpr double Vt = diode::kThermalVoltage;

    explicit DiodeStringPair (Next& childNode) noexcept
        : child (childNode),
          forward (diode::makeString (kForward, Vt)),
          reverse (diode::makeString (kReverse, Vt))
    {
        diode::linkStrings (forward, reverse);
        child.connectToParent (this);
        this->recompute();
    }

    void incident (const T& x) noexcept     { this->a = x; }

    /** Solves each lane for the stored incident wave; stores and returns the reflected wave. */
    T reflected() noexcept
    {
        if constexpr (LaneAccess<T>::count == 2)
        {
            double b0, b1;
            diode::solveLanePair (LaneAccess<T>::get (this->a, 0), LaneAccess<T>::get (this->a, 1),
                                  forward, reverse, Rport, b0, b1);
            LaneAccess<T>::set (this->b, 0, b0);
            LaneAccess<T>::set (this->b, 1, b1);
        }
        else
        {
            for (int lane = 0; lane < LaneAccess<T>::count; ++lane)
            {
                const double laneA = LaneAccess<T>::get (this->a, lane);
                LaneAccess<T>::set (this->b, lane, diode::solveLane (laneA, forward, reverse, Rport).b);
            }
        }

        return this->b;
    }

    /** One sample: gather the child's reflected wave, solve, and scatter the result down. */
    void process() noexcept
    {
        incident (child.reflected());
        scatter (reflected());
    }

    /** Stores a reflected wave solved elsewhere (see PairSolve) and passes it down. */
    void scatter (const T& reflectedWave) noexcept
    {
        this->b = reflectedWave;
        child.incident (reflectedWave);
    }

    /** Solves one lane with this pair's present strings (for inspection; changes nothing). */
    LaneSolution solveLane (double incidentWave) const noexcept  { return diode::solveLane (incidentWave, forward, reverse, Rport); }

    const DiodeString& forwardString() const noexcept { return forward; }
    const DiodeString& reverseString() const noexcept { return reverse; }
    double portResistance() const noexcept            { return Rport; }
    const diode::LanePairTable& lanePairTable() const noexcept { return bySigns; }

private:
    void calcImpedance() noexcept override
    {
        Rport = LaneAccess<T>::get (child.portResistance(), 0);   // the same in every lane
        diode::setPortResistance (forward, Rport);
        diode::setPortResistance (reverse, Rport);
        diode::fillLanePairTable (bySigns, forward, reverse);
    }

    Next& child;
    DiodeString forward;
    DiodeString reverse;
    double Rport = 0.0;
    diode::LanePairTable bySigns {};   // both strings arranged for the two-lane solve
};

} // namespace KorvaneOD
