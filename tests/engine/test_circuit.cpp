#include "Lanes2.h"
#include "ODCircuit.h"
#include "wdf/WaveDigital.h"

#include "AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace KorvaneOD;

//==============================================================================
TEST (Lanes2, ArithmeticIsLaneByLaneWithScalarsOnEitherSide)
{
    const Lanes2 x (3.0, -5.0);
    const Lanes2 y (0.5, 4.0);

    struct Row { const char* op; Lanes2 got; double lane0, lane1; };
    const Row rows[] = {
        { "x + y",   x + y,   3.5,       -1.0 },
        { "x - y",   x - y,   2.5,       -9.0 },
        { "x * y",   x * y,   1.5,       -20.0 },
        { "x / y",   x / y,   6.0,       -1.25 },
        { "-x",      -x,      -3.0,      5.0 },
        { "x + 1",   x + 1.0, 4.0,       -4.0 },
        { "1 - x",   1.0 - x, -2.0,      6.0 },
        { "x * 2",   x * 2.0, 6.0,       -10.0 },
        { "2 * x",   2.0 * x, 6.0,       -10.0 },
        { "x / 2",   x / 2.0, 1.5,       -2.5 },
        { "10 / x",  10.0 / x, 10.0 / 3.0, -2.0 },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (row.got[0], row.lane0) << row.op;
        EXPECT_EQ (row.got[1], row.lane1) << row.op;
    }

    Lanes2 z (1.0, 2.0);
    z += y;  EXPECT_EQ (z, Lanes2 (1.5, 6.0));
    z -= x;  EXPECT_EQ (z, Lanes2 (-1.5, 11.0));
    z *= 2.0; EXPECT_EQ (z, Lanes2 (-3.0, 22.0));
    z /= y;  EXPECT_EQ (z, Lanes2 (-6.0, 5.5));
    z[1] = 7.0; EXPECT_EQ (z[1], 7.0);

    EXPECT_EQ (Lanes2(), Lanes2 (0.0, 0.0));
    EXPECT_EQ (Lanes2 (2.5), Lanes2 (2.5, 2.5));
}

TEST (Lanes2, EqualOnlyWhenBothLanesAreEqual)
{
    EXPECT_TRUE (Lanes2 (1.0, 2.0) == Lanes2 (1.0, 2.0));
    EXPECT_FALSE (Lanes2 (1.0, 2.0) == Lanes2 (1.0, 3.0));
    EXPECT_FALSE (Lanes2 (1.0, 2.0) == Lanes2 (0.0, 2.0));
    EXPECT_TRUE (Lanes2 (1.0, 2.0) != Lanes2 (1.0, 3.0));
    EXPECT_FALSE (Lanes2 (1.0, 1.0) != 1.0);
    EXPECT_FALSE (Lanes2 (1.0, 2.0) == 1.0);    // one lane matching is not enough
    EXPECT_TRUE (1.0 != Lanes2 (2.0, 1.0));
}

//==============================================================================
// The wave-digital layer on its own, with plain doubles.

