#pragma once

// The pedal's fixed part values (ohms, farads), measured on the hardware. The circuit model, the
// taper laws and the correction designer all read them from here.
namespace KorvaneOD::Parts
{

// Input coupling: the capacitor and the bias resistor that form the very low input high-pass.
inline constexpr double kInputCoupling = 1.6499999984570417e-7;
inline constexpr double kInputBias = 493500.0;

// Gain network: from the first amplifier's inverting input to ground.
inline constexpr double kR1 = 860.9999762947227;
inline constexpr double kC1 = 9.715391746925148e-08;
inline constexpr double kC2 = 4.469937236723718e-07;    // in series with the Body pot
inline constexpr double kR3 = 1044.327430910678;
inline constexpr double kC3 = 9.690260245311259e-08;
inline constexpr double kR4 = 1248.1287824236945;
inline constexpr double kC4 = 2.0958680063779048e-07;

// Feedback path: the fixed resistor in series with the Gain pot, and the feedback capacitor.
inline constexpr double kGainFixed = 4804.892398622793;
inline constexpr double kCf = 2.4199999677303522e-11;

// Tone and Volume network.
inline constexpr double kCin = 3.7600025329888088e-06;
inline constexpr double kR5 = 89.34895941222273;
inline constexpr double kCt = 5.169984802770889e-08;
inline constexpr double kToneTrack = 11816.202418223651;  // whole track of the tone pot
inline constexpr double kVolumePot = 119999.9999635328;   // whole track of the Volume pot

} // namespace KorvaneOD::Parts
