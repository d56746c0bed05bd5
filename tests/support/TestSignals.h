#pragma once

// Test material shared by the engine, plug-in and host tests and the benchmarks: pi, sines and
// plucked strings. Plain functions of time or sample index, no framework, so that every test
// binary (the host tests build their own copy of the framework) and every benchmark can use them.

#include <cmath>

namespace KorvaneOD::test
{

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2.0 * kPi;

/** Sample n of a unit sine of the given frequency at the given sample rate, with a phase offset
    in radians. */
inline double sine (double frequency, double n, double sampleRate, double phase = 0.0) noexcept
{
    return std::sin (kTwoPi * frequency * n / sampleRate + phase);
}

/** A plucked string u seconds after the pluck: six partials of f0, the k-th at level 1 / k,
    each decaying k times as fast as the fundamental, whose envelope is exp (-decay u). */
inline double pluckedString (double f0, double u, double decay) noexcept
{
    double s = 0.0;

    for (int k = 1; k <= 6; ++k)
        s += std::sin (kTwoPi * f0 * k * u + 0.3 * k) * std::exp (-u * decay * k) / k;

    return s;
}

/** A string of the given level plucked at start seconds, silent before; t is the time in seconds. */
inline double pluck (double t, double start, double f0, double level, double decay = 3.0) noexcept
{
    if (t < start)
        return 0.0;

    return level * pluckedString (f0, t - start, decay);
}

/** A two-second guitar loop at time t (seconds, any value >= 0): a new pluck every half second,
    four notes in turn, different notes on channel 0 and channel 1. Clips hard at high gain and
    decays to near silence before the next note. */
inline double guitarLoop (int channel, double t) noexcept
{
    constexpr double notes[2][4] = { { 110.0, 146.83, 196.0, 164.81 }, { 82.41, 123.47, 98.0, 130.81 } };

    const int note = (int) (t / 0.5);
    const double u = t - 0.5 * note;
    return 0.5 * pluckedString (notes[channel & 1][note & 3], u, 4.0);
}

} // namespace KorvaneOD::test
