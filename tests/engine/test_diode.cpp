#include "DiodeStringPair.h"
#include "Lanes2.h"
#include "PreparedDiodeStrings.h"
#include "wdf/WaveDigital.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KorvaneOD;
using diode::DiodeModel;
using diode::DiodeString;

namespace
{
    using StringPair = test::PreparedDiodeStrings;

    // Port resistances the feedback network presents: from a very low one up to Rgain's
    // largest value at high rates, and Cf alone at low rates.
    const double kPortResistances[] = { 10.0, 4600.0, 36000.0, 215000.0 };

    /** Incident waves of both signs, 1e-9 to 1e4 in steps of a twentieth of a decade. */
    std::vector<double> incidentWaveSweep()
    {
        std::vector<double> waves;

        for (int e = -180; e <= 80; ++e)
        {
            const double magnitude = std::pow (10.0, e / 20.0);
            waves.push_back (magnitude);
            waves.push_back (-magnitude);
        }

        return waves;
    }

    /** The diode-string equation in long double, straight from the models: the current through
        the conducting string, less the reverse-biased one's, less what the source behind
        Rport + Rs delivers at junction voltage v. */
    long double residual (long double v, long double A, const DiodeModel& c, const DiodeModel& o, long double Rport)
    {
        const long double Vt = 1.380649e-23L * 300.15L / 1.602176634e-19L;
        return c.Is * std::expm1 (v / (c.n * Vt)) - o.Is * std::expm1 (-v / (o.n * Vt)) - (A - v) / (Rport + c.Rs);
    }

    /** Independent solve by plain bisection on [0, A] down to 1e-14 V. */
    double bisectJunctionVoltage (double a, double Rport)
    {
        const DiodeModel& c = a > 0.0 ? diode::kForward : diode::kReverse;
        const DiodeModel& o = a > 0.0 ? diode::kReverse : diode::kForward;
        long double lo = 0.0L, hi = std::fabs (a);

        while (hi - lo > 1e-14L)
        {
            const long double mid = 0.5L * (lo + hi);

            if (mid <= lo || mid >= hi)
                break;

            (residual (mid, std::fabs (a), c, o, Rport) > 0.0L ? hi : lo) = mid;
        }

        return (double) (0.5L * (lo + hi));
    }
}

//==============================================================================
TEST (DiodeStrings, DerivedFieldsFollowTheModelsAndThermalVoltage)
{
    EXPECT_DOUBLE_EQ (diode::kThermalVoltage, 0.025864925786328753);

    struct Row { const char* name; double value, expected; };
    const StringPair p (4600.0);
    const Row rows[] = {
        { "forward nVt",        p.forward.nVt,        0.10506229884895586 },
        { "forward invNVt",     p.forward.invNVt,     9.518162185254129 },
        { "forward isOverNVt",  p.forward.isOverNVt,  6.45100511265051e-8 },
        { "forward isOverNVt2", p.forward.isOverNVt2, 6.140171292011113e-7 },
        { "forward invIs",      p.forward.invIs,      147545413.76178545 },
        { "forward X",          p.forward.X,          1.1276289758157123 },
        { "reverse nVt",        p.reverse.nVt,        0.08820042662649259 },
        { "reverse invNVt",     p.reverse.invNVt,     11.337813639323508 },
        { "reverse isOverNVt",  p.reverse.isOverNVt,  1.1957352072975864e-8 },
        { "reverse isOverNVt2", p.reverse.isOverNVt2, 1.3557022942317898e-7 },
        { "reverse invIs",      p.reverse.invIs,      948187656.4417185 },
        { "reverse X",          p.reverse.X,          1.0886627376723557 },
        { "forward Rtot",       p.forward.Rtot,       4600.6 },
        { "reverse invRtot",    p.reverse.invRtot,    1.0 / 4600.6 },
        { "forward logTerm",    p.forward.logTerm,    std::log (4600.6 * 6.45100511265051e-8) },
        { "reverse logTerm",    p.reverse.logTerm,    std::log (4600.6 * 1.1957352072975864e-8) },
    };

    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (row.value, row.expected) << row.name;
}

