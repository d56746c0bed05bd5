// Cost of the whole engine (fade-in to output trim, with oversampling, circuit and correction
// filter) on guitar material at 48 kHz in blocks of 512, at 2x, 4x and 8x, mono and stereo:
//   - at rest: the controls stand still, nothing is redesigned;
//   - sweep:   Gain follows a slow triangle, set every block, so the part values change every
//              base-rate sample and the correction filter is redesigned every update interval;
//   - each on both render paths of the engine (path 0: the reference, one sample after another
//     with the diode solve in plain doubles; path 1: interleaved, the one the plug-in runs),
//     which compute the same output (to a rounding where the interleaved path's own logarithms
//     and the C library's differ); scripts/bench.sh prints the ratio of the two;
//   - the oversampler alone with the engine's settings, the floor under all of them.
//
// Counters: rtf (audio seconds per CPU second) and ns_per_sample (per base-rate sample).

#include "BenchCommon.h"
#include "OverdriveEngine.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace KorvaneOD;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;

    int indexOfFactor (int factor) { return factor == 2 ? 0 : (factor == 4 ? 1 : 2); }

    void BM_Engine (benchmark::State& state)
    {
        const int index = indexOfFactor ((int) state.range (0));
        const int channels = (int) state.range (1);
        const bool sweep = state.range (2) != 0;
        const int path = (int) state.range (3);

        juce::ScopedNoDenormals noDenormals;   // as the processor's block call does

        auto engine = std::make_unique<OverdriveEngine>();
        engine->setRenderPath (path == 0 ? OverdriveEngine::RenderPath::reference
                                         : OverdriveEngine::RenderPath::interleaved);
        engine->prepare (kRate, kBlock, index);
        engine->setTargets (0.6f, 0.5f, 0.2f, 0.5f, 0.5f);
        engine->setTrimTargets (0.0f, 0.0f);
        engine->reset();

        const auto loop = bench::makeGuitarLoop (kRate);
        juce::AudioBuffer<float> block (channels, kBlock);
        int position = 0;
        long blocks = 0;

        for (auto _ : state)
        {
            if (sweep)
            {
                const float gain = bench::triangle ((double) blocks * kBlock / kRate, 1.0, 0.2f, 0.9f);
                engine->setTargets (gain, 0.5f, 0.2f, 0.5f, 0.5f);
            }

            bench::copyFromLoop (loop, position, block, channels, kBlock);
            engine->process (block, channels, channels, kBlock);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            ++blocks;
        }

        bench::setRenderCounters (state, kRate, kBlock, 2 << index, channels, sweep ? 1 : 0);
        state.counters["path"] = path;
    }

    void BM_EngineOversamplerAlone (benchmark::State& state)
    {
        bench::runOversamplerAlone (state, kRate, indexOfFactor ((int) state.range (0)), (int) state.range (1), kBlock);
    }
}

BENCHMARK (BM_Engine)
    ->ArgNames ({ "factor", "channels", "sweep", "path" })
    ->ArgsProduct ({ { 2, 4, 8 }, { 1, 2 }, { 0, 1 }, { 0, 1 } });

BENCHMARK (BM_EngineOversamplerAlone)
    ->ArgNames ({ "factor", "channels" })
    ->ArgsProduct ({ { 2, 4, 8 }, { 1, 2 } });
