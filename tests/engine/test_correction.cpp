/*
 * Checks the correction stage end to end: knob settings become four element values, the designer
 * finds the stage's five poles and splits them into two second-order sections and a first-order
 * pole, and the runtime filter runs that design through the bilinear map. Data flows from
 * correctionElementsFor or CorrectionDesigner::elements, to CorrectionElements, to attempt or
 * solve, to CorrectionSections, to CorrectionCoefficients::fromSections with a prewarp constant,
 * and finally to processCorrection on a CorrectionLaneState. A designer carries state between
 * calls (warm, roots, lastSweeps, lastGood, fallback), so several tests set those fields by hand
 * and then watch how they change. Reference responses are rebuilt here from the network's factors
 * or from the filter's own state-space form.
 */
#include "AllocationCounter.h"
#include "CorrectionDesigner.h"
#include "CorrectionFilter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
using KorvaneOD::CorrectionCoefficients;
using KorvaneOD::CorrectionDesigner;
using KorvaneOD::CorrectionElements;
using KorvaneOD::CorrectionLaneState;
using KorvaneOD::CorrectionSections;
using Complex = std::complex<double>;
using KorvaneOD::test::kPi;

// NaN and infinity are written into element fields and warm-start roots to drive the failure and
// cold-start paths.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The first gain stage, written out here on its own so the test's reference does not share
// constants with the designer.
namespace stage
{
    constexpr double A0 = 114746.62115697219;
    constexpr double T1 = 0.0054752793480300445;
    constexpr double T2 = 1.986725309626543e-8;
    constexpr double Ro = 95.74529100878571;
    constexpr double Cf = 2.4199999677303522e-11;
    constexpr double Ct = 5.169984802770889e-08;
    constexpr double tx = 4.950016994522983e-6;
    // Angular frequency of 6 kHz, where the input network is reduced to one ground resistance and
    // capacitance.
    constexpr double omega = 2.0 * kPi * 6000.0;
} // namespace stage

// The default settings (Gain 0.5, Body 0.5, Push 0, Tone 0.5) as element inputs.
const CorrectionElements kDefaultElements =
    CorrectionDesigner::elements (7904.06182780947, 3258.52121722797, 2.2e7, 0.6284581547125939);

// Reference: the finite-gain stage over the ideal one, H(s) = A0 N(s) / (A0 N(s) + (1 + T1 s + T2 s^2) Q(s)),
// straight from the network's factors rather than from polynomial coefficients.
Complex stageResponse (const CorrectionElements& e, Complex s)
{
    using namespace stage;
    // Three time constants: feedback resistance with Cf, the ground RC, and the load resistance
    // with Ct; N(s) is the product of their first-order factors.
    const double ta = e.feedbackR * Cf;
    const double tb = e.groundR * e.groundC;
    const double tc = e.loadR * Ct;
    const Complex one { 1.0, 0.0 };

    const Complex n = (one + ta * s) * (one + tb * s) * (one + tc * s);
    // Q(s) repeats N's factors with tx added to the third time constant, plus a cross term that is
    // proportional to groundC s.
    const Complex q = (one + ta * s) * (one + tb * s) * (one + (tc + tx) * s)
                    + e.groundC * s * (e.feedbackR * (one + (tc + tx) * s) + Ro * (one + ta * s) * (one + tc * s));
    // The poles are the roots of this denominator; as A0 grows the ratio tends to 1 wherever N is
    // nonzero.
    return A0 * n / (A0 * n + (one + T1 * s + T2 * s * s) * q);
}

// A normalised second-order section with x = s/w. Here k is 1/Q: below 2 the poles are a complex
// pair, and at 2 or above they are real. The hp, bp and lp weights mix the numerator.
Complex sectionResponse (double w, double k, double hp, double bp, double lp, Complex s)
{
    const Complex x = s / w;
    return (hp * x * x + bp * x + lp) / (x * x + k * x + 1.0);
}

// Cascade of the overall scale, both sections and a one-pole lowpass at wp; at s = 0 it reduces to
// scale * lp1 * lp2.
Complex designResponse (const CorrectionSections& d, Complex s)
{
    return d.scale * sectionResponse (d.w1, d.k1, d.hp1, d.bp1, d.lp1, s)
         * sectionResponse (d.w2, d.k2, d.hp2, d.bp2, d.lp2, s) * (d.wp / (s + d.wp));
}

// Log-spaced from 20 Hz to 20 kHz. With 61 points each step multiplies by 1000^(1/60), about
// 1.122, so i = 0 gives 20 and i = 60 gives 20000; points must be at least 2.
std::vector<double> logSpacedAudioBand (int points)
{
    std::vector<double> f;
    for (int i = 0; i < points; ++i)
        f.push_back (20.0 * std::pow (1000.0, i / double (points - 1)));
    return f;
}

// Requires a relative error below 1e-9 at every one of the 61 frequencies, so the design must
// match the network itself and not just its shape.
void expectDesignMatchesStage (const CorrectionSections& d, const CorrectionElements& e)
{
    for (const double f : logSpacedAudioBand (61))
    {
        const Complex s { 0.0, 2.0 * kPi * f };
        const Complex want = stageResponse (e, s);
        const Complex got = designResponse (d, s);
        EXPECT_LT (std::abs (got - want) / std::abs (want), 1e-9) << "at " << f << " Hz";
    }
}

// The order matches the aggregate order of CorrectionSections used further down, and the "value"
// index in failure messages refers to it.
std::array<double, 12> asArray (const CorrectionSections& d)
{
    return { d.scale, d.w1, d.k1, d.hp1, d.bp1, d.lp1, d.w2, d.k2, d.hp2, d.bp2, d.lp2, d.wp };
}