TEST (WaveDigital, SeriesAndParallelAdaptorsObeyKirchhoff)
{
    // 2 V across 1 kOhm in series with two 2 kOhm in parallel.
    wdf::Resistor<double> r1 (1000.0), r2 (2000.0), r3 (2000.0);
    wdf::ParallelAdaptor<double, decltype (r2), decltype (r3)> par (r2, r3);
    wdf::SeriesAdaptor<double, decltype (r1), decltype (par)> ser (r1, par);
    wdf::IdealVoltageSource<double, decltype (ser)> source (ser);

    EXPECT_DOUBLE_EQ (par.portResistance(), 1000.0);
    EXPECT_DOUBLE_EQ (ser.portResistance(), 2000.0);

    source.setVoltage (2.0);
    source.process();

    EXPECT_DOUBLE_EQ (ser.voltage(), 2.0);
    EXPECT_DOUBLE_EQ (ser.current(), 1e-3);

    // Series: one loop current; the three port voltages sum to zero.
    EXPECT_DOUBLE_EQ (r1.current(), par.current());
    EXPECT_NEAR (r1.voltage() + par.voltage() + ser.voltage(), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ (std::abs (r1.voltage()), 1.0);

    // Parallel: one voltage; the children's currents add up to the adaptor's.
    EXPECT_DOUBLE_EQ (r2.voltage(), par.voltage());
    EXPECT_DOUBLE_EQ (r3.voltage(), par.voltage());
    EXPECT_DOUBLE_EQ (r2.current() + r3.current(), par.current());
    EXPECT_DOUBLE_EQ (std::abs (r2.current()), 0.5e-3);
}

TEST (WaveDigital, CapacitorMatchesTheBilinearRcLowPass)
{
    const double fs = 48000.0, R = 1000.0, C = 1e-6;
    wdf::Resistor<double> r (R);
    wdf::Capacitor<double> c (C, fs);
    wdf::SeriesAdaptor<double, decltype (r), decltype (c)> ser (r, c);
    wdf::IdealVoltageSource<double, decltype (ser)> source (ser);

    EXPECT_DOUBLE_EQ (c.portResistance(), 1.0 / (2.0 * C * fs));

    // y[n] = (x[n] + x[n-1] - (1 - k) y[n-1]) / (1 + k), k = 2 R C fs: the bilinear transform of
    // 1 / (1 + s R C). Port orientation makes the series loop's voltages sum to zero, so the
    // capacitor's port voltage is -y.
    const double k = 2.0 * R * C * fs;
    double y = 0.0, xPrev = 0.0;

    for (int n = 0; n < 400; ++n)
    {
        const double x = n < 200 ? 1.0 : -0.25;
        y = (x + xPrev - (1.0 - k) * y) / (1.0 + k);
        xPrev = x;

        source.setVoltage (x);
        source.process();
        ASSERT_NEAR (c.voltage(), -y, 1e-13) << "n = " << n;
        ASSERT_NEAR (r.voltage() + c.voltage(), -x, 1e-13);
        ASSERT_EQ (c.getState(), c.incidentWave());
    }
}

TEST (WaveDigital, ResistiveCurrentSourceReflectsResistanceTimesCurrent)
{
    wdf::ResistiveCurrentSource<double> source (1000.0, 2e-3);
    wdf::Resistor<double> load (1000.0);
    wdf::ParallelAdaptor<double, decltype (source), decltype (load)> par (source, load);
    wdf::IdealVoltageSource<double, decltype (par)> root (par);

    root.setVoltage (3.0);
    root.process();

    EXPECT_DOUBLE_EQ (source.reflectedWave(), 2.0);
    EXPECT_DOUBLE_EQ (source.voltage(), 3.0);
    // 3 V over 1 kOhm is 3 mA, of which the source supplies 2 mA.
    EXPECT_DOUBLE_EQ (source.current(), 1e-3);
}

namespace
{
    /** source -> parallel(series(ra, rb), rc) */
    struct SmallTree : ::testing::Test
    {
        wdf::Resistor<double> ra { 100.0 }, rb { 200.0 }, rc { 300.0 };
        wdf::SeriesAdaptor<double, wdf::Resistor<double>, wdf::Resistor<double>> ser { ra, rb };
        wdf::ParallelAdaptor<double, decltype (ser), wdf::Resistor<double>> par { ser, rc };
        wdf::IdealVoltageSource<double, decltype (par)> root { par };

        std::uint64_t total() const
        {
            return ra.getRecomputeCount() + rb.getRecomputeCount() + rc.getRecomputeCount()
                 + ser.getRecomputeCount() + par.getRecomputeCount() + root.getRecomputeCount();
        }

        static double parallelOf (double x, double y) { return 1.0 / (1.0 / x + 1.0 / y); }
    };
}

TEST_F (SmallTree, AChangeTravelsUpToTheRootAndAnUnchangedValueCostsNothing)
{
    EXPECT_DOUBLE_EQ (par.portResistance(), parallelOf (300.0, 300.0));

    const auto before = total();
    ra.setResistance (100.0);
    EXPECT_EQ (total(), before);

    ra.setResistance (400.0);
    EXPECT_DOUBLE_EQ (ser.portResistance(), 600.0);
    EXPECT_DOUBLE_EQ (par.portResistance(), parallelOf (600.0, 300.0));
    EXPECT_EQ (ra.getRecomputeCount(), 2u);     // construction and the change
    EXPECT_EQ (ser.getRecomputeCount(), 2u);
    EXPECT_EQ (par.getRecomputeCount(), 2u);
    EXPECT_EQ (root.getRecomputeCount(), 2u);
    EXPECT_EQ (rb.getRecomputeCount(), 1u);
    EXPECT_EQ (rc.getRecomputeCount(), 1u);
}

TEST_F (SmallTree, ADeferredAdaptorRecomputesOnceOnRelease)
{
    par.defer();
    ra.setResistance (400.0);
    rc.setResistance (600.0);

    // The changes got as far as the deferred adaptor and stopped there.
    EXPECT_DOUBLE_EQ (ser.portResistance(), 600.0);
    EXPECT_DOUBLE_EQ (par.portResistance(), parallelOf (300.0, 300.0));
    EXPECT_EQ (par.getRecomputeCount(), 1u);
    EXPECT_EQ (root.getRecomputeCount(), 1u);
    EXPECT_TRUE (par.hasPendingChange());

    par.release();
    EXPECT_DOUBLE_EQ (par.portResistance(), parallelOf (600.0, 600.0));
    EXPECT_EQ (par.getRecomputeCount(), 2u);
    EXPECT_EQ (root.getRecomputeCount(), 2u);
    EXPECT_FALSE (par.hasPendingChange());

    // A release with nothing held, or one with only unchanged values, recomputes nothing.
    const auto before = total();
    par.release();
    par.defer();
    ra.setResistance (400.0);
    par.release();
    EXPECT_EQ (total(), before);
}

TEST_F (SmallTree, ADeferredElementKeepsItsOldPortResistanceUntilReleased)
{
    rc.defer();
    rc.setResistance (900.0);
    EXPECT_DOUBLE_EQ (rc.getResistance(), 900.0);
    EXPECT_DOUBLE_EQ (rc.portResistance(), 300.0);
    EXPECT_DOUBLE_EQ (par.portResistance(), parallelOf (300.0, 300.0));

    rc.release();
    EXPECT_DOUBLE_EQ (rc.portResistance(), 900.0);
    EXPECT_DOUBLE_EQ (par.portResistance(), parallelOf (300.0, 900.0));
}

//==============================================================================
// The pedal circuit.

namespace
{
    constexpr double kVolumePot = Parts::kVolumePot;
    constexpr double kToneTrack = Parts::kToneTrack;

    /** Part values of the variable elements, as the tapers produce them. */
    struct Settings
    {
        double gain, body, push, toneFraction;

        double legA() const { return std::max (1.0, toneFraction * kToneTrack); }
        double legB() const { return std::max (1.0, (1.0 - toneFraction) * kToneTrack); }
    };

    // Knobs at 0, at the middle and high (gain 0.75, body 0.75, push 0.75, tone 1).
    const Settings kLowSettings  { 64.35807513200545 + 4804.892398622793, 22015.779375723603, 2.2e7, 0.2649530238420084 };
    const Settings kMidSettings  { 7827.273395107133 + 4804.892398622793, 3262.694088725948, 568.555, 0.6280998424256087 };
    const Settings kHighSettings { 32003.667106679884 + 4804.892398622793, 1427.2076663847413, 189.52, 0.999945804148854 };

    /** Applies settings the way the engine does: Body and Push, then the tone legs, each group
        under a deferral so the adaptor above recomputes once. */
    template <typename Circuit>
    void apply (Circuit& c, const Settings& s, bool deferred = true)
    {
        c.setGainResistance (s.gain);

        if (deferred) c.deferGainTop();
        c.setBodyResistance (s.body);
        c.setPushResistance (s.push);
        if (deferred) c.releaseGainTop();
        c.lastBody = s.body;
        c.lastPush = s.push;

        c.lastToneShunt = s.legA();
        if (deferred) c.deferToneSeries();
        c.setToneSeries (s.legB());
        c.setToneShunt (s.legA() + kVolumePot);
        if (deferred) c.releaseToneSeries();
        c.lastToneSeries = s.legB();
    }

    /** A loud two-lane test signal: 0 dBFS-ish sines at the engine's input scale, different
        frequencies in the two lanes. */
    Lanes2 loudSample (int n, double fs)
    {
        return { 7.17 * test::sine (220.0, n, fs), 7.17 * test::sine (1370.0, n, fs, 0.3) };
    }

    using cplx = std::complex<double>;

    cplx parallelOf (cplx x, cplx y) { return x * y / (x + y); }

    /** The circuit's small-signal response at frequency f: the analogue network with each
        capacitor's impedance at the bilinear transform's prewarped frequency (where the
        discrete-time response equals the analogue one exactly), and the diode strings as
        their conductance at 0 V. */
    cplx smallSignalResponse (const Settings& s, double f, double fs, double diodeConductance)
    {
        namespace C = Parts;
        const cplx j (0.0, 1.0);
        const double w = 2.0 * fs * std::tan (test::kPi * f / fs);
        const auto cap = [&] (double farads) { return 1.0 / (j * w * farads); };

        const cplx zGain = parallelOf (C::kR1 + parallelOf (cap (C::kC1), s.body + cap (C::kC2)),
                                       s.push + parallelOf (C::kR3 + cap (C::kC3), C::kR4 + cap (C::kC4)));
        const cplx zFeedback = 1.0 / (1.0 / s.gain + j * w * C::kCf + diodeConductance);
        const cplx stage = 1.0 + zFeedback / zGain;

        const cplx zShunt = parallelOf (C::kR5 + cap (C::kCt), s.legA() + kVolumePot);
        const cplx divider = zShunt / (cap (C::kCin) + s.legB() + zShunt);
        return stage * divider * (kVolumePot / (s.legA() + kVolumePot));
    }

    struct CircuitTest : ::testing::Test
    {
        ODCircuit circuit;
    };
}

TEST_F (CircuitTest, PortResistancesFollowTheSampleRate)
{
    circuit.prepare (192000.0);
    EXPECT_EQ (circuit.c1PortResistance(), Lanes2 (1.0 / (2.0 * 9.715391746925148e-08 * 192000.0)));
    EXPECT_EQ (circuit.getSampleRate(), 192000.0);

    circuit.prepare (48000.0);
    EXPECT_NEAR (circuit.cinPortResistance()[0], 2.77038820460222, 1e-13);
    EXPECT_EQ (circuit.cinPortResistance()[0], circuit.cinPortResistance()[1]);

    // Cf's change reaches the diode pair, which follows the feedback network.
    for (double rate : { 96000.0, 384000.0 })
    {
        circuit.prepare (rate);
        EXPECT_EQ (circuit.getClipper().portResistance(), circuit.feedbackResistance()[0]);
        EXPECT_DOUBLE_EQ (circuit.feedbackResistance()[0],
                          1.0 / (1.0 / ODCircuit::kInitialGain + 2.0 * Parts::kCf * rate));
    }
}

TEST_F (CircuitTest, ConstructionValuesAndRecord)
{
    EXPECT_EQ (circuit.getGainResistance(), Lanes2 (4804.892398622793));
    EXPECT_EQ (circuit.getBodyResistance(), Lanes2 (1e-6));
    EXPECT_EQ (circuit.getPushResistance(), Lanes2 (0.0));
    EXPECT_EQ (circuit.getToneSeries(), Lanes2 (5908.1012091118255));
    EXPECT_EQ (circuit.getToneShunt(), Lanes2 (125908.10117264463));
    EXPECT_EQ (circuit.lastToneShunt, 5908.1012091118255);
    EXPECT_EQ (circuit.lastToneSeries, 5908.1012091118255);
    EXPECT_EQ (circuit.lastBody, 1e-6);
    EXPECT_EQ (circuit.lastPush, 0.0);
    EXPECT_EQ (circuit.getSampleRate(), 48000.0);
}

TEST_F (CircuitTest, SilenceInGivesExactlyZeroOut)
{
    for (const auto& s : { kLowSettings, kMidSettings, kHighSettings })
    {
        circuit.prepare (192000.0);
        apply (circuit, s);

        for (int n = 0; n < 2000; ++n)
            ASSERT_EQ (circuit.processSample (Lanes2()), Lanes2()) << "n = " << n;
    }

    // After loud audio, clearing the states brings back exact silence.
    for (int n = 0; n < 5000; ++n)
        circuit.processSample (loudSample (n, 192000.0));

    circuit.resetStates();

    for (int n = 0; n < 2000; ++n)
        ASSERT_EQ (circuit.processSample (Lanes2()), Lanes2()) << "n = " << n;
}

TEST_F (CircuitTest, LanesFedTheSameInputStayIdentical)
{
    circuit.prepare (192000.0);
    apply (circuit, kHighSettings);

    for (int n = 0; n < 40000; ++n)
    {
        const double x = loudSample (n, 192000.0)[0];
        const Lanes2 y = circuit.processSample (Lanes2 (x));
        ASSERT_EQ (y[0], y[1]) << "n = " << n;
    }
}

TEST_F (CircuitTest, EachLaneIgnoresTheOther)
{
    // Lane 0 gets the same signal in both circuits, lane 1 silence in one and loud audio in the
    // other: lane 0 must come out bit for bit the same, and the silent lane exactly 0.
    ODCircuit other;

    for (auto* c : { &circuit, &other })
    {
        c->prepare (96000.0);
        apply (*c, kHighSettings);
    }

    for (int n = 0; n < 30000; ++n)
    {
        const Lanes2 loud = loudSample (n, 96000.0);
        const Lanes2 y = circuit.processSample (Lanes2 (loud[0], 0.0));
        const Lanes2 z = other.processSample (Lanes2 (loud[0], -loud[1]));
        ASSERT_EQ (y[0], z[0]) << "n = " << n;
        ASSERT_EQ (y[1], 0.0) << "n = " << n;
    }
}

TEST_F (CircuitTest, ConstantInputDecaysToZero)
{
    // Cin lies in series with the only path to the output, so DC cannot get through; the
    // slowest pole (Cin with the tone network, about 0.5 s) sets how long it takes.
    circuit.prepare (48000.0);
    apply (circuit, kMidSettings);

    double peak = 0.0, last = 0.0;

    for (int n = 0; n < 48000 * 9; ++n)
    {
        last = circuit.processSample (Lanes2 (0.5, -2.0))[0];
        peak = std::max (peak, std::abs (last));
    }

    EXPECT_GT (peak, 0.05);
    EXPECT_LT (std::abs (last), 1e-7 * peak);

    const Lanes2 tail = circuit.processSample (Lanes2 (0.5, -2.0));
    EXPECT_LT (std::abs (tail[0]), 1e-7);
    EXPECT_LT (std::abs (tail[1]), 1e-6);
}

TEST_F (CircuitTest, SmallSignalResponseMatchesTheAnalogueNetwork)
{
    // A 1e-3 sine keeps the diodes close to their 0 V conductance; after the transient has
    // settled the output's amplitude and phase must match the network's response (including
    // polarity: the pedal does not invert). With the high knobs the stage gains about 80, its
    // 80 mV swing bends the strings' curve slightly, hence the looser bound there.
    struct Row { const char* name; Settings settings; double fs, tolerance; };
    const Row rows[] = {
        { "low knobs, 48 kHz",  kLowSettings,  48000.0,  2e-5 },
        { "mid knobs, 48 kHz",  kMidSettings,  48000.0,  2e-5 },
        { "high knobs, 48 kHz", kHighSettings, 48000.0,  5e-4 },
        { "mid knobs, 192 kHz", kMidSettings,  192000.0, 2e-5 },
    };

    const double amplitude = 1e-3;

    for (const auto& row : rows)
    {
        const double diodeConductance = circuit.getClipper().forwardString().isOverNVt
                                      + circuit.getClipper().reverseString().isOverNVt;

        for (double f : { 100.0, 1000.0, 6000.0 })
        {
            circuit.prepare (row.fs);
            apply (circuit, row.settings);

            const double w = test::kTwoPi * f / row.fs;
            const int settle = (int) (2.5 * row.fs);
            const int cycles = (int) (0.1 * f);
            const int length = (int) std::lround (cycles * row.fs / f);
            cplx projection = 0.0;

            for (int n = 0; n < settle + length; ++n)
            {
                const double x = amplitude * std::sin (w * n);
                const double y = circuit.processSample (Lanes2 (x, 0.0))[0];

                if (n >= settle)
                    projection += y * std::exp (cplx (0.0, -w * n));
            }

            // For y = |H| sin(wn + phase), the projection is length * H / (2j).
            const cplx measured = projection * cplx (0.0, 2.0) / (double) length / amplitude;
            const cplx expected = smallSignalResponse (row.settings, f, row.fs, diodeConductance);

            EXPECT_LT (std::abs (measured - expected), row.tolerance * std::abs (expected))
                << row.name << ", " << f << " Hz: measured " << measured << ", expected " << expected;
        }
    }
}

TEST_F (CircuitTest, LoudInputIsClippedAsymmetricallyAndStaysBounded)
{
    circuit.prepare (192000.0);
    apply (circuit, kHighSettings);

    // A sine at the engine's full-scale input level: the diodes limit the stage's swing to a
    // few volts, and the two strings make the positive and negative peaks differ.
    double maxOut = 0.0, minOut = 0.0;

    for (int n = 0; n < 192000; ++n)
    {
        const double y = circuit.processSample (Lanes2 (7.17 * test::sine (200.0, n, 192000.0)))[0];
        ASSERT_TRUE (std::isfinite (y));

        if (n > 96000)
        {
            maxOut = std::max (maxOut, y);
            minOut = std::min (minOut, y);
        }
    }

    EXPECT_LT (maxOut, 7.17 + 3.0);
    EXPECT_GT (minOut, -(7.17 + 3.0));
    EXPECT_GT (std::abs (maxOut + minOut), 1e-3 * maxOut);
}

TEST_F (CircuitTest, SettersStoreBothLanesAndUnchangedValuesRecomputeNothing)
{
    struct Row
    {
        const char* name;
        void (ODCircuit::*set) (double);
        const Lanes2& (ODCircuit::*get)() const;
        double value;
    };

    const Row rows[] = {
        { "gain",        &ODCircuit::setGainResistance, &ODCircuit::getGainResistance, 12345.0 },
        { "body",        &ODCircuit::setBodyResistance, &ODCircuit::getBodyResistance, 3262.694088725948 },
        { "push",        &ODCircuit::setPushResistance, &ODCircuit::getPushResistance, 568.555 },
        { "tone series", &ODCircuit::setToneSeries,     &ODCircuit::getToneSeries,     4000.0 },
        { "tone shunt",  &ODCircuit::setToneShunt,      &ODCircuit::getToneShunt,      127000.0 },
    };

    for (const auto& row : rows)
    {
        const auto before = circuit.impedanceRecomputeCount();
        (circuit.*row.set) ((circuit.*row.get)()[0]);
        EXPECT_EQ (circuit.impedanceRecomputeCount(), before) << row.name;

        (circuit.*row.set) (row.value);
        EXPECT_EQ ((circuit.*row.get)(), Lanes2 (row.value)) << row.name;
        EXPECT_GT (circuit.impedanceRecomputeCount(), before) << row.name;

        const auto after = circuit.impedanceRecomputeCount();
        (circuit.*row.set) (row.value);
        EXPECT_EQ (circuit.impedanceRecomputeCount(), after) << row.name;
    }

    // Applying the same settings twice recomputes nothing the second time.
    apply (circuit, kMidSettings);
    const auto settled = circuit.impedanceRecomputeCount();
    apply (circuit, kMidSettings);
    EXPECT_EQ (circuit.impedanceRecomputeCount(), settled);
}

TEST_F (CircuitTest, GainResistorChangeReachesTheDiodePair)
{
    circuit.prepare (192000.0);
    const auto before = circuit.clipperRecomputeCount();

    circuit.setGainResistance (50561.001422056856 + 4804.892398622793);

    EXPECT_EQ (circuit.clipperRecomputeCount(), before + 1);
    EXPECT_EQ (circuit.getClipper().portResistance(), circuit.feedbackResistance()[0]);
    EXPECT_DOUBLE_EQ (circuit.feedbackResistance()[0],
                      1.0 / (1.0 / (50561.001422056856 + 4804.892398622793) + 2.0 * Parts::kCf * 192000.0));
}

TEST_F (CircuitTest, DeferredGroupsRecomputeTheirAdaptorOnceOnRelease)
{
    circuit.prepare (192000.0);

    // Gain network: Body and Push under the top adaptor.
    const auto topBefore = circuit.gainTopRecomputeCount();
    const Lanes2 gainRBefore = circuit.gainNetworkResistance();

    circuit.deferGainTop();
    circuit.setBodyResistance (kMidSettings.body);
    circuit.setPushResistance (kMidSettings.push);
    EXPECT_EQ (circuit.gainTopRecomputeCount(), topBefore);
    EXPECT_EQ (circuit.gainNetworkResistance(), gainRBefore);

    circuit.releaseGainTop();
    EXPECT_EQ (circuit.gainTopRecomputeCount(), topBefore + 1);
    EXPECT_NE (circuit.gainNetworkResistance(), gainRBefore);

    // Tone network: both legs under series(Rseries, ...).
    const auto toneBefore = circuit.toneSeriesRecomputeCount();
    const Lanes2 toneRBefore = circuit.toneNetworkResistance();

    circuit.deferToneSeries();
    circuit.setToneSeries (kMidSettings.legB());
    circuit.setToneShunt (kMidSettings.legA() + kVolumePot);
    EXPECT_EQ (circuit.toneSeriesRecomputeCount(), toneBefore);
    EXPECT_EQ (circuit.toneNetworkResistance(), toneRBefore);

    circuit.releaseToneSeries();
    EXPECT_EQ (circuit.toneSeriesRecomputeCount(), toneBefore + 1);
    EXPECT_NE (circuit.toneNetworkResistance(), toneRBefore);

    // Releasing with nothing changed underneath recomputes nothing.
    const auto total = circuit.impedanceRecomputeCount();
    circuit.deferGainTop();
    circuit.setBodyResistance (kMidSettings.body);
    circuit.releaseGainTop();
    circuit.deferToneSeries();
    circuit.releaseToneSeries();
    EXPECT_EQ (circuit.impedanceRecomputeCount(), total);
}

TEST_F (CircuitTest, DeferredAndImmediateChangesSoundTheSame)
{
    // Walk through several settings, one circuit with the deferrals and one without: every
    // impedance and every output sample must agree exactly.
    ODCircuit immediate;

    for (auto* c : { &circuit, &immediate })
        c->prepare (192000.0);

    const Settings walk[] = { kMidSettings, kHighSettings, kLowSettings, kMidSettings };
    int n = 0;

    for (const auto& s : walk)
    {
        apply (circuit, s, true);
        apply (immediate, s, false);

        EXPECT_EQ (circuit.gainNetworkResistance(), immediate.gainNetworkResistance());
        EXPECT_EQ (circuit.toneNetworkResistance(), immediate.toneNetworkResistance());
        EXPECT_EQ (circuit.feedbackResistance(), immediate.feedbackResistance());

        for (int k = 0; k < 3000; ++k, ++n)
        {
            const Lanes2 x = loudSample (n, 192000.0);
            ASSERT_EQ (circuit.processSample (x), immediate.processSample (x)) << "n = " << n;
        }
    }
}

TEST_F (CircuitTest, NeitherProcessingNorImpedanceChangesAllocate)
{
    circuit.prepare (192000.0);
    Lanes2 sink;

    EXPECT_NO_ALLOCATION ({
        for (int n = 0; n < 4096; ++n)
            sink += circuit.processSample (loudSample (n, 192000.0));
    });

    EXPECT_NO_ALLOCATION ({
        apply (circuit, kHighSettings);
        apply (circuit, kLowSettings);
        circuit.prepare (96000.0);
        circuit.resetStates();
    });

    EXPECT_TRUE (std::isfinite (sink[0]) && std::isfinite (sink[1]));
}
