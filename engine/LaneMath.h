#pragma once

// Two-lane (SSE2) building blocks of the diode pair's solve, and faithful e^x - 1, ln x and
// ln (1 + x) for both lanes of a register at once.
//
// The three functions are faithful: the result is one of the two doubles on either side of the
// exact value (within 1 ulp; nearly always the nearer one). They run without branches on the
// lanes' values except for a rarely taken one around arguments outside the solve's ranges, so a
// lane never waits for the other and nothing is called: a call would also make the compiler
// spill every register the solve holds.
//
//   expMinusOne: any argument. What the solve feeds it: v / nVt and -v / nVt with 0 <= v <= the
//     bracket's top, so |x| stays below about 60. -1 below -700 (the exact value rounds to -1
//     there), +inf above about 709.78, NaN for NaN.
//   logarithm: any argument; the solve feeds the Wright-omega estimate y > 2^-130 (only its
//     lanes with y > 0 are used). Subnormals are scaled first; 0 gives -inf, a negative number
//     or NaN gives NaN, +inf gives +inf.
//   logOnePlus: any argument; the solve feeds (A / Rtot + o.Is) / c.Is, which is at least
//     o.Is / c.Is (about 0.156) and grows with the wave. -1 gives -inf, below -1 NaN.
// Zeros come back as +0 whatever their sign.
//
// Every operation is an IEEE double operation of SSE2, with no fused multiply-add, so the
// results are the same on every x86-64 processor.

#include <emmintrin.h>

#include <cstdint>