// Bit-exact comparison, for cases where two paths must hand back the very same stored design.
void expectSameSections (const CorrectionSections& a, const CorrectionSections& b)
{
    const auto x = asArray (a), y = asArray (b);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i], y[i]) << "value " << i;
}

// The tolerance scales with the larger of the two magnitudes, so two zeros compare equal and a
// zero against a nonzero value fails.
void expectCloseSections (const CorrectionSections& a, const CorrectionSections& b, double rel)
{
    const auto x = asArray (a), y = asArray (b);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (x[i], y[i], rel * std::max (std::abs (x[i]), std::abs (y[i]))) << "value " << i;
}

// Poles of a section (rad/s).
std::array<Complex, 2> sectionPoles (double w, double k)
{
    // Roots of x^2 + kx + 1 scaled by w. For k = 2.5, d = 0.75 and the poles are -0.5w and -2w;
    // their product is always w^2, and for k < 2 both have magnitude w.
    const Complex d = std::sqrt (Complex { k * k / 4.0 - 1.0, 0.0 });
    return { w * (-k / 2.0 + d), w * (-k / 2.0 - d) };
}

// The field order follows the argument order of correctionElementsFor.
struct Knobs
{
    double gain, fat, hot, tone;
};

// Across the whole range: corners, the default, one knob at a time and mixtures.
const std::vector<Knobs> kKnobTable {
    { 0.5, 0.5, 0.0, 0.5 },   { 0.0, 0.0, 0.0, 0.0 },   { 1.0, 1.0, 1.0, 1.0 },   { 1.0, 0.0, 0.0, 0.0 },
    { 0.0, 1.0, 0.0, 0.0 },   { 0.0, 0.0, 1.0, 0.0 },   { 0.0, 0.0, 0.0, 1.0 },   { 1.0, 1.0, 0.0, 0.0 },
    { 0.0, 0.0, 1.0, 1.0 },   { 1.0, 0.0, 1.0, 0.0 },   { 0.0, 1.0, 0.0, 1.0 },   { 1.0, 1.0, 1.0, 0.0 },
    { 0.25, 0.75, 0.5, 0.1 }, { 0.75, 0.25, 0.25, 0.9 }, { 0.1, 0.9, 0.75, 0.3 }, { 0.9, 0.1, 0.05, 0.7 },
    { 0.5, 0.0, 0.5, 1.0 },   { 0.33, 0.66, 0.99, 0.5 }, { 0.66, 0.33, 0.01, 0.25 }, { 0.05, 0.5, 0.3, 0.6 },
    { 0.95, 0.95, 0.6, 0.05 }, { 0.4, 0.6, 0.8, 0.85 }, { 0.2, 0.3, 0.4, 0.45 },  { 0.8, 0.7, 0.15, 0.55 },
};

// Element sets well outside the knob range whose four lower poles are all real, chosen so
// that each of the three neighbour pairs is the closest in ratio somewhere.
const std::vector<CorrectionElements> kFourRealPoleElements {
    { 971678.38362413272, 3154.5587518462771, 3.9443191372182551e-07, 17059.05807197035 },
    { 991923.77006453462, 7319.8510010625541, 1.771781403367855e-08, 13554.251044503062 },
    { 456428.69232007413, 4680.5045364041916, 4.0328265824088018e-07, 583.16143604709157 },
    { 475476.14468028187, 1283.7233693861363, 1.0380213993678061e-06, 58.955428947640037 },
    { 169695.20145378218, 7717.1018559795102, 1.6184573206207375e-06, 2515.0243466612528 },
};

// Label passed to SCOPED_TRACE, so a failing row of the knob table can be identified.
std::string describe (const Knobs& k)
{
    return "gain " + std::to_string (k.gain) + " fat " + std::to_string (k.fat) + " hot " + std::to_string (k.hot)
         + " tone " + std::to_string (k.tone);
}

// Index (0, 1 or 2) of the neighbour pair of the sorted magnitudes with the smallest ratio;
// ties go to the lower index.
std::size_t closestNeighbours (std::array<double, 4> m)
{
    // m is a copy, so sorting does not reorder the caller's array.
    std::sort (m.begin(), m.end());
    // Each ratio is at least 1 once the array is sorted. For magnitudes 1, 2, 3 and 9 the ratios
    // are 2, 1.5 and 3, so pair 1 is chosen.
    const double g0 = m[1] / m[0], g1 = m[2] / m[1], g2 = m[3] / m[2];
    // Both comparisons are strict, which sends a tie between two ratios to the lower index.
    return g2 < std::min (g0, g1) ? 2u : (g1 < g0 ? 1u : 0u);
}
} // namespace

// ----------------------------------------------------------------------------------------------
// Element values

TEST (CorrectionElementsTest, DefaultControlsGiveTheDefaultElementInputs)
{
    // The default knob positions must reproduce kDefaultElements to 1e-12 relative in every field.
    const auto e = KorvaneOD::correctionElementsFor (0.5, 0.5, 0.0, 0.5);

    EXPECT_NEAR (e.feedbackR, kDefaultElements.feedbackR, 1e-12 * kDefaultElements.feedbackR);
    EXPECT_NEAR (e.groundR, kDefaultElements.groundR, 1e-12 * kDefaultElements.groundR);
    EXPECT_NEAR (e.groundC, kDefaultElements.groundC, 1e-12 * kDefaultElements.groundC);
    EXPECT_NEAR (e.loadR, kDefaultElements.loadR, 1e-12 * kDefaultElements.loadR);
}

