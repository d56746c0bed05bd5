// The two-lane diode solve (diode::PairSolve) against the readable one-lane solve, on random waves
// (including ones so large that the iteration falls back to bisection and runs into its update
// limit) and on the waves the circuit really produces:
//   - with the same logarithms (diode::PairSolveLogarithms, the two-lane solve's own), every lane
//     must come out with the same reflected wave, the same junction voltage and the same number
//     of updates, bit for bit;
//   - against the solve with the C library's logarithms (diode::solveLane), the reflected wave
//     must agree within 1e-12 V, and wherever the library's solve ends with the diode equation's
//     residual below 1 nV, so must the two-lane one.

#include "CaseNames.h"
#include "DiodePairSolve.h"
#include "ODCircuit.h"
#include "OverdriveEngine.h"
#include "PreparedDiodeStrings.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace KorvaneOD;
using diode::DiodeString;
using diode::LaneSolution;

namespace
{
    bool sameBits (double x, double y)
    {
        return std::memcmp (&x, &y, sizeof x) == 0;
    }

    /** Compares one lane of a two-lane solve with the one-lane solve of the same wave; returns
        an empty string when they agree bit for bit, else what differs. */
    std::string laneDifference (const LaneSolution& pair, const LaneSolution& single)
    {
        if (sameBits (pair.b, single.b) && sameBits (pair.v, single.v) && pair.updates == single.updates)
            return {};

        char text[200];
        std::snprintf (text, sizeof text, "b %.17g vs %.17g, v %.17g vs %.17g, updates %d vs %d",
                       pair.b, single.b, pair.v, single.v, pair.updates, single.updates);
        return text;
    }

    /** |f(v)| Rtot, the residual of the diode equation at v in volts, in extended precision. */
    long double residual (double a, double v, const DiodeString& forward, const DiodeString& reverse)
    {
        const DiodeString& c = a > 0.0 ? forward : reverse;
        const DiodeString& o = a > 0.0 ? reverse : forward;
        const long double V = v;
        const long double f = (long double) c.Is * std::expm1 (V / (long double) c.nVt)
                            - (long double) o.Is * std::expm1 (-V / (long double) o.nVt)
                            - ((long double) std::abs (a) - V) / (long double) c.Rtot;
        return std::abs (f) * (long double) c.Rtot;
    }

    struct Tally
    {
        long lanes = 0, bisected = 0, atLimit = 0, mismatches = 0;
        long differFromLibrary = 0, outOfTolerance = 0;
        double worstDifference = 0.0;
    };

    /** Solves a pair both ways and counts what the reference went through. */
    void compare (const diode::LanePairTable& table, const DiodeString& forward, const DiodeString& reverse,
                  double Rport, const Lanes2& a, Tally& tally)
    {
        diode::PairSolve solve (table, forward, reverse, Rport, a);
        solve.finish();
        const Lanes2 reflected = solve.reflected();

        for (int lane = 0; lane < 2; ++lane)
        {
            const auto pair = solve.lane (lane);
            const auto library = diode::solveLane (a[lane], forward, reverse, Rport);

            if (! sameBits (pair.b, library.b))
            {
                ++tally.differFromLibrary;
                const double difference = std::abs (pair.b - library.b);
                tally.worstDifference = std::max (tally.worstDifference, difference);
                const bool libraryConverged = residual (a[lane], library.v, forward, reverse) < 1e-9L;

                if (difference > 1e-12 || (libraryConverged && residual (a[lane], pair.v, forward, reverse) >= 1e-9L))
                {
                    if (++tally.outOfTolerance <= 5)
                        ADD_FAILURE() << "lane " << lane << " of a = (" << a[0] << ", " << a[1] << "), Rport = " << Rport
                                      << " against the C library's logarithms: " << laneDifference (pair, library)
                                      << ", residuals " << (double) residual (a[lane], pair.v, forward, reverse)
                                      << " and " << (double) residual (a[lane], library.v, forward, reverse);
                }
            }

            const auto single = diode::solveLane<diode::PairSolveLogarithms> (a[lane], forward, reverse, Rport);
            const auto difference = laneDifference (pair, single);
            ++tally.lanes;
            tally.bisected += single.bisections > 0 ? 1 : 0;
            tally.atLimit += single.updates == 6 ? 1 : 0;

            if (! difference.empty() || ! sameBits (reflected[lane], single.b))
            {
                if (++tally.mismatches <= 5)
                    ADD_FAILURE() << "lane " << lane << " of a = (" << a[0] << ", " << a[1] << "), Rport = " << Rport
                                  << ": " << (difference.empty() ? std::string ("reflected() differs") : difference);
            }
        }
    }

    struct RandomCase
    {
        const char* what;
        double logRportLo, logRportHi;   // port resistance, log-uniform between 10^lo and 10^hi
        double logWaveLo, logWaveHi;     // |a|, log-uniform between 10^lo and 10^hi
        bool reachesFallback;            // the set must contain bisections and runs into the limit
    };
}

class PairSolveRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P (PairSolveRandom, EveryLaneMatchesTheOneLaneSolve)
{
    const auto& c = GetParam();
    std::mt19937_64 random (20261216);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    // Each lane on its own: a zero now and then, else either sign and any magnitude in range,
    // so the lanes differ in which string conducts and in how long they iterate.
    const auto wave = [&]
    {
        if (unit (random) < 0.05)
            return 0.0;

        const double magnitude = std::pow (10.0, c.logWaveLo + (c.logWaveHi - c.logWaveLo) * unit (random));
        return unit (random) < 0.5 ? magnitude : -magnitude;
    };

    Tally tally;

    for (int set = 0; set < 40; ++set)
    {
        const test::PreparedDiodeStrings s (std::pow (10.0, c.logRportLo + (c.logRportHi - c.logRportLo) * unit (random)));

        for (int i = 0; i < 5000; ++i)
            compare (s.table, s.forward, s.reverse, s.Rport, Lanes2 (wave(), wave()), tally);
    }

    EXPECT_EQ (tally.mismatches, 0) << "of " << tally.lanes << " lanes";
    EXPECT_EQ (tally.outOfTolerance, 0) << "of " << tally.differFromLibrary << " lanes that differ from the library's solve";
    std::printf ("%ld of %ld lanes differ from the solve with the library's logarithms, by at most %.3g V\n",
                 tally.differFromLibrary, tally.lanes, tally.worstDifference);

    if (c.reachesFallback)
    {
        EXPECT_GT (tally.bisected, 100) << "the set must reach the bisection fallback";
        EXPECT_GT (tally.atLimit, 100) << "the set must run into the update limit";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Waves, PairSolveRandom,
    ::testing::Values (
        RandomCase { "waves from a nanovolt to ten kilovolts at the circuits port resistances", 1.0, 5.5, -9.0, 4.0, false },
        RandomCase { "tiny waves where the diodes barely conduct", 1.0, 5.5, -14.0, -3.0, false },
        RandomCase { "megavolt waves that fall back to bisection and reach the update limit", 1.0, 8.0, 6.5, 7.0, true },
        RandomCase { "any wave at any port resistance", 0.0, 8.0, -12.0, 7.0, false }),
    test::NamedByWhat {});

//==============================================================================
TEST (PairSolveRecorded, MatchesTheOneLaneSolveOnTheCircuitsOwnWaves)
{
    // The waves the feedback network sends the diode pair while the circuit runs guitar material
    // (a different note in each lane, from hard clipping to near silence) at each oversampled
    // rate, at low, middle and full gain. Each is solved again both ways with the pair's values
    // of that moment.
    struct Setting { double gainOhms, legA, legB; };
    const Setting settings[] = { { Parts::kGainFixed + 200.0, 3000.0, 8816.0 },
                                 { Parts::kGainFixed + 7827.0, 7400.0, 4416.0 },
                                 { Parts::kGainFixed + 50561.0, 11000.0, 816.0 } };

    auto circuit = std::make_unique<ODCircuit>();
    Tally tally;
    long iterated = 0;

    for (const double rate : { 96000.0, 192000.0, 384000.0 })
    {
        for (const auto& setting : settings)
        {
            circuit->prepare (rate);
            circuit->setGainResistance (setting.gainOhms);
            circuit->setToneSeries (setting.legB);
            circuit->setToneShunt (setting.legA + Parts::kVolumePot);
            circuit->lastToneShunt = setting.legA;

            const auto& clipper = circuit->getClipper();

            for (int n = 0; n < (int) (rate * 0.25); ++n)
            {
                const double t = n / rate;
                const Lanes2 x (OverdriveEngine::kInputScale * test::guitarLoop (0, t * 4.0),
                                OverdriveEngine::kInputScale * test::guitarLoop (1, t * 4.0 + 0.3));
                circuit->processSample (x);

                const Lanes2 a = clipper.incidentWave();
                compare (clipper.lanePairTable(), clipper.forwardString(), clipper.reverseString(),
                         clipper.portResistance(), a, tally);

                for (int lane = 0; lane < 2; ++lane)
                    iterated += clipper.solveLane (a[lane]).updates >= 2 ? 1 : 0;
            }
        }
    }

    EXPECT_EQ (tally.mismatches, 0) << "of " << tally.lanes << " lanes";
    EXPECT_EQ (tally.outOfTolerance, 0) << "of " << tally.differFromLibrary << " lanes that differ from the library's solve";
    std::printf ("%ld of %ld lanes differ from the solve with the library's logarithms, by at most %.3g V\n",
                 tally.differFromLibrary, tally.lanes, tally.worstDifference);
    EXPECT_GT (iterated, tally.lanes / 20) << "the material must make the solve iterate";
}