namespace KorvaneOD::diode::sse2
{

using V = __m128d;

inline V set (double x) noexcept                { return _mm_set1_pd (x); }
inline V add (V a, V b) noexcept                { return _mm_add_pd (a, b); }
inline V sub (V a, V b) noexcept                { return _mm_sub_pd (a, b); }
inline V mul (V a, V b) noexcept                { return _mm_mul_pd (a, b); }
inline V div (V a, V b) noexcept                { return _mm_div_pd (a, b); }
inline V both (V a, V b) noexcept               { return _mm_and_pd (a, b); }
inline V either (V a, V b) noexcept             { return _mm_or_pd (a, b); }
inline V butNot (V a, V notB) noexcept          { return _mm_andnot_pd (notB, a); }   // a and not notB
inline V abs (V x) noexcept                     { return _mm_andnot_pd (_mm_set1_pd (-0.0), x); }
inline V negate (V x) noexcept                  { return _mm_xor_pd (x, _mm_set1_pd (-0.0)); }
inline bool any (V mask) noexcept               { return _mm_movemask_pd (mask) != 0; }
inline bool all (V mask) noexcept               { return _mm_movemask_pd (mask) == 3; }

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

/** hi + lo = a + b exactly, where a's exponent is at least b's (or a is 0). */
inline void quickTwoSum (V a, V b, V& hi, V& lo) noexcept
{
    hi = add (a, b);
    lo = add (sub (a, hi), b);
}

/** hi + lo = a + b exactly, for any a and b. */
inline void twoSum (V a, V b, V& hi, V& lo) noexcept
{
    hi = add (a, b);
    const V bPart = sub (hi, a);
    lo = add (sub (a, sub (hi, bPart)), sub (b, bPart));
}

//==============================================================================
namespace detail
{
    /** e^x - 1 for |x| <= 700 or NaN, or, with far set, for x held to [-700, 710]; see
        expMinusOne. */
    template <bool far>
    inline V expMinusOneHeld (V x) noexcept
    {
        constexpr double invLn2 = 1.4426950408889634;
        constexpr double ln2Hi = 0x1.62e42fee00000p-1;   // the low 21 bits are zero: n ln2Hi is exact
        constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
        constexpr double shifter = 0x1.8p52;            // adding it rounds to a whole number

        const V n = sub (add (mul (x, set (invLn2)), set (shifter)), set (shifter));
        const V rHi = sub (x, mul (n, set (ln2Hi)));    // exact
        const V nLo = mul (n, set (ln2Lo));
        const V r = sub (rHi, nLo);
        const V c = sub (sub (rHi, r), nLo);             // r + c is the reduced argument
        const V r2 = mul (r, r);

        // r^3 (1/3! + r/4! + ... + r^11/14!), in a shallow tree.
        const V r4 = mul (r2, r2);
        const V r8 = mul (r4, r4);
        const auto pair = [r] (double lo, double hi) { return add (set (lo), mul (set (hi), r)); };
        const V q0 = add (pair (1.0 / 6.0, 1.0 / 24.0), mul (pair (1.0 / 120.0, 1.0 / 720.0), r2));
        const V q1 = add (pair (1.0 / 5040.0, 1.0 / 40320.0), mul (pair (1.0 / 362880.0, 1.0 / 3628800.0), r2));
        const V q2 = add (pair (1.0 / 39916800.0, 1.0 / 479001600.0), mul (pair (1.0 / 6227020800.0, 1.0 / 87178291200.0), r2));
        const V tail = mul (mul (r2, r), add (add (q0, mul (q1, r4)), mul (q2, r8)));

        // 1 - 2^-n as a pair (2^-n held to 2^-1000 for large n, far below the last place there).
        const V t = twoToThe (far ? maxOf (negate (n), set (-1000.0)) : negate (n));
        V one, oneError;
        twoSum (set (1.0), negate (t), one, oneError);

        // (1 - 2^-n) + r + r^2 / 2: |1 - 2^-n| >= 1/2 > |r| unless n = 0, where it is 0.
        V b, bError, s, sError;
        quickTwoSum (one, r, b, bError);
        quickTwoSum (b, mul (r2, set (0.5)), s, sError);

        const V low = add (add (add (sError, bError), oneError), add (c, mul (c, r)));
        const V sum = add (s, add (low, tail));

        if (! far)
            return mul (sum, twoToThe (n));

        // 2^n; for n = 1024 (x above 1024.5 ln2) in two steps, of which the second may overflow.
        const V result = mul (sum, twoToThe (minOf (n, set (1023.0))));
        return select (_mm_cmpgt_pd (n, set (1023.0)), mul (result, set (2.0)), result);
    }
}

/** e^x - 1, faithful, both lanes.

    x = n ln2 + r with |r| <= ln2 / 2, where ln2 is split in two so that r and what its rounding
    lost (c) are both known exactly. Then e^x - 1 = 2^n (1 - 2^-n + e^(r + c) - 1), and
    e^(r + c) - 1 = r + r^2 / 2 + (r^3 / 6 + ... + r^14 / 14!) + c (1 + r) to well below the
    last place. The large terms 1 - 2^-n, r and r^2 / 2 are summed without error (r^2 rounded
    once, which costs at most a sixteenth of an ulp), everything small is added to their low
    parts, and the sum is rounded once before the exact scaling by 2^n: 0.73 ulp at most over
    the tests' arguments. Arguments are held to [-700, 710] (the exact value rounds to -1 below,
    and overflows above); only when a lane needs that, so that the solve's own arguments go
    straight to the reduction.
    The scalar diode::detail::expMinusOne performs the same operations on one lane. */
inline V expMinusOne (V x) noexcept
{
    if (any (_mm_cmpgt_pd (abs (x), set (700.0))))
        return detail::expMinusOneHeld<true> (minOf (maxOf (x, set (-700.0)), set (710.0)));   // a NaN stays NaN

    return detail::expMinusOneHeld<false> (x);
}

//==============================================================================
namespace detail
{
    /** ln u + correction for finite u >= 2^-1022, where the correction is far below ln u's last
        place (0 for ln u itself, what rounding 1 + x lost divided by it for ln (1 + x)).

        u = 2^k m with sqrt(2)/2 <= m < sqrt(2), f = m - 1 (exact), s = f / (2 + f); then
        ln m = 2 atanh s = f - (f^2 / 2 - s (f^2 / 2 + R)) with R a polynomial in s^2 fitted for
        this range (fdlibm's), and ln u = k ln2 + ln m with ln2 in two parts, where k ln2Hi + f
        is summed without error and the rest added to it. */
    inline V logarithmOfNormal (V u, V correction, double exponentOffset = 0.0) noexcept
    {
        constexpr double ln2Hi = 0x1.62e42fee00000p-1;
        constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
        constexpr double lg1 = 0x1.5555555555593p-1, lg2 = 0x1.999999997fa04p-2,
                         lg3 = 0x1.2492494229359p-2, lg4 = 0x1.c71c51d8e78afp-3,
                         lg5 = 0x1.7466496cb03dep-3, lg6 = 0x1.39a09d078c69fp-3,
                         lg7 = 0x1.2f112df3e5244p-3;

        const __m128i ub = bits (u);
        const V k0 = sub (wholeToDouble (_mm_srli_epi64 (ub, 52)), set (1023.0 - exponentOffset));   // u > 0: no sign bit
        const V m0 = fromBits (_mm_or_si128 (_mm_and_si128 (ub, _mm_set1_epi64x ((long long) 0x000FFFFFFFFFFFFFull)),
                                             _mm_set1_epi64x ((long long) 0x3FF0000000000000ull)));   // [1, 2)

        const V upper = _mm_cmpge_pd (m0, set (0x1.6a09cp0));
        const V m = select (upper, mul (m0, set (0.5)), m0);
        const V k = add (k0, both (upper, set (1.0)));
        const V f = sub (m, set (1.0));
        const V s = div (f, add (m, set (1.0)));   // m + 1 rounds as 2 + f would

        const V z = mul (s, s);
        const V w = mul (z, z);
        const V w2 = mul (w, w);
        const V t1 = mul (w, add (add (set (lg2), mul (w, set (lg4))), mul (w2, set (lg6))));
        const V t2 = mul (z, add (add (set (lg1), mul (w, set (lg3))), mul (w2, add (set (lg5), mul (w, set (lg7))))));
        const V R = add (t2, t1);

        // k ln2Hi + f without rounding (both are known early), then the small rest.
        V head, headError;
        twoSum (mul (k, set (ln2Hi)), f, head, headError);
        const V kLo = add (mul (k, set (ln2Lo)), correction);
        const V halfF2 = mul (mul (f, set (0.5)), f);
        const V rest = sub (halfF2, add (mul (s, add (halfF2, R)), kLo));
        return add (head, sub (headError, rest));
    }