// Rebuilds the input network's impedance at 6 kHz by hand. The ground resistance must equal its
// real part, the ground capacitance must give the same reactance, and feedbackR must be the gain
// resistance plus a fixed offset.
TEST (CorrectionElementsTest, InputNetworkIsSummarisedAtSixKilohertz)
{
    // The input network as impedances: R1 + (C1 || (Rfat + C2)) in parallel with
    // Rpush + ((R3 + C3) || (R4 + C4)).
    const auto cap = [] (double c) { return Complex { 0.0, -1.0 / (stage::omega * c) }; };
    // Two impedances in parallel, a*b/(a+b).
    const auto par = [] (Complex a, Complex b) { return a * b / (a + b); };

    struct Case
    {
        double gainR, fatR, pushR;
    };

    // The cases cover the default resistances, all zeros, and two far-apart mixes; pushR tells
    // them apart in the trace.
    for (const Case c : { Case { 7904.06182780947, 3258.52121722797, 2.2e7 }, Case { 0.0, 0.0, 0.0 },
                          Case { 50561.0, 22015.8, 568.6 }, Case { 64.36, 0.95, 189.52 } })
    {
        SCOPED_TRACE (c.pushR);
        const Complex za = 860.9999762947227 + par (cap (9.715391746925148e-08), c.fatR + cap (4.469937236723718e-07));
        const Complex zb = c.pushR + par (1044.327430910678 + cap (9.690260245311259e-08),
                                          1248.1287824236945 + cap (2.0958680063779048e-07));
        const Complex z = par (za, zb);
        // Guards the precondition for the capacitance check: a negative imaginary part gives a
        // positive ground capacitance.
        ASSERT_LT (z.imag(), 0.0);

        const auto e = CorrectionDesigner::elements (c.gainR, c.fatR, c.pushR, 0.5);
        // Exact equality, so elements must form feedbackR from the gain resistance and the
        // constant alone.
        EXPECT_EQ (e.feedbackR, c.gainR + 4804.892398622793);
        EXPECT_NEAR (e.groundR, z.real(), 1e-12 * std::abs (z));
        EXPECT_NEAR (e.groundC, -1.0 / (stage::omega * z.imag()), 1e-12 * e.groundC);
    }
}

TEST (CorrectionElementsTest, NegativeResistancesCountAsZero)
{
    // Negative resistances must give the same ground values as zeros, and a feedbackR equal to the
    // offset alone.
    const auto clamped = CorrectionDesigner::elements (-100.0, -5.0, -7.0, 0.3);
    const auto zero = CorrectionDesigner::elements (0.0, 0.0, 0.0, 0.3);

    EXPECT_EQ (clamped.feedbackR, 4804.892398622793);
    EXPECT_EQ (clamped.groundR, zero.groundR);
    EXPECT_EQ (clamped.groundC, zero.groundC);
}

TEST (CorrectionElementsTest, ToneOutsideItsRangeIsHeldForTheLoad)
{
    // These checks pin the load: tone 0 gives track + fixed, tone 0.25 gives 0.75 track + fixed,
    // tone 1 gives 1 + fixed, and tones outside [0, 1] match the nearer end.
    constexpr double track = 11816.202418223651;
    constexpr double fixed = 89.34895941222273;

    EXPECT_EQ (CorrectionDesigner::elements (1000.0, 1000.0, 1000.0, -0.5).loadR, track + fixed);
    EXPECT_EQ (CorrectionDesigner::elements (1000.0, 1000.0, 1000.0, 0.0).loadR, track + fixed);
    EXPECT_EQ (CorrectionDesigner::elements (1000.0, 1000.0, 1000.0, 1.5).loadR, 1.0 + fixed);
    EXPECT_EQ (CorrectionDesigner::elements (1000.0, 1000.0, 1000.0, 1.0).loadR, 1.0 + fixed);
    EXPECT_NEAR (CorrectionDesigner::elements (1000.0, 1000.0, 1000.0, 0.25).loadR, 0.75 * track + fixed, 1e-9);
}

TEST (CorrectionElementsTest, NonCapacitiveReactanceIsLimited)
{
    // A passive RC input network is always capacitive at 6 kHz; the limit keeps the ground
    // capacitance finite and positive should the reactance ever come out as zero or inductive.
    const double limited = 1.0 / (stage::omega * 1e-12);

    // Reactances of -1e-12, -1e-13, either zero, any positive value and infinity all give the
    // capacitance of a 1e-12 ohm reactance, so the magnitude of a capacitive reactance is held at
    // 1e-12 ohm or more.
    for (const double imZ : { -1e-12, -1e-13, 0.0, -0.0, 1e-12, 42.0, kInf })
    {
        SCOPED_TRACE (imZ);
        EXPECT_DOUBLE_EQ (CorrectionDesigner::groundCapacitance (imZ), limited);
    }

    // In range the value is plain -1/(omega imZ): -250 ohm gives 1/(37699 * 250), about 1.06e-7 F.
    EXPECT_DOUBLE_EQ (CorrectionDesigner::groundCapacitance (-250.0), 1.0 / (stage::omega * 250.0));
}

// ----------------------------------------------------------------------------------------------
// Designer

TEST (CorrectionDesignerTest, DefaultSettingsDesignFromAColdStart)
{
    // A new designer has no warm start, so this attempt has to find the roots from scratch.
    CorrectionDesigner designer;
    ASSERT_FALSE (designer.warm);

    CorrectionSections out = CorrectionSections::neutral();
    // attempt returns 0 on success, 1 for non-finite elements and 2 when the poles do not fit the
    // sections. The tests below show that out is written only on success.
    ASSERT_EQ (designer.attempt (kDefaultElements, out), 0);
    EXPECT_TRUE (designer.warm);
    // Bounds the root finder's sweep count for a cold start.
    EXPECT_GE (designer.lastSweeps, 1);
    EXPECT_LE (designer.lastSweeps, 100);

    expectDesignMatchesStage (out, kDefaultElements);

    // Near unity at the corner of the 192 kHz filter.
    EXPECT_NEAR (std::abs (designResponse (out, Complex { 0.0, 2.0 * kPi * 10000.0 })), 1.0168, 5e-4);

    // The stored warm start holds the five poles in units of 1e5 rad/s: each is a root of
    // the stage's denominator A0 N(s) + (1 + T1 s + T2 s^2) Q(s).
    for (const Complex root : designer.roots)
    {
        // The stored roots are scaled by 1e5 back to rad/s; a response magnitude above 1e6 there
        // shows each one lies on a pole of the reference.
        const Complex s = 1e5 * root;
        EXPECT_GT (std::abs (stageResponse (kDefaultElements, s)), 1e6) << root;
    }
}