TEST (DiodeStrings, LogApproxExponentTermIsHalfTheBiasedExponentLess510)
{
    // Right only on [8, 16); from 16 it lags the true exponent, which the refinement absorbs.
    struct Row { double x; int term; };
    const Row rows[] = { { 8.0, 3 }, { 11.5, 3 }, { 15.999, 3 }, { 16.0, 3 }, { 24.0, 3 }, { 31.999, 3 },
                         { 32.0, 4 }, { 100.0, 4 } };

    for (const auto& row : rows)
        EXPECT_EQ (diode::detail::logApproxExponent (row.x), row.term) << "x = " << row.x;

    // On [8, 16) it is a real logarithm; at 16 and 100 it reads low by ln 2 and 2 ln 2.
    for (double x = 8.0; x < 16.0; x += 0.01)
        ASSERT_NEAR (diode::detail::logApprox (x), std::log (x), 4e-3) << "x = " << x;

    EXPECT_NEAR (diode::detail::logApprox (16.0), std::log (16.0) - std::log (2.0), 4e-3);
    EXPECT_NEAR (diode::detail::logApprox (100.0), std::log (100.0) - 2.0 * std::log (2.0), 4e-3);
}

TEST (DiodeStrings, ExpApproxTracksTheExponentialAndFloorsAtTwoToTheMinus126)
{
    for (double t = -80.0; t <= 80.0; t += 0.01)
        ASSERT_NEAR (diode::detail::expApprox (t) / std::exp (t), 1.0, 1e-3) << "t = " << t;

    // Far below, the exponent is held at -126: a whole negative exponent keeps the quirk of
    // every negative one (l = t' - 1, r = 1), which lands on 2^-127 times the cubic at 1.
    const double floorValue = std::ldexp (1.0 + 0.6931471805599453 + 0.2274112777602189 + 0.07944154167983575, -127);
    EXPECT_EQ (diode::detail::expApprox (-1000.0), floorValue);
    EXPECT_EQ (diode::detail::expApprox (-1e300), floorValue);
}

TEST (DiodeStrings, ZeroWaveReflectsExactlyZero)
{
    for (double rport : kPortResistances)
    {
        const auto s = StringPair (rport).solve (0.0);
        EXPECT_EQ (s.b, 0.0);
        EXPECT_EQ (s.v, 0.0);
    }
}

TEST (DiodeStrings, PositiveAndNegativeWavesClipDifferently)
{
    // The forward string (larger Is and n) conducts for positive waves, the reverse string for
    // negative ones, so a and -a settle at different junction voltages: the reverse string
    // holds more at small currents, the forward string more once the strings conduct hard.
    const StringPair p (4600.0);

    for (double a : { 1.0, 2.0, 5.0, 50.0, 500.0 })
    {
        const auto pos = p.solve (a);
        const auto neg = p.solve (-a);
        EXPECT_GT (std::abs (pos.v - neg.v), 0.005 * pos.v) << "a = " << a;
        EXPECT_GT (std::abs (pos.b + neg.b), 1e-3) << "a = " << a;
    }

    EXPECT_LT (p.solve (1.0).v, p.solve (-1.0).v);
    EXPECT_GT (p.solve (50.0).v, p.solve (-50.0).v);
}

TEST (DiodeStrings, JunctionVoltageStaysInItsBracketAndReflectionNeverGrows)
{
    for (double rport : kPortResistances)
    {
        const StringPair p (rport);

        for (double a : incidentWaveSweep())
        {
            const auto s = p.solve (a);
            const DiodeString& c = a > 0.0 ? p.forward : p.reverse;
            const DiodeString& o = a > 0.0 ? p.reverse : p.forward;
            const double A = std::abs (a);
            const double hi = std::min (A, c.nVt * std::log1p ((A * c.invRtot + o.Is) * c.invIs));

            ASSERT_GE (s.v, 0.0) << "a = " << a << ", Rport = " << rport;
            ASSERT_LE (s.v, hi) << "a = " << a << ", Rport = " << rport;
            ASSERT_LE (std::abs (s.b), std::abs (a)) << "a = " << a << ", Rport = " << rport;
            ASSERT_LE (s.updates, 6);
        }
    }
}

