// Cost of one oversampled sample through the circuit (both lanes), at 192 kHz (48 kHz x 4),
// for a quiet input (the diodes barely conduct, the solve stops early) and a loud one.
//
// And the diode pair's two-lane solve alone, on the waves the circuit sends it at 8x (guitar
// material, both lanes), the same waves solved two ways:
//   - independent: each solve on its own, as if no sample depended on the one before; what the
//     processor can overlap of consecutive solves, it does;
//   - chained:     each wave made to depend on the previous result (plus 0 times it), as in the
//     circuit, where the feedback capacitor carries one sample's result into the next.
// The two come out close: one solve is a chain of dependent operations long enough that the
// processor cannot reach the next solve while it runs, so the solve's own latency sets the pace.

#include "ODCircuit.h"
#include "OverdriveEngine.h"
#include "TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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

    /** The circuit's waves into the diode pair at 8x on guitar material, with the pair's values. */
    struct RecordedWaves
    {
        std::vector<Lanes2> waves;
        diode::LanePairTable table {};
        diode::DiodeString forward {}, reverse {};
        double Rport = 0.0;
    };

    const RecordedWaves& recordedWaves()
    {
        static const RecordedWaves recorded = []
        {
            constexpr double rate = 8 * 48000.0;
            static ODCircuit circuit;
            circuit.prepare (rate);
            applyMidSettings (circuit);

            RecordedWaves r;
            r.waves.resize ((size_t) rate / 4);

            for (size_t n = 0; n < r.waves.size(); ++n)
            {
                const Lanes2 x (kInputScale * test::guitarLoop (0, (double) n / rate),
                                kInputScale * test::guitarLoop (1, (double) n / rate));
                r.waves[n] = circuit.feedbackWave (circuit.gainCurrent (x));
                auto solve = circuit.startPairSolve (r.waves[n]);
                solve.finish();
                circuit.toneOutput (circuit.stageOutput (x, solve.reflected()));
            }

            const auto& clipper = circuit.getClipper();
            std::copy (std::begin (clipper.lanePairTable()), std::end (clipper.lanePairTable()), std::begin (r.table));
            r.forward = clipper.forwardString();
            r.reverse = clipper.reverseString();
            r.Rport = clipper.portResistance();
            return r;
        }();

        return recorded;
    }

    void BM_PairSolve (benchmark::State& state)
    {
        const bool chained = state.range (0) != 0;
        const auto& r = recordedWaves();
        volatile double zero = 0.0;   // unknown to the compiler, so the chain stays
        const Lanes2 none (zero, zero);

        for (auto _ : state)
        {
            Lanes2 previous;

            for (const auto& wave : r.waves)
            {
                diode::PairSolve solve (r.table, r.forward, r.reverse, r.Rport, chained ? wave + previous * none : wave);
                solve.finish();
                previous = solve.reflected();
                benchmark::DoNotOptimize (previous);
            }
        }

        state.counters["ns_per_solve"] = benchmark::Counter ((double) r.waves.size(),
                                                             benchmark::Counter::kIsIterationInvariantRate
                                                                 | benchmark::Counter::kInvert);
    }

    void BM_CircuitQuiet (benchmark::State& state) { processBlocks (state, -60.0); }
    void BM_CircuitLoud (benchmark::State& state)  { processBlocks (state, 0.0); }
}

BENCHMARK (BM_CircuitQuiet);
BENCHMARK (BM_CircuitLoud);
BENCHMARK (BM_PairSolve)->ArgName ("chained")->Arg (0)->Arg (1);