TEST (CorrectionDesignerTest, DesignEqualsTheStageResponseAcrossTheKnobRange)
{
    // A new designer for each row, so no row benefits from the previous row's roots.
    for (const auto& knobs : kKnobTable)
    {
        SCOPED_TRACE (describe (knobs));
        const auto e = KorvaneOD::correctionElementsFor (knobs.gain, knobs.fat, knobs.hot, knobs.tone);

        CorrectionDesigner designer;
        CorrectionSections out = CorrectionSections::neutral();
        ASSERT_EQ (designer.attempt (e, out), 0);
        expectDesignMatchesStage (out, e);
    }

    // Element sets far outside the knob range exercise the all-real case, which the knob range
    // never reaches.
    for (const auto& e : kFourRealPoleElements)
    {
        SCOPED_TRACE (e.feedbackR);
        CorrectionDesigner designer;
        CorrectionSections out = CorrectionSections::neutral();
        ASSERT_EQ (designer.attempt (e, out), 0);
        expectDesignMatchesStage (out, e);
    }
}

TEST (CorrectionDesignerTest, SectionOneTakesTheComplexPairOrTheClosestRealPoles)
{
    // Within the knob range one pair is complex: it goes to section 1, the real pair to section 2.
    for (const auto& knobs : kKnobTable)
    {
        SCOPED_TRACE (describe (knobs));
        CorrectionDesigner designer;
        // Zero-initialised rather than neutral, so the checks on hp1, lp1 and lp2 can only pass if
        // attempt writes those fields itself.
        CorrectionSections out {};
        ASSERT_EQ (designer.attempt (KorvaneOD::correctionElementsFor (knobs.gain, knobs.fat, knobs.hot, knobs.tone), out), 0);
        // k1 below 2 marks the complex pair and k2 at 2 or above the real pair; section 1 has no
        // highpass term, and both lowpass weights are 1.
        EXPECT_LT (out.k1, 2.0);
        EXPECT_GE (out.k2, 2.0);
        EXPECT_EQ (out.hp1, 0.0);
        EXPECT_EQ (out.lp1, 1.0);
        EXPECT_EQ (out.lp2, 1.0);
    }

    // Four real poles: section 1 holds the two neighbours whose magnitudes are closest in ratio.
    std::array<bool, 3> seen {};
    // With four real poles both sections have k at 2 or above, and the pairing is read back from
    // the pole magnitudes.
    for (const auto& e : kFourRealPoleElements)
    {
        SCOPED_TRACE (e.feedbackR);
        CorrectionDesigner designer;
        CorrectionSections out {};
        ASSERT_EQ (designer.attempt (e, out), 0);
        ASSERT_GE (out.k1, 2.0);
        ASSERT_GE (out.k2, 2.0);

        const auto p1 = sectionPoles (out.w1, out.k1);
        const auto p2 = sectionPoles (out.w2, out.k2);
        // The first two magnitudes belong to section 1 and the last two to section 2.
        const std::array<double, 4> magnitudes { std::abs (p1[0]), std::abs (p1[1]), std::abs (p2[0]), std::abs (p2[1]) };

        std::array<double, 4> sorted = magnitudes;
        std::sort (sorted.begin(), sorted.end());
        // closestNeighbours sorts its own copy, so index i lines up with sorted.
        const std::size_t i = closestNeighbours (magnitudes);
        seen[i] = true;

        const double lo = std::min (magnitudes[0], magnitudes[1]);
        const double hi = std::max (magnitudes[0], magnitudes[1]);
        // Section 1's two poles must be exactly the neighbours at i and i + 1 in the sorted order.
        EXPECT_NEAR (lo, sorted[i], 1e-9 * sorted[i]);
        EXPECT_NEAR (hi, sorted[i + 1], 1e-9 * sorted[i + 1]);
    }

    // Each of the three neighbour pairs must be chosen by at least one element set in the fixture.
    EXPECT_TRUE (seen[0] && seen[1] && seen[2]) << "the fixture should cover every neighbour pair";
}

TEST (CorrectionDesignerTest, NonFiniteElementFailsWithoutTouchingTheResult)
{
    CorrectionDesigner designer;
    CorrectionSections seeded {};
    ASSERT_EQ (designer.attempt (kDefaultElements, seeded), 0);
    // The roots from a good design, kept so it can be shown that a failed attempt leaves them
    // alone.
    const auto rootsBefore = designer.roots;

    for (std::size_t field = 0; field < 4; ++field)
    {
        for (const double bad : { kNaN, kInf, -kInf })
        {
            SCOPED_TRACE ("field " + std::to_string (field) + " = " + std::to_string (bad));
            CorrectionElements e = kDefaultElements;
            double* values[] = { &e.feedbackR, &e.groundR, &e.groundC, &e.loadR };
            *values[field] = bad;

            // Sentinel values: the failure must clear warm but leave lastSweeps at -7, which shows
            // it is rejected before any sweep runs.
            designer.warm = true;
            designer.lastSweeps = -7;
            CorrectionSections out = CorrectionSections::neutral();
            // Sentinel in out; a failed attempt must not write the result.
            out.scale = 123.0;

            EXPECT_EQ (designer.attempt (e, out), 1);
            EXPECT_FALSE (designer.warm);
            EXPECT_EQ (out.scale, 123.0);
            EXPECT_EQ (designer.lastSweeps, -7) << "the root finder must not run";
            // The stored roots must survive a rejected input unchanged.
            for (std::size_t r = 0; r < 5; ++r)
                EXPECT_EQ (designer.roots[r], rootsBefore[r]);
        }
    }
}

