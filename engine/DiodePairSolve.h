#pragma once

// The diode pair's solve for both lanes at once.
//
// The readable solve is diode::LaneSolver (DiodeStringPair.h): one lane in plain doubles. Here the
// same steps run on both lanes in one pair of SSE2 registers. Each lane keeps its own branch
// outcomes as a mask (which string conducts, whether y > 0, which side of the bracket moves,
// Newton step or bisection, and whether it has stopped), and a lane that has stopped keeps its
// values while the other goes on. Every operation is the one the lane solver performs, on the
// same operands in the same order (no fused multiply-add, no reassociation). Its e^x - 1 is the
// same function, written for two lanes (LaneMath.h); its ln and ln (1 + x) are faithful ones of
// our own for two lanes where the lane solver calls the C library's. So each lane gives bit for
// bit what diode::LaneSolverWith<diode::PairSolveLogarithms> gives (the same b, the same v and the
// same number of updates), and what diode::solveLane gives wherever the two libraries'
// logarithms agree; elsewhere the iteration's stop rules hold just the same.
//
// Where SSE2 is not available (a non-x86 build) PairSolve steps two lane solvers in turn instead,
// with the same interface and the same results. The order of independent parts (the bracket
// before the estimate) and the ready-made products in the lane table change nothing either: each
// value is formed from the same operands by the same operations.

#include "DiodeStringPair.h"
#include "Lanes2.h"

#include <cmath>
#include <cstdint>

// Defined by the build only to try the portable form on an x86 machine.
#ifndef KORVANE_DIODE_PAIR_SSE2
 #if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
  #define KORVANE_DIODE_PAIR_SSE2 1
 #else
  #define KORVANE_DIODE_PAIR_SSE2 0
 #endif
#endif

#if KORVANE_DIODE_PAIR_SSE2
 #include "LaneMath.h"
#endif

namespace KorvaneOD::diode
{

#if KORVANE_DIODE_PAIR_SSE2

namespace sse2
{
    inline V load (const Lanes2& x) noexcept        { return _mm_load_pd (x.v); }

    /** detail::expApprox, both lanes. */
    inline V expApprox (V t) noexcept
    {
        const V tp = minOf (set (1023.0), maxOf (set (-126.0), mul (set (1.442695040888963), t)));
        V l = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (tp));    // truncated (tp is within int range)
        l = sub (l, both (_mm_cmplt_pd (tp, _mm_setzero_pd()), set (1.0)));
        const V r = sub (tp, l);
        const V poly = add (set (1.0), mul (r, add (set (0.6931471805599453), mul (r, add (set (0.2274112777602189), mul (set (0.07944154167983575), r))))));
        return mul (twoToThe (l), poly);
    }

    /** detail::logApprox, both lanes. */
    inline V logApprox (V x) noexcept
    {
        const __m128i b = bits (x);
        const V m = fromBits (_mm_or_si128 (_mm_and_si128 (b, _mm_set1_epi64x ((long long) 0x800FFFFFFFFFFFFFull)),
                                            _mm_set1_epi64x ((long long) 0x3FF0000000000000ull)));
        const V e = sub (wholeToDouble (_mm_and_si128 (_mm_srli_epi64 (b, 53), _mm_set1_epi64x (0x3FF))), set (510.0));
        const V poly = add (set (-2.213475204444817), mul (m, add (set (3.148297929334117), mul (m, add (set (-1.098865286222744), mul (set (0.1640425613334452), m))))));
        return mul (set (0.693147180559945), add (e, poly));
    }

    /** detail::wrightOmegaStart, both lanes. The branch for x >= 8 is the long one (logApprox);
        it is only computed when a lane needs it, and the cubic only when a lane needs that. The
        choice follows the signal's level, so it changes rarely from one sample to the next. */
    inline V wrightOmegaStart (V x) noexcept
    {
        const V belowCut = _mm_cmplt_pd (x, set (-3.34145955276862));
        const V small = _mm_cmplt_pd (x, set (8.0));   // false for NaN, as in the lane solver
        const auto cubic = [x]
        {
            return add (set (0.6313183464296682), mul (x, add (set (0.3631952663804445), mul (x, sub (set (0.04775931364975583), mul (set (0.0013142931498778), x))))));
        };

        switch (_mm_movemask_pd (small))
        {
            case 0:  return sub (x, logApprox (x));
            case 3:  return butNot (cubic(), belowCut);   // 0 below the cut
            default: return butNot (select (small, cubic(), sub (x, logApprox (x))), belowCut);
        }
    }
} // namespace sse2

