#pragma once

#include "CircuitParts.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Knob positions (0 .. 1) to part values. The tables were measured on the pedal's pots;
// between measured positions the value runs on a straight line, outside them it is held.
namespace KorvaneOD::Tapers
{

template <std::size_t N>
struct Table
{
    static_assert (N >= 2, "a taper needs at least two rows");
    static constexpr std::size_t size = N;

    std::array<double, N> positions; // strictly rising
    std::array<double, N> values;
};

// Gain pot, ohms.
inline constexpr Table<5> kGain {
    { 0.002319473684210526, 0.249626, 0.49920705882352945, 0.7488599999999999, 0.995652 },
    { 64.35807513200545, 3501.5684860783867, 7827.273395107133, 32003.667106679884, 50561.001422056856 }
};

// Body pot, ohms; falls as the knob rises.
inline constexpr Table<5> kFat {
    { 0.0023400000000000005, 0.24962299999999998, 0.4994316000000001, 0.7494489999999999, 0.99737 },
    { 22015.779375723603, 12629.43927850782, 3262.694088725948, 1427.2076663847413, 0.9466174166135102 }
};

// Tone pot: fraction of the track on the shunt side.
inline constexpr Table<9> kTone {
    { 0.0029, 0.12453, 0.24964, 0.37446, 0.49956, 0.62467, 0.7492, 0.87431, 0.9972879629629633 },
    { 0.2649530238420084, 0.30761397229985754, 0.4201319630594751, 0.5238670557267702,
      0.6280998424256087, 0.7299826838454406, 0.84254821328503, 0.9565749922930733, 0.999945804148854 }
};

// Volume pot: fraction of the track.
inline constexpr Table<5> kVolume {
    { 0.0, 0.24904, 0.49956, 0.74948, 0.9974973015873012 },
    { 0.0, 0.21282877610003909, 0.5081261826992249, 0.7999812982279824, 0.9999339286181215 }
};

// Reciprocal of the engine's fixed input scale (7.167584718268813), folded into the Volume law
// so that the overall level through the pedal matches the hardware.
inline constexpr double kInputScaleReciprocal = 0.13951701156055957;

// Push law: 1 / (pushR + kPushSeries) rises linearly from the open value at hot = 0
// to 1 / kPushSeries at hot = 1.
inline constexpr double kPushOpen = 2.2e7;
inline constexpr double kPushSlope = 0.0017587080086606658;
inline constexpr double kPushOffset = 4.5453370723492916e-8;
inline constexpr double kPushSeries = 568.5845239758524;

// Piecewise-linear lookup with held ends. A NaN position compares false everywhere and so
// lands on the first row, which keeps the circuit on a defined part value.
template <std::size_t N>
constexpr double lookup (const Table<N>& table, double p) noexcept
{
    const auto& x = table.positions;
    const auto& y = table.values;

    if (! (p > x[0]))
        return y[0];

    if (p >= x[N - 1])
        return y[N - 1];

    std::size_t k = 1;
    while (x[k] < p)
        ++k;

    return (y[k] - y[k - 1]) * ((p - x[k - 1]) / (x[k] - x[k - 1])) + y[k - 1];
}

// Gain pot plus its fixed series resistor, ohms.
inline double gainResistance (double gain) noexcept
{
    return std::max (0.0, lookup (kGain, gain)) + Parts::kGainFixed;
}

// Body resistor, ohms; kept above zero so the network never shorts.
inline double bodyResistance (double fat) noexcept
{
    return std::max (1e-6, lookup (kFat, fat));
}

// Push resistor, ohms: kPushOpen at hot <= 0, 0 at hot >= 1.
inline double pushResistance (double hot) noexcept
{
    const double r = hot < 0.0 ? kPushOpen
                               : 1.0 / (std::min (1.0, hot) * kPushSlope + kPushOffset) - kPushSeries;
    return std::max (0.0, r);
}

struct ToneLegs
{
    double legA; // shunt side, ohms
    double legB; // series side, ohms
};

// The two legs of the tone pot, each at least 1 ohm.
inline ToneLegs toneLegs (double tone) noexcept
{
    double f = lookup (kTone, tone);
    f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);

    return { std::max (1.0, f * Parts::kToneTrack), std::max (1.0, (1.0 - f) * Parts::kToneTrack) };
}

// Output factor of the Volume pot as a divider (never exactly 0), including the
// undo of the input scale.
inline double volumeFactor (double volume) noexcept
{
    const double l = lookup (kVolume, volume);
    const double a = std::max (1.0, l * Parts::kVolumePot);
    const double b = std::max (1.0, (1.0 - l) * Parts::kVolumePot);
    return a / (b + a) * kInputScaleReciprocal;
}

} // namespace KorvaneOD::Tapers