TEST (CorrectionDesignerTest, PolesThatDoNotFitTheSectionsFailWithCodeTwo)
{
    CorrectionElements e = kDefaultElements;
    e.feedbackR = -e.feedbackR; // a negative time constant puts a pole in the right half-plane

    CorrectionDesigner designer;
    CorrectionSections seeded {};
    // A successful attempt first, so the check can see warm being cleared by the failure.
    ASSERT_EQ (designer.attempt (kDefaultElements, seeded), 0);
    ASSERT_TRUE (designer.warm);

    CorrectionSections out = CorrectionSections::neutral();
    // Sentinel: on code 2 the result must keep its old value.
    out.wp = 5.0;
    EXPECT_EQ (designer.attempt (e, out), 2);
    EXPECT_FALSE (designer.warm);
    EXPECT_EQ (out.wp, 5.0);
}

// solve falls back in order: a retry with nudged elements (tested below), then lastGood if valid,
// then fallback if valid, and otherwise the neutral design.
TEST (CorrectionDesignerTest, SolveFallsBackToLastGoodThenFallbackThenNeutral)
{
    CorrectionElements nonFinite = kDefaultElements;
    nonFinite.groundR = kNaN;

    CorrectionElements unstable = kDefaultElements;
    unstable.feedbackR = -unstable.feedbackR;

    const auto other = KorvaneOD::correctionElementsFor (0.9, 0.2, 0.7, 0.1);
    // Built by a separate designer so this design leaves no trace in the designers under test.
    CorrectionSections fallbackDesign {};
    {
        CorrectionDesigner d;
        ASSERT_EQ (d.attempt (other, fallbackDesign), 0);
    }

    for (const auto& bad : { nonFinite, unstable })
    {
        // The two bad inputs differ in groundR only, which is enough to label them.
        SCOPED_TRACE (std::isfinite (bad.groundR) ? "unstable" : "non-finite");

        CorrectionDesigner designer;
        // With neither lastGood nor fallback set, solve returns the neutral design.
        expectSameSections (designer.solve (bad), CorrectionSections::neutral());
        EXPECT_FALSE (designer.lastGoodValid);

        // fallback and fallbackValid are set directly, just as a caller would supply a backup
        // design.
        designer.fallback = fallbackDesign;
        designer.fallbackValid = true;
        expectSameSections (designer.solve (bad), fallbackDesign);

        // A success stores its design in lastGood and marks it valid.
        const auto good = designer.solve (kDefaultElements);
        EXPECT_TRUE (designer.lastGoodValid);
        expectSameSections (designer.lastGood, good);
        expectDesignMatchesStage (good, kDefaultElements);

        // Once a good design exists, lastGood is returned ahead of fallback, and warm is cleared
        // by the failure.
        expectSameSections (designer.solve (bad), good);
        EXPECT_FALSE (designer.warm);
    }
}

TEST (CorrectionDesignerTest, SolveRetriesWithNudgedElementsWhenThePolesDoNotFit)
{
    // An element set whose complex pair sits just right of the imaginary axis; scaling the
    // resistances by 1.1 moves it into the left half-plane (0.999 .. 1.01 do not).
    const CorrectionElements e { 22.675740780329622, 33.319379124073571, 7.7122986741169443e-08, 3775.9822230953041 };

    CorrectionDesigner designer;
    CorrectionSections probe {};
    // Confirms that a plain attempt on these elements fails with code 2 before solve is tried.
    ASSERT_EQ (designer.attempt (e, probe), 2);

    // A first-try success that sets lastGood, so the check below can show the retry left it
    // untouched.
    const auto previous = designer.solve (kDefaultElements);
    ASSERT_TRUE (designer.lastGoodValid);

    const auto result = designer.solve (e);

    CorrectionDesigner reference;
    CorrectionSections expected {};
    // The retry that succeeds scales the three resistances by 1.1 and leaves groundC as it is;
    // solve must return exactly this design.
    ASSERT_EQ (reference.attempt ({ e.feedbackR * 1.1, e.groundR * 1.1, e.groundC, e.loadR * 1.1 }, expected), 0);

    expectSameSections (result, expected);
    // lastGood keeps only first-try successes.
    expectSameSections (designer.lastGood, previous); // a retry is not a first-try success
    EXPECT_TRUE (designer.warm);                      // its poles seed the next design
}

TEST (CorrectionDesignerTest, WarmStartsNeedFewerSweepsWhileAControlMovesSlowly)
{
    // Each control in turn moves in small steps from a few starting points, as between two
    // redesigns of a slowly turned knob; the other controls rest at their defaults.
    for (int control = 0; control < 4; ++control)
    {
        for (const double start : { 0.1, 0.45, 0.8 })
        {
            SCOPED_TRACE ("control " + std::to_string (control) + " from " + std::to_string (start));
            CorrectionDesigner moving;
            CorrectionSections out {};

            // 41 steps of 0.002 move a control over a span of 0.08; from 0.8 the last value is
            // 0.88, still inside [0, 1].
            for (int step = 0; step <= 40; ++step)
            {
                std::array<double, 4> knobs { 0.5, 0.5, 0.0, 0.5 };
                // Control 2 is hot, whose default is 0; the starting point replaces it just as it
                // does for the others.
                knobs[std::size_t (control)] = start + 0.002 * step;
                const auto e = KorvaneOD::correctionElementsFor (knobs[0], knobs[1], knobs[2], knobs[3]);

                const bool wasWarm = moving.warm;
                ASSERT_EQ (moving.attempt (e, out), 0);

                CorrectionDesigner cold;
                CorrectionSections coldOut {};
                ASSERT_EQ (cold.attempt (e, coldOut), 0);

                // Only the first step is cold, since each success leaves roots for the next step.
                EXPECT_EQ (wasWarm, step > 0);
                if (step > 0)
                {
                    // Every warm step must take strictly fewer sweeps than a cold design of the
                    // same elements.
                    EXPECT_LT (moving.lastSweeps, cold.lastSweeps) << "step " << step;
                }

                // Warm and cold designs must agree to 1e-9 relative, so the starting point does
                // not change the answer.
                expectCloseSections (out, coldOut, 1e-9);
            }
        }
    }
}

