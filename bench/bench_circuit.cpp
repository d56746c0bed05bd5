// Cost of one oversampled sample through the circuit (both lanes), at 192 kHz (48 kHz x 4),
// for a quiet input (the diodes barely conduct, the solve stops early) and a loud one.

#include "ODCircuit.h"
#include "OverdriveEngine.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace KorvaneOD;

namespace
{
    constexpr double kRate = 192000.0;
    constexpr double kInputScale = OverdriveEngine::kInputScale;   // full scale to circuit volts
    constexpr int kBlock = 4096;

    /** Knobs near the middle: gain, Body, Push and tone at about 0.5. */
    void applyMidSettings (ODCircuit& c)
    {
        const double legA = 0.6280998424256087 * Parts::kToneTrack;
        const double legB = (1.0 - 0.6280998424256087) * Parts::kToneTrack;

        c.setGainResistance (7827.273395107133 + Parts::kGainFixed);
        c.deferGainTop();
        c.setBodyResistance (3262.694088725948);
        c.setPushResistance (568.555);
        c.releaseGainTop();
        c.lastBody = 3262.694088725948;
        c.lastPush = 568.555;
        c.lastToneShunt = legA;
        c.deferToneSeries();
        c.setToneSeries (legB);
        c.setToneShunt (legA + Parts::kVolumePot);
        c.releaseToneSeries();
        c.lastToneSeries = legB;
    }

    /** A block of a two-lane sine (lane 1 a little detuned) at the given peak in dBFS. */
    std::vector<Lanes2> sineBlock (double dbfs)
    {
        const double peak = std::pow (10.0, dbfs / 20.0) * kInputScale;
        std::vector<Lanes2> block (kBlock);

        for (int n = 0; n < kBlock; ++n)
            block[(size_t) n] = Lanes2 (peak * test::sine (1000.0, n, kRate), peak * test::sine (1100.0, n, kRate));

        return block;
    }

    void processBlocks (benchmark::State& state, double dbfs)
    {
        static ODCircuit circuit;   // large and not movable: keep it off the stack
        circuit.prepare (kRate);
        applyMidSettings (circuit);

        const auto input = sineBlock (dbfs);

        // Let the states settle into the signal before timing.
        for (int i = 0; i < 8; ++i)
            for (const auto& x : input)
                benchmark::DoNotOptimize (circuit.processSample (x));

        for (auto _ : state)
        {
            for (const auto& x : input)
            {
                Lanes2 y = circuit.processSample (x);
                benchmark::DoNotOptimize (y);
            }
        }

        state.SetItemsProcessed (state.iterations() * kBlock);
        state.counters["per_sample"] = benchmark::Counter ((double) kBlock,
                                                           benchmark::Counter::kIsIterationInvariantRate
                                                               | benchmark::Counter::kInvert);
    }

    void BM_CircuitQuiet (benchmark::State& state) { processBlocks (state, -60.0); }
    void BM_CircuitLoud (benchmark::State& state)  { processBlocks (state, 0.0); }
}

BENCHMARK (BM_CircuitQuiet);
BENCHMARK (BM_CircuitLoud);
