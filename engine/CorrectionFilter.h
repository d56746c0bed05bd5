#pragma once

#include "CorrectionDesigner.h"
#include "Lanes2.h"

#include <algorithm>
#include <cmath>

namespace KorvaneOD
{

// Runtime form of a correction design: two trapezoidal (TPT) state-variable sections and a
// trapezoidal one-pole, all discretised with the same bilinear constant K.
struct CorrectionCoefficients
{
    double scale;
    double g1, k1, h1, hp1, bp1, lp1;
    double g2, k2, h2, hp2, bp2, lp2;
    double gp, gpNorm;

    // Pass-through: both sections output their high-pass with g = 0, the one-pole has gpNorm 1.
    static constexpr CorrectionCoefficients neutral() noexcept
    {
        return { 1.0, 0.0, 2.0, 1.0, 1.0, 0.0, 0.0, 0.0, 2.0, 1.0, 1.0, 0.0, 0.0, 1e30, 1.0 };
    }

    // Recomputes h1, h2 and gpNorm from the other values. Interpolating these instead would
    // leave the sections' resolved feedback inconsistent with their g and k.
    void updateDerived() noexcept
    {
        h1 = 1.0 / ((k1 * g1 + 1.0) + g1 * g1);
        h2 = 1.0 / ((k2 * g2 + 1.0) + g2 * g2);
        gpNorm = gp / (gp + 1.0);
    }

    static CorrectionCoefficients fromSections (const CorrectionSections& s, double K) noexcept
    {
        CorrectionCoefficients c {};
        c.scale = s.scale;
        c.g1 = s.w1 / K;
        c.k1 = s.k1;
        c.hp1 = s.hp1;
        c.bp1 = s.bp1;
        c.lp1 = s.lp1;
        c.g2 = s.w2 / K;
        c.k2 = s.k2;
        c.hp2 = s.hp2;
        c.bp2 = s.bp2;
        c.lp2 = s.lp2;
        c.gp = s.wp / K;
        c.updateDerived();
        return c;
    }

    // Straight line from one design to the next at t in 0 .. 1 (twelve values), then the
    // derived values for the point reached.
    static CorrectionCoefficients interpolate (const CorrectionCoefficients& from,
                                               const CorrectionCoefficients& to, double t) noexcept
    {
        const auto lerp = [t] (double a, double b) { return a + (b - a) * t; };

        CorrectionCoefficients c {};
        c.scale = lerp (from.scale, to.scale);
        c.g1 = lerp (from.g1, to.g1);
        c.k1 = lerp (from.k1, to.k1);
        c.hp1 = lerp (from.hp1, to.hp1);
        c.bp1 = lerp (from.bp1, to.bp1);
        c.lp1 = lerp (from.lp1, to.lp1);
        c.g2 = lerp (from.g2, to.g2);
        c.k2 = lerp (from.k2, to.k2);
        c.hp2 = lerp (from.hp2, to.hp2);
        c.bp2 = lerp (from.bp2, to.bp2);
        c.lp2 = lerp (from.lp2, to.lp2);
        c.gp = lerp (from.gp, to.gp);
        c.updateDerived();
        return c;
    }
};

// Filter memory: the two states of each section and the one-pole state. T is double for one
// lane, or Lanes2 for two lanes side by side, so that both lanes are filtered by the same
// instructions.
template <typename T>
struct CorrectionStateT
{
    T s1a {}, s2a {}; // section 1
    T s1b {}, s2b {}; // section 2
    T sp {};          // one-pole
};

using CorrectionLaneState = CorrectionStateT<double>;

// One sample through the cascade (each lane of T on its own, with the same operations).
template <typename T>
inline T processCorrection (const CorrectionCoefficients& c, CorrectionStateT<T>& st, T x) noexcept
{
    x = c.scale * x;

    const T hpA = (x - (c.g1 + c.k1) * st.s1a - st.s2a) * c.h1;
    const T bpA = c.g1 * hpA + st.s1a;
    const T lpA = c.g1 * bpA + st.s2a;
    st.s1a = c.g1 * hpA + bpA;
    st.s2a = c.g1 * bpA + lpA;
    const T y1 = c.hp1 * hpA + c.bp1 * bpA + c.lp1 * lpA;

    const T hpB = (y1 - (c.g2 + c.k2) * st.s1b - st.s2b) * c.h2;
    const T bpB = c.g2 * hpB + st.s1b;
    const T lpB = c.g2 * bpB + st.s2b;
    st.s1b = c.g2 * hpB + bpB;
    st.s2b = c.g2 * bpB + lpB;
    const T y2 = c.hp2 * hpB + c.bp2 * bpB + c.lp2 * lpB;

    const T v = (y2 - st.sp) * c.gpNorm;
    const T y = v + st.sp;
    st.sp = y + v;
    return y;
}

// Lane 0 alone of a two-lane filter memory; lane 1's memory is left as it is.
inline double processCorrectionLane0 (const CorrectionCoefficients& c, CorrectionStateT<Lanes2>& st, double x) noexcept
{
    CorrectionLaneState lane { st.s1a[0], st.s2a[0], st.s1b[0], st.s2b[0], st.sp[0] };
    const double y = processCorrection (c, lane, x);
    st.s1a[0] = lane.s1a;
    st.s2a[0] = lane.s2a;
    st.s1b[0] = lane.s1b;
    st.s2b[0] = lane.s2b;
    st.sp[0] = lane.sp;
    return y;
}

// Base-rate samples between redesigns while a control moves: 32 around 48 kHz, scaled by
// powers of two with the rate so the redesign cost per second stays about the same
// (never below 4, never above 4096).
inline int correctionUpdateInterval (double sampleRate) noexcept
{
    double r = sampleRate / 48000.0;
    int interval = 32;

    for (int i = 0; i < 7 && r > 1.5; ++i)
    {
        r *= 0.5;
        interval *= 2;
    }

    if (r < 0.75)
    {
        for (;;)
        {
            const bool last = interval <= 9;
            interval >>= 1;
            r *= 2.0;

            if (r >= 0.75 || last)
                break;
        }
    }

    return interval;
}

// Bilinear constant for the oversampled rate, prewarped so that the digital response matches
// the analog design exactly at the corner (10 kHz, or 0.4 of the rate when that is lower).
inline double correctionPrewarp (double osRate) noexcept
{
    constexpr double pi = 3.141592653589793;
    const double corner = std::min (0.4 * osRate, 10000.0);
    return 2.0 * pi * corner / std::tan (pi * corner / osRate);
}

} // namespace KorvaneOD