TEST (CorrectionDesignerTest, UnusableWarmStartFallsBackToAColdStart)
{
    CorrectionDesigner cold;
    CorrectionSections expected {};
    ASSERT_EQ (cold.attempt (kDefaultElements, expected), 0);

    // Not-a-number roots fail at once, roots far out overflow or do not come in within the
    // warm sweep limit; either way the same attempt continues from the cold start.
    const std::array<std::array<Complex, 5>, 3> starts { {
        { { { kNaN, kNaN }, { kNaN, kNaN }, { kNaN, kNaN }, { kNaN, kNaN }, { kNaN, kNaN } } },
        { { { 1e200, -1e200 }, { 2e200, 0.0 }, { 0.0, 3e200 }, { -4e200, 1.0 }, { 5e200, 5e200 } } },
        { { { 1e30, 0.0 }, { 0.0, 2e30 }, { -3e30, 0.0 }, { 0.0, -4e30 }, { 5e30, 5e30 } } },
    } };

    // Each start is set by hand on a new designer, marked warm as if a previous design had stored
    // it.
    for (const auto& start : starts)
    {
        SCOPED_TRACE (start[0]);
        CorrectionDesigner designer;
        designer.roots = start;
        designer.warm = true;

        CorrectionSections out {};
        ASSERT_EQ (designer.attempt (kDefaultElements, out), 0);
        // A lastSweeps equal to the cold count and a bit-identical design show that the attempt
        // went on from the cold start.
        EXPECT_EQ (designer.lastSweeps, cold.lastSweeps);
        expectSameSections (out, expected);
    }
}

TEST (CorrectionDesignerTest, DesignsOnTheRenderThreadWithoutAllocating)
{
    // One designer is used throughout, so the block passes through the cold, warm, retry, lastGood
    // and recovery paths in sequence.
    CorrectionDesigner designer;
    CorrectionElements nonFinite = kDefaultElements;
    nonFinite.loadR = kNaN;
    CorrectionElements unstable = kDefaultElements;
    unstable.feedbackR = -unstable.feedbackR;
    const auto moved = KorvaneOD::correctionElementsFor (0.52, 0.5, 0.0, 0.5);

    CorrectionSections sink {};
    EXPECT_NO_ALLOCATION ({
        sink = designer.solve (kDefaultElements); // cold
        sink = designer.solve (moved);            // warm
        sink = designer.solve (unstable);         // every retry, then the last good design
        sink = designer.solve (nonFinite);
        sink = designer.solve (KorvaneOD::correctionElementsFor (0.9, 0.1, 0.6, 0.2));
    });
    // The final good design must leave lastGood valid and a positive pole frequency in the result.
    EXPECT_TRUE (designer.lastGoodValid);
    EXPECT_GT (sink.wp, 0.0);
}

// ----------------------------------------------------------------------------------------------
// Runtime filter

namespace
{
// The cascade is linear in its five states and its input: s' = A s + B x, y = C s + D x.
// Reading A, B, C and D off processCorrection gives its exact transfer function
// D + C (zI - A)^-1 B without a settling transient.
Complex digitalResponse (const CorrectionCoefficients& c, double omega)
{
    // Reads the state-space matrices from processCorrection itself. With input 0, a unit state j
    // gives column j of A and entry j of C; from a zero state, input 1 gives D and the new state
    // gives B.
    constexpr std::size_t n = 5;
    const auto toArray = [] (const CorrectionLaneState& s) { return std::array<double, n> { s.s1a, s.s2a, s.s1b, s.s2b, s.sp }; };
    const auto fromArray = [] (const std::array<double, n>& a) { return CorrectionLaneState { a[0], a[1], a[2], a[3], a[4] }; };

    std::array<std::array<double, n>, n> a {};
    std::array<double, n> cRow {};
    for (std::size_t j = 0; j < n; ++j)
    {
        std::array<double, n> unit {};
        unit[j] = 1.0;
        auto state = fromArray (unit);
        cRow[j] = KorvaneOD::processCorrection (c, state, 0.0);
        const auto next = toArray (state);
        for (std::size_t i = 0; i < n; ++i)
            a[i][j] = next[i];
    }

    CorrectionLaneState zero {};
    // The zero state with unit input yields D as the output and B as the updated state.
    const double d = KorvaneOD::processCorrection (c, zero, 1.0);
    const auto b = toArray (zero);

    // Solve (zI - A) v = B by Gaussian elimination with partial pivoting.
    const Complex z = std::polar (1.0, omega);
    std::array<std::array<Complex, n + 1>, n> m {};
    for (std::size_t i = 0; i < n; ++i)
    {
        for (std::size_t j = 0; j < n; ++j)
            m[i][j] = (i == j ? z : Complex {}) - a[i][j];
        m[i][n] = b[i];
    }

    // Forward elimination on the augmented matrix [zI - A | B], swapping in the row with the
    // largest magnitude in each column.
    for (std::size_t col = 0; col < n; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                pivot = r;
        std::swap (m[col], m[pivot]);

        for (std::size_t r = col + 1; r < n; ++r)
        {
            const Complex f = m[r][col] / m[col][col];
            for (std::size_t k = col; k <= n; ++k)
                m[r][k] -= f * m[col][k];
        }
    }

    std::array<Complex, n> v {};
    // Back substitution from the last row; i-- > 0 counts an unsigned index down to 0.
    for (std::size_t i = n; i-- > 0;)
    {
        Complex sum = m[i][n];
        for (std::size_t k = i + 1; k < n; ++k)
            sum -= m[i][k] * v[k];
        v[i] = sum / m[i][i];
    }

    // The transfer function value D + C v, where v = (zI - A)^-1 B.
    Complex y = d;
    for (std::size_t j = 0; j < n; ++j)
        y += cRow[j] * v[j];
    return y;
}

// The noise comes in 5000-sample blocks whose level cycles through 0.01, 0.1, 1 and 10, so 20000
// samples give each level once. Then come 2000 alternating samples at the Nyquist rate, 2000 at
// 0.3 and a single zero, for 24001 in all.
std::vector<float> testSignal (unsigned seed, std::size_t length)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x;

