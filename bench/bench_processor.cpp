// Real-time factor of the whole processor (KorvaneODProcessor::processBlock: dry delay, engine,
// bypass mix) at 44.1, 48 and 96 kHz, 2x/4x/8x, mono and stereo, in host blocks of 512:
//   - at rest: the parameters stand still;
//   - sweep:   the host automates Gain along a slow triangle, one new value per block;
//   - the oversampler alone with the engine's settings at the same rate, factor and channel
//     count: the floor that every figure is compared with.
//
// Counters: rtf (audio seconds per CPU second) and ns_per_sample (per base-rate sample).

#include "BenchCommon.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

using namespace KorvaneOD;

namespace
{
    constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };
    constexpr int kBlock = 512;

    int indexOfFactor (int factor) { return factor == 2 ? 0 : (factor == 4 ? 1 : 2); }

    std::unique_ptr<KorvaneODProcessor> makeProcessor (double rate, int index, int channels)
    {
        auto processor = std::make_unique<KorvaneODProcessor>();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);

        processor->valueTreeState.getParameter ("gain")->setValueNotifyingHost (0.6f);
        processor->valueTreeState.getParameter ("hot")->setValueNotifyingHost (0.2f);
        processor->valueTreeState.getParameter ("oversampling")->setValueNotifyingHost ((float) index / 2.0f);
        processor->setRateAndBufferSizeDetails (rate, kBlock);
        processor->prepareToPlay (rate, kBlock);
        return processor;
    }

    void BM_Processor (benchmark::State& state)
    {
        const double rate = kRates[state.range (0)];
        const int factor = (int) state.range (1);
        const int channels = (int) state.range (2);
        const bool sweep = state.range (3) != 0;

        auto processor = makeProcessor (rate, indexOfFactor (factor), channels);
        auto* gain = processor->valueTreeState.getParameter ("gain");

        const auto loop = bench::makeGuitarLoop (rate);
        juce::AudioBuffer<float> block (channels, kBlock);
        juce::MidiBuffer midi;
        int position = 0;
        long blocks = 0;

        for (auto _ : state)
        {
            if (sweep)
                gain->setValueNotifyingHost (bench::triangle ((double) blocks * kBlock / rate, 1.0, 0.2f, 0.9f));

            bench::copyFromLoop (loop, position, block, channels, kBlock);
            processor->processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            ++blocks;
        }

        bench::setRenderCounters (state, rate, kBlock, factor, channels, sweep ? 1 : 0);
    }

    void BM_ProcessorOversamplerAlone (benchmark::State& state)
    {
        bench::runOversamplerAlone (state, kRates[state.range (0)], indexOfFactor ((int) state.range (1)),
                                    (int) state.range (2), kBlock);
    }
}

BENCHMARK (BM_Processor)
    ->ArgNames ({ "rate", "factor", "channels", "sweep" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 2, 4, 8 }, { 1, 2 }, { 0, 1 } });

BENCHMARK (BM_ProcessorOversamplerAlone)
    ->ArgNames ({ "rate", "factor", "channels" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 2, 4, 8 }, { 1, 2 } });
