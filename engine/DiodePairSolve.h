#pragma once

// The diode pair's solve for both lanes at once.
//
// The readable solve is diode::LaneSolver (DiodeStringPair.h): one lane in plain doubles. Here the
// same steps run on both lanes in one pair of SSE2 registers. Each lane keeps its own branch
// outcomes as a mask (which string conducts, whether y > 0, which side of the bracket moves,
// Newton step or bisection, and whether it has stopped), and a lane that has stopped keeps its
// values while the other goes on. Every operation is the one the lane solver performs, on the
// same operands in the same order (no fused multiply-add, no reassociation), and the exact
// logarithms are the C library's, lane by lane, so each lane gives bit for bit what
// diode::solveLane gives: the same b, the same v and the same number of updates.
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
 #include <emmintrin.h>
#endif

namespace KorvaneOD::diode
{

#if KORVANE_DIODE_PAIR_SSE2

namespace sse2
{
    using V = __m128d;

    inline V set (double x) noexcept                { return _mm_set1_pd (x); }
    inline V load (const Lanes2& x) noexcept        { return _mm_load_pd (x.v); }
    inline V add (V a, V b) noexcept                { return _mm_add_pd (a, b); }
    inline V sub (V a, V b) noexcept                { return _mm_sub_pd (a, b); }
    inline V mul (V a, V b) noexcept                { return _mm_mul_pd (a, b); }
    inline V div (V a, V b) noexcept                { return _mm_div_pd (a, b); }
    inline V both (V a, V b) noexcept               { return _mm_and_pd (a, b); }
    inline V butNot (V a, V notB) noexcept          { return _mm_andnot_pd (notB, a); }   // a and not notB
    inline V abs (V x) noexcept                     { return _mm_andnot_pd (_mm_set1_pd (-0.0), x); }
    inline V negate (V x) noexcept                  { return _mm_xor_pd (x, _mm_set1_pd (-0.0)); }
    inline bool any (V mask) noexcept               { return _mm_movemask_pd (mask) != 0; }

    /** ifTrue in the lanes where mask is set, else ifFalse. */
    inline V select (V mask, V ifTrue, V ifFalse) noexcept
    {
        return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
    }

    // std::max (a, b) is (a < b ? b : a) and std::min (a, b) is (b < a ? b : a); maxpd and
    // minpd return their second operand unless the first wins the comparison, so with the
    // operands swapped they agree with the standard ones for NaN and signed zeros as well.
    inline V maxOf (V a, V b) noexcept              { return _mm_max_pd (b, a); }
    inline V minOf (V a, V b) noexcept              { return _mm_min_pd (b, a); }

    inline double lane0 (V x) noexcept              { return _mm_cvtsd_f64 (x); }
    inline double lane1 (V x) noexcept              { return _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x)); }

    inline __m128i bits (V x) noexcept              { return _mm_castpd_si128 (x); }
    inline V fromBits (__m128i x) noexcept          { return _mm_castsi128_pd (x); }

    /** A whole number 0 <= n < 2^52 held in the low bits of a 64-bit lane, as a double. */
    inline V wholeToDouble (__m128i n) noexcept
    {
        const V twoTo52 = set (0x1p52);
        return sub (fromBits (_mm_or_si128 (n, bits (twoTo52))), twoTo52);
    }

    /** 2 to the power of a whole number l (a double, -1022 <= l <= 1023), from the exponent field. */
    inline V twoToThe (V l) noexcept
    {
        // l + 1023 lands in the low bits of 2^52 + l + 1023; shifting by 52 leaves exactly it in
        // the exponent field.
        return fromBits (_mm_slli_epi64 (bits (add (l, set (0x1p52 + 1023.0))), 52));
    }

    /** detail::expMinusOne, both lanes. */
    inline V expMinusOne (V x) noexcept
    {
        const V shifter = set (0x1.8p52);

        x = minOf (maxOf (x, set (-700.0)), set (700.0));

        const V shifted = add (mul (x, set (1.4426950408889634)), shifter);
        const V n = sub (shifted, shifter);
        const V r = sub (sub (x, mul (n, set (0x1.62e42fee00000p-1))), mul (n, set (0x1.a39ef35793c76p-33)));

        const V r2 = mul (r, r);
        const V r4 = mul (r2, r2);
        const V r8 = mul (r4, r4);
        const V q0 = add (add (set (1.0 / 2.0), mul (set (1.0 / 6.0), r)), mul (add (set (1.0 / 24.0), mul (set (1.0 / 120.0), r)), r2));
        const V q1 = add (add (set (1.0 / 720.0), mul (set (1.0 / 5040.0), r)), mul (add (set (1.0 / 40320.0), mul (set (1.0 / 362880.0), r)), r2));
        const V q2 = add (add (set (1.0 / 3628800.0), mul (set (1.0 / 39916800.0), r)), mul (add (set (1.0 / 479001600.0), mul (set (1.0 / 6227020800.0), r)), r2));
        const V expm1R = add (r, mul (r2, add (add (q0, mul (q1, r4)), mul (q2, r8))));

        // 2^n: the integer n sits in the low bits of shifted; moving it into the exponent field
        // with 1023 added is (bits (shifted) - bits (shifter) + 1023) << 52, done in one add.
        const __m128i exponentBias = _mm_set1_epi64x ((long long) (1023 - (std::int64_t) detail::bitsOf (0x1.8p52)));
        const V scale = fromBits (_mm_slli_epi64 (_mm_add_epi64 (bits (shifted), exponentBias), 52));
        return add (sub (scale, set (1.0)), mul (scale, expm1R));
    }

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
        const int runningLanes = _mm_movemask_pd (running);
        const V log1pHi = _mm_unpacklo_pd (_mm_set_sd ((runningLanes & 1) != 0 ? std::log1p (lane0 (hiArgument)) : 0.0),
                                           _mm_set_sd ((runningLanes & 2) != 0 ? std::log1p (lane1 (hiArgument)) : 0.0));
        hi = minOf (A, mul (load (s->cNVt), log1pHi));

        // The exact logarithm where y > 0 (always, in practice), lane by lane. The lanes travel
        // in registers: two scalar stores read back as one vector would stall the load.
        const V yPositive = _mm_cmpgt_pd (y, zero);
        const int logLanes = _mm_movemask_pd (both (yPositive, running));
        const V logY = _mm_unpacklo_pd (_mm_set_sd ((logLanes & 1) != 0 ? std::log (lane0 (y)) : 0.0),
                                        _mm_set_sd ((logLanes & 2) != 0 ? std::log (lane1 (y)) : 0.0));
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
        const V e2 = expMinusOne (mul (negate (v), load (s->oInvNVt)));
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