    for (std::size_t i = 0; i < length; ++i)
    {
        // i / 5000 % 4 is the block number modulo 4; subtracting 2 gives exponents -2 to 1.
        const float level = std::pow (10.0f, float (i / 5000 % 4) - 2.0f); // 0.01 .. 10 in blocks
        x.push_back (uniform (rng) * level);
    }

    // A stretch at the Nyquist rate, a constant and an exact zero.
    for (int i = 0; i < 2000; ++i)
        x.push_back (i % 2 == 0 ? 0.75f : -0.75f);
    for (int i = 0; i < 2000; ++i)
        x.push_back (0.3f);
    x.push_back (0.0f);
    return x;
}

void expectPassThrough (const CorrectionCoefficients& c)
{
    const auto left = testSignal (1, 20000);
    const auto right = testSignal (2, 20000);
    // Two lanes with different signals, so any state shared between lanes would show up as a
    // mismatch.
    CorrectionLaneState laneL {}, laneR {};

    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const float yl = static_cast<float> (KorvaneOD::processCorrection (c, laneL, double (left[i])));
        const float yr = static_cast<float> (KorvaneOD::processCorrection (c, laneR, double (right[i])));
        // Exact float equality: the double arithmetic must round back to the input bit for bit.
        ASSERT_EQ (yl, left[i]) << "sample " << i;
        ASSERT_EQ (yr, right[i]) << "sample " << i;
    }
}
} // namespace

TEST (CorrectionFilterTest, NeutralSetPassesFloatInputUnchanged)
{
    const auto neutral = CorrectionCoefficients::neutral();
    // Field order scale, g1, k1, h1, hp1, bp1, lp1, g2, k2, h2, hp2, bp2, lp2, gp, gpNorm; the
    // neutral set has gp at 1e30.
    const std::array<double, 15> expected { 1, 0, 2, 1, 1, 0, 0, 0, 2, 1, 1, 0, 0, 1e30, 1 };
    const std::array<double, 15> actual { neutral.scale, neutral.g1, neutral.k1, neutral.h1, neutral.hp1,
                                          neutral.bp1, neutral.lp1, neutral.g2, neutral.k2, neutral.h2,
                                          neutral.hp2, neutral.bp2, neutral.lp2, neutral.gp, neutral.gpNorm };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "value " << i;

    {
        SCOPED_TRACE ("neutral coefficients");
        expectPassThrough (neutral);
    }

    // A neutral design reaching the filter through the usual conversion is a pass-through too.
    for (const double k : { 185096.67040908904, 380566.9217440855, 766285.7619453447 })
    {
        SCOPED_TRACE (k);
        expectPassThrough (CorrectionCoefficients::fromSections (CorrectionSections::neutral(), k));
    }
}

TEST (CorrectionFilterTest, DigitalResponseIsTheBilinearImageOfTheDesign)
{
    constexpr double osRate = 192000.0;
    // K is chosen so that K tan(omega / 2) lands the 10 kHz corner on its analog frequency.
    const double k = KorvaneOD::correctionPrewarp (osRate);

    CorrectionDesigner designer;
    CorrectionSections design {};
    ASSERT_EQ (designer.attempt (kDefaultElements, design), 0);
    const auto c = CorrectionCoefficients::fromSections (design, k);

    // At the 10 kHz corner the digital and analog responses coincide.
    const Complex atCorner = digitalResponse (c, 2.0 * kPi * 10000.0 / osRate);
    const Complex analog = designResponse (design, Complex { 0.0, 2.0 * kPi * 10000.0 });
    EXPECT_LT (std::abs (atCorner - analog) / std::abs (analog), 1e-9);
    EXPECT_NEAR (std::abs (atCorner), 1.0168, 5e-4);

    // Elsewhere the digital response is the analog one at the warped frequency K tan(omega / 2).
    for (const double f : { 20.0, 100.0, 1000.0, 5000.0, 20000.0, 60000.0 })
    {
        SCOPED_TRACE (f);
        const double omega = 2.0 * kPi * f / osRate;
        const Complex digital = digitalResponse (c, omega);
        const Complex warped = designResponse (design, Complex { 0.0, k * std::tan (omega / 2.0) });
        EXPECT_LT (std::abs (digital - warped) / std::abs (warped), 1e-9);
    }
}