TEST (DiodeStrings, JunctionVoltageSolvesTheDiodeEquationWithinOneNanovolt)
{
    // Against an independent bisection of the equation written from the models: the solve
    // stops at |f| Rtot < 1e-9 or when its last Newton step's predicted error is below that,
    // and f' >= 1 / Rtot, so the junction voltage is within 1 nV of the true one.
    for (double rport : kPortResistances)
    {
        const StringPair p (rport);

        for (double a : incidentWaveSweep())
        {
            const auto s = p.solve (a);
            const double vRef = bisectJunctionVoltage (a, rport);
            const DiodeModel& c = a > 0.0 ? diode::kForward : diode::kReverse;
            const DiodeModel& o = a > 0.0 ? diode::kReverse : diode::kForward;
            const double rtot = rport + c.Rs;

            ASSERT_NEAR (s.v, vRef, 1e-9) << "a = " << a << ", Rport = " << rport;
            ASSERT_LT (std::fabs ((double) residual (s.v, std::abs (a), c, o, rport)) * rtot, 1e-9)
                << "a = " << a << ", Rport = " << rport;

            // The reflected wave is a less twice the port voltage drop of the string current.
            const double sigma = a > 0.0 ? 1.0 : -1.0;
            const double bRef = a - 2.0 * rport * sigma * (std::abs (a) - vRef) / rtot;
            ASSERT_NEAR (s.b, bRef, 2.0 * 1e-9 + 1e-12 * std::abs (a)) << "a = " << a << ", Rport = " << rport;
        }
    }
}

//==============================================================================
namespace
{
    using FeedbackNet = wdf::ParallelAdaptor<Lanes2, wdf::ResistiveCurrentSource<Lanes2>, wdf::Capacitor<Lanes2>>;

    /** A diode pair on a current source with its resistance in parallel with a capacitor. */
    struct ClipperFixture : ::testing::Test
    {
        wdf::ResistiveCurrentSource<Lanes2> source { 4804.892398622793 };
        wdf::Capacitor<Lanes2> cap { 2.4199999677303522e-11, 192000.0 };
        FeedbackNet net { source, cap };
        DiodeStringPair<FeedbackNet, Lanes2> pair { net };
    };
}

TEST_F (ClipperFixture, FollowsThePortResistanceOfTheNetworkBelow)
{
    EXPECT_EQ (pair.portResistance(), net.portResistance()[0]);
    EXPECT_EQ (pair.forwardString().Rtot, pair.portResistance() + 0.6);

    const auto before = pair.getRecomputeCount();
    source.setResistance (50561.001422056856 + 4804.892398622793);
    EXPECT_EQ (pair.getRecomputeCount(), before + 1);
    EXPECT_EQ (pair.portResistance(), net.portResistance()[0]);
    EXPECT_EQ (pair.reverseString().Rtot, pair.portResistance() + 0.6);
    EXPECT_EQ (pair.forwardString().logTerm, std::log (pair.forwardString().Rtot * pair.forwardString().isOverNVt));

    cap.setSampleRate (48000.0);
    EXPECT_EQ (pair.getRecomputeCount(), before + 2);
    EXPECT_EQ (pair.portResistance(), net.portResistance()[0]);
}

TEST_F (ClipperFixture, ZeroInOneLaneLeavesTheOtherLaneUntouched)
{
    struct Row { double lane0, lane1; };
    const Row rows[] = { { 0.0, 0.7 }, { -0.7, 0.0 }, { 0.0, -3e-6 }, { 12.0, 0.0 } };

    for (const auto& row : rows)
    {
        pair.incident (Lanes2 (row.lane0, row.lane1));
        const Lanes2 b = pair.reflected();

        EXPECT_EQ (b[0], pair.solveLane (row.lane0).b);
        EXPECT_EQ (b[1], pair.solveLane (row.lane1).b);
        EXPECT_EQ (row.lane0 == 0.0 ? b[0] : b[1], 0.0);
    }
}

TEST_F (ClipperFixture, ProcessScattersTheSolvedWaveIntoTheNetwork)
{
    source.setCurrent (Lanes2 (2e-4, -2e-4));
    pair.process();

    // The network's port voltage is the voltage across the diode strings, including their Rs:
    // junction voltage plus Rs times the string current.
    for (int lane = 0; lane < 2; ++lane)
    {
        const double a = pair.incidentWave()[lane];
        const auto s = pair.solveLane (a);
        const double i = (a - s.b) / (2.0 * pair.portResistance());
        EXPECT_EQ (pair.reflectedWave()[lane], s.b);
        EXPECT_NEAR (net.voltage()[lane], (a > 0.0 ? 1.0 : -1.0) * s.v + 0.6 * i, 1e-12);
        EXPECT_EQ (cap.getState()[lane], cap.incidentWave()[lane]);
    }
}