/** The logarithms PairSolve uses, one lane at a time (here our own two-lane ones): a lane
    solver with these (LaneSolverWith<PairSolveLogarithms>) gives bit for bit what PairSolve
    gives. */
struct PairSolveLogarithms
{
    static double log (double x) noexcept      { return sse2::lane0 (sse2::logarithm (_mm_set1_pd (x))); }
    static double log1p (double x) noexcept    { return sse2::lane0 (sse2::logOnePlus (_mm_set1_pd (x))); }
};

/** Solves the diode pair for both lanes of an incident wave at once; see the top of this file.
    Construction makes the estimate and the bracket, step() one round of the iteration for the
    lanes still running, and the results are read once done() holds. The strings are read at
    construction and in every step, so they must not change in between. */
class PairSolve
{
    using V = sse2::V;

public:
    PairSolve (const LanePairTable& table, const DiodeString& /*forward*/, const DiodeString& /*reverse*/,
               double portResistance, const Lanes2& incidentWave) noexcept
    {
        using namespace sse2;

        a = load (incidentWave);
        const V zero = _mm_setzero_pd();
        const V positive = _mm_cmpgt_pd (a, zero);
        s = &table[_mm_movemask_pd (positive)];
        running = _mm_cmpneq_pd (a, zero);   // a = 0 reflects 0 at once
        negative = butNot (set (-0.0), positive);
        A = abs (a);
        Rport2 = set (2.0 * portResistance);

        // Closed-form estimate from the Wright omega function, refined twice. The values it needs
        // first are picked by the sign mask from the all-forward and all-reverse rows, which is
        // quicker than waiting for the row's address.
        const auto pick = [&] (Lanes2 LanePairStrings::* field)
        {
            return select (positive, load (table[3].*field), load (table[0].*field));
        };

        const V shifted = add (A, pick (&LanePairStrings::cIsRtot));
        const V x = add (mul (shifted, pick (&LanePairStrings::cInvNVt)), pick (&LanePairStrings::cLogTerm));
        V y = wrightOmegaStart (x);
        const V yPlus1 = add (y, set (1.0));
        y = sub (y, div (sub (y, expApprox (sub (x, y))), yPlus1));

        // The conducting string alone at the full source current bounds v from above. This does
        // not depend on the estimate and is only needed at its end, so it runs beside the
        // estimate's chain; issued here, just before the logarithms, it measured fastest (issued
        // at the start, its two calls held up the chain's own instructions; after the
        // logarithms it landed on the chain).
        const V hiArgument = mul (add (mul (A, load (s->cInvRtot)), load (s->oIs)), load (s->cInvIs));
        const V log1pHi = logOnePlus (hiArgument);
        hi = minOf (A, mul (load (s->cNVt), log1pHi));

        // The exact logarithm where y > 0 (always, in practice).
        const V yPositive = _mm_cmpgt_pd (y, zero);
        const V logY = logarithm (y);
        const V refined = sub (y, div (mul (sub (add (y, logY), x), y), add (y, set (1.0))));
        y = select (yPositive, refined, y);

        const V vEst = sub (shifted, mul (load (s->cNVt), y));

        v = butNot (minOf (hi, vEst), _mm_cmplt_pd (vEst, zero));
        v = both (v, running);
        lo = zero;
        k = zero;
    }

    bool done() const noexcept  { return ! sse2::any (running); }