TEST (CorrectionFilterTest, RunsAndCrossfadesWithoutAllocating)
{
    CorrectionDesigner designer;
    // The constant is the 192 kHz prewarp value.
    const auto from = CorrectionCoefficients::fromSections (designer.solve (kDefaultElements), 380566.9217440855);
    const auto to = CorrectionCoefficients::fromSections (
        designer.solve (KorvaneOD::correctionElementsFor (0.7, 0.5, 0.2, 0.5)), 380566.9217440855);

    CorrectionLaneState lane {};
    double sum = 0.0;
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 128; ++i)
        {
            // t runs from 0 to 127/128 and never reaches 1; coefficients change every sample while
            // the lane state carries over.
            const auto c = CorrectionCoefficients::interpolate (from, to, i / 128.0);
            sum += KorvaneOD::processCorrection (c, lane, std::sin (0.05 * i));
        }
    });
    // A finite sum shows the crossfade stayed bounded on this input.
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (CorrectionFilterTest, CrossfadePointIsTheFilterOfTheInterpolatedDesign)
{
    const double k = KorvaneOD::correctionPrewarp (192000.0);
    CorrectionDesigner designer;
    CorrectionSections a {}, b {};
    // The second attempt starts warm from the first design's roots.
    ASSERT_EQ (designer.attempt (KorvaneOD::correctionElementsFor (0.2, 0.5, 0.0, 0.5), a), 0);
    ASSERT_EQ (designer.attempt (KorvaneOD::correctionElementsFor (0.3, 0.5, 0.0, 0.5), b), 0);

    const auto from = CorrectionCoefficients::fromSections (a, k);
    const auto to = CorrectionCoefficients::fromSections (b, k);

    for (const double t : { 0.0, 0.25, 0.5, 0.9 })
    {
        SCOPED_TRACE (t);
        const auto av = asArray (a), bv = asArray (b);
        std::array<double, 12> mid {};
        for (std::size_t i = 0; i < mid.size(); ++i)
            mid[i] = av[i] + (bv[i] - av[i]) * t;
        // Built from the same field order that asArray uses.
        const CorrectionSections midDesign { mid[0], mid[1], mid[2], mid[3], mid[4], mid[5],
                                             mid[6], mid[7], mid[8], mid[9], mid[10], mid[11] };

        const auto got = CorrectionCoefficients::interpolate (from, to, t);
        const auto want = CorrectionCoefficients::fromSections (midDesign, k);
        const std::array<double, 15> g { got.scale, got.g1, got.k1, got.h1, got.hp1, got.bp1, got.lp1, got.g2,
                                         got.k2, got.h2, got.hp2, got.bp2, got.lp2, got.gp, got.gpNorm };
        const std::array<double, 15> w { want.scale, want.g1, want.k1, want.h1, want.hp1, want.bp1, want.lp1, want.g2,
                                         want.k2, want.h2, want.hp2, want.bp2, want.lp2, want.gp, want.gpNorm };
        for (std::size_t i = 0; i < g.size(); ++i)
            EXPECT_NEAR (g[i], w[i], 1e-12 * std::max (1.0, std::abs (w[i]))) << "value " << i;
    }
}

TEST (CorrectionFilterTest, UpdateIntervalFollowsTheSampleRateInPowersOfTwo)
{
    struct Case
    {
        double rate;
        int interval;
    };

    // The table pins the boundaries: 4 below 9000 Hz, 8 from 9000, 16 from 18000, 32 from 36000 up
    // to 72000, 64 above that up to 144000, 128 above that up to 288000, and 4096 at 1e9.
    for (const Case c : { Case { 1.0, 4 }, Case { 4000.0, 4 }, Case { 8999.0, 4 }, Case { 9000.0, 8 },
                          Case { 11025.0, 8 }, Case { 17999.0, 8 }, Case { 18000.0, 16 }, Case { 22050.0, 16 },
                          Case { 35999.0, 16 }, Case { 36000.0, 32 }, Case { 44100.0, 32 }, Case { 48000.0, 32 },
                          Case { 72000.0, 32 }, Case { 72001.0, 64 }, Case { 88200.0, 64 }, Case { 96000.0, 64 },
                          Case { 144000.0, 64 }, Case { 144001.0, 128 }, Case { 176400.0, 128 }, Case { 192000.0, 128 },
                          Case { 288000.0, 128 }, Case { 384000.0, 256 }, Case { 1e9, 4096 } })
    {
        EXPECT_EQ (KorvaneOD::correctionUpdateInterval (c.rate), c.interval) << c.rate << " Hz";
    }
}

TEST (CorrectionFilterTest, PrewarpPlacesTheCornerAtTenKilohertzOrBelowNyquist)
{
    // Each rate puts the corner at 10 kHz, for example 2 pi 10000 / tan(pi 10000 / 192000), about
    // 380567.
    EXPECT_DOUBLE_EQ (KorvaneOD::correctionPrewarp (96000.0), 185096.67040908904);
    EXPECT_DOUBLE_EQ (KorvaneOD::correctionPrewarp (192000.0), 380566.9217440855);
    EXPECT_DOUBLE_EQ (KorvaneOD::correctionPrewarp (384000.0), 766285.7619453447);

    // Below 25 kHz oversampled the corner drops to 0.4 of the rate, where the bilinear map
    // still puts the corner's analog frequency exactly.
    struct Case
    {
        double osRate, corner;
    };
    // The corners are 0.4 of each rate: 25000 gives 10000, 20000 gives 8000 and 11025 gives 4410.
    for (const Case c : { Case { 25000.0, 10000.0 }, Case { 20000.0, 8000.0 }, Case { 11025.0, 4410.0 } })
    {
        SCOPED_TRACE (c.osRate);
        const double k = KorvaneOD::correctionPrewarp (c.osRate);
        // The bilinear map K tan(pi f / rate) must return 2 pi f at the chosen corner.
        EXPECT_NEAR (k * std::tan (kPi * c.corner / c.osRate), 2.0 * kPi * c.corner, 1e-9 * c.corner);
    }
}