    /** What logarithm gives outside the normal positive numbers: for 0, for x < 0 or NaN, for
        +inf; x itself (scaled by 2^54 in result) for a subnormal. */
    inline V logarithmOfOther (V x, V result, V correction) noexcept
    {
        const V zero = _mm_setzero_pd();
        const V subnormal = both (_mm_cmpgt_pd (x, zero), _mm_cmplt_pd (x, set (0x1p-1022)));

        if (any (subnormal))
        {
            result = select (subnormal, logarithmOfNormal (mul (x, set (0x1p54)), correction, -54.0), result);
        }

        const V special = select (_mm_cmpeq_pd (x, zero), set (-__builtin_inf()),
                                  select (_mm_cmplt_pd (x, zero), set (__builtin_nan ("")), add (x, x)));
        const V normal = both (_mm_cmpge_pd (x, set (0x1p-1022)), _mm_cmplt_pd (x, set (__builtin_inf())));
        return select (either (normal, subnormal), result, special);
    }
}

/** ln x, faithful, both lanes. */
inline V logarithm (V x) noexcept
{
    const V zero = _mm_setzero_pd();
    V result = detail::logarithmOfNormal (x, zero);

    // Zero, negative, subnormal, infinite or NaN: never in the solve.
    if (! all (both (_mm_cmpge_pd (x, set (0x1p-1022)), _mm_cmplt_pd (x, set (__builtin_inf())))))
        result = detail::logarithmOfOther (x, result, zero);

    return result;
}

/** ln (1 + x), faithful, both lanes: ln u for u = 1 + x rounded, plus what the rounding lost
    divided by u. */
inline V logOnePlus (V x) noexcept
{
    V u, lost;
    twoSum (set (1.0), x, u, lost);
    const V correction = div (lost, u);
    V result = detail::logarithmOfNormal (u, correction);

    // 1 + x zero, negative, infinite or NaN: never in the solve (there x >= 0.15).
    if (! all (both (_mm_cmpge_pd (u, set (0x1p-1022)), _mm_cmplt_pd (u, set (__builtin_inf())))))
        result = detail::logarithmOfOther (u, result, correction);

    return result;
}

} // namespace KorvaneOD::diode::sse2