    /** One round for the lanes still running: evaluate f at v, then stop or update v. */
    void step() noexcept
    {
        using namespace sse2;

        const V e1 = expMinusOne (mul (v, load (s->cInvNVt)));
        const V e2 = expMinusOne (mul (v, negate (load (s->oInvNVt))));   // (-v) o.invNVt, the same bits
        const V f = sub (sub (mul (load (s->cIs), e1), mul (load (s->oIs), e2)), mul (sub (A, v), load (s->cInvRtot)));

        const V stop = _mm_or_pd (_mm_cmplt_pd (mul (abs (f), load (s->cRtot)), set (1e-9)),
                                  _mm_cmpeq_pd (k, set (6.0)));
        running = butNot (running, stop);

        const V fPositive = _mm_cmpgt_pd (f, _mm_setzero_pd());
        hi = select (both (running, fPositive), v, hi);
        lo = select (butNot (running, fPositive), v, lo);

        const V e1Plus1 = add (e1, set (1.0));
        const V e2Plus1 = add (e2, set (1.0));
        const V fPrime = add (add (mul (load (s->cIsOverNVt), e1Plus1), mul (load (s->oIsOverNVt), e2Plus1)), load (s->cInvRtot));
        const V dv = div (f, fPrime);
        const V vN = sub (v, dv);

        // A Newton step outside the bracket is rare: only then is the bisection computed.
        const V inside = both (_mm_cmplt_pd (lo, vN), _mm_cmplt_pd (vN, hi));
        const V next = any (butNot (running, inside)) ? select (inside, vN, mul (add (lo, hi), set (0.5))) : vN;
        v = select (running, next, v);
        k = add (k, both (running, set (1.0)));

        // Newton's remaining error after the step just taken, as the lane solver predicts it.
        const V curvature = add (mul (load (s->cCurvature), e1Plus1), mul (load (s->oCurvature), e2Plus1));
        const V predicted = mul (mul (mul (mul (set (0.5), curvature), dv), dv), load (s->cRtot));
        const V converged = both (inside, both (_mm_cmple_pd (abs (dv), load (s->cStepLimit)),
                                                _mm_cmplt_pd (predicted, set (1e-9))));
        running = butNot (running, converged);
    }

    void finish() noexcept
    {
        while (! done())
            step();
    }

    /** The reflected wave of both lanes (Rport without the strings' Rs); 0 where a = 0. */
    Lanes2 reflected() const noexcept
    {
        using namespace sse2;

        const V i = mul (_mm_xor_pd (sub (A, v), negative), load (s->cInvRtot));
        const V b = butNot (sub (a, mul (Rport2, i)), _mm_cmpeq_pd (a, _mm_setzero_pd()));
        Lanes2 out;
        _mm_store_pd (out.v, b);
        return out;
    }

    /** One lane's result, as diode::solveLane reports it (without the bisection count). */
    LaneSolution lane (int index) const noexcept
    {
        alignas (16) double vLanes[2], kLanes[2];
        _mm_store_pd (vLanes, v);
        _mm_store_pd (kLanes, k);
        return { reflected()[index], vLanes[index], (int) kLanes[index], 0 };
    }

private:
    const LanePairStrings* s;
    V a, A, negative, Rport2;
    V lo, hi, v, k;
    V running;   // all bits set in a lane whose iteration goes on
};

#else

/** The portable form's lane solvers take the C library's logarithms. */
using PairSolveLogarithms = LibraryLogarithms;

/** Portable form: two lane solvers stepped in turn (see diode::solveLanePair). */
class PairSolve
{
public:
    PairSolve (const LanePairTable&, const DiodeString& forward, const DiodeString& reverse,
               double portResistance, const Lanes2& incidentWave) noexcept
        : lane0 (incidentWave[0], forward, reverse),
          lane1 (incidentWave[1], forward, reverse),
          Rport (portResistance)
    {
    }

    bool done() const noexcept  { return lane0.done() && lane1.done(); }

    void step() noexcept
    {
        if (! lane0.done())
            lane0.step();

        if (! lane1.done())
            lane1.step();
    }

    void finish() noexcept
    {
        while (! done())
            step();
    }

    Lanes2 reflected() const noexcept   { return { lane0.result (Rport).b, lane1.result (Rport).b }; }

    LaneSolution lane (int index) const noexcept
    {
        auto r = (index == 0 ? lane0 : lane1).result (Rport);
        r.bisections = 0;
        return r;
    }

private:
    LaneSolver lane0, lane1;
    double Rport;
};

#endif

} // namespace KorvaneOD::diode
