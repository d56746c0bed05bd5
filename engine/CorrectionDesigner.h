#pragma once

#include <array>
#include <complex>

namespace KorvaneOD
{

// Four values that summarise the first gain stage's network for the correction design.
struct CorrectionElements
{
    double feedbackR; // ohm, feedback resistance
    double groundR;   // ohm, real part of the input network's impedance at 6 kHz
    double groundC;   // F, series capacitance giving the input network's reactance at 6 kHz
    double loadR;     // ohm, tone network loading the stage
};

// A design: scale x section 1 x section 2 x wp / (s + wp), where a section is
// (hp (s/w)^2 + bp (s/w) + lp) / ((s/w)^2 + k (s/w) + 1).
struct CorrectionSections
{
    double scale;
    double w1, k1, hp1, bp1, lp1;
    double w2, k2, hp2, bp2, lp2;
    double wp;

    // Unity gain everywhere; the runtime filter turns it into an exact pass-through.
    static constexpr CorrectionSections neutral() noexcept
    {
        return { 1.0, 0.0, 2.0, 1.0, 0.0, 0.0, 0.0, 2.0, 1.0, 0.0, 0.0, 1e30 };
    }
};

// Designs the filter that turns the circuit model's ideal first amplifier stage into one with
// finite open-loop gain: H(s) = A0 N(s) / D(s), order five, factored into two biquads and a
// one-pole by finding the poles numerically. Runs on the render thread: no allocation.
class CorrectionDesigner
{
public:
    double prewarp = 384000.0;                  // bilinear constant K used by the runtime filter
    std::array<std::complex<double>, 5> roots {}; // poles of the last success (units of 1e5 rad/s), solver order
    bool warm = false;                          // roots may seed the next solve
    CorrectionSections lastGood = CorrectionSections::neutral();
    CorrectionSections fallback = CorrectionSections::neutral();
    bool lastGoodValid = false;
    bool fallbackValid = false;

    // Sweeps the root finder needed in the last run that converged (warm or cold).
    int lastSweeps = 0;

    // Element values from the Gain and Body taper resistances, the Push resistance and
    // the Tone taper fraction. Depends on its arguments only.
    static CorrectionElements elements (double gainR, double fatR, double pushR, double tone) noexcept;

    // The series capacitance that gives a reactance imZ (ohm) at 6 kHz. A reactance that is not
    // capacitive (imZ >= -1e-12) is treated as a 1 pF-equivalent limit so the result stays finite.
    static double groundCapacitance (double imZ) noexcept;

    // The results of attempt().
    static constexpr int kDesigned = 0;     // out written
    static constexpr int kNotSolved = 1;    // non-finite input or coefficients, or the cold-start solver failed
    static constexpr int kDoesNotFit = 2;   // the roots do not fit two real-coefficient sections and a real pole

    // Designs in four steps: the polynomial, its poles, their pairing, the sections. On failure
    // out is untouched and the warm start is dropped.
    int attempt (const CorrectionElements& e, CorrectionSections& out) noexcept;

    // Always returns a usable design: the design, a design for slightly scaled elements,
    // the last good design, the fallback design or the neutral design.
    CorrectionSections solve (const CorrectionElements& e) noexcept;

private:
    // The one way out of a failed attempt: the warm start is no longer trusted.
    int fail (int code) noexcept;

    // The roots of z^5 + a4 z^4 + ... + a0 (monic = a0 .. a4), from the warm start when there is
    // one and it converges, else from a cold start. False when the cold start fails too.
    bool findPoles (const std::array<double, 5>& monic, std::array<std::complex<double>, 5>& found) noexcept;
};

// Correction elements for normalised control positions, from the same tapers and Push law
// the circuit uses.
CorrectionElements correctionElementsFor (double gain, double fat, double hot, double tone) noexcept;

} // namespace KorvaneOD
