#pragma once

// Guitar-like test material for the benchmarks: the circuit's cost depends on the signal (the
// diode solve needs more iterations when it clips), so the benchmarks run on plucked notes that
// decay from hard clipping to near silence rather than on a steady sine.

#include "TestSignals.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>

namespace KorvaneOD::bench
{

/** Two seconds of stereo plucks, a new note every half second, different notes per channel. */
inline juce::AudioBuffer<float> makeGuitarLoop (double sampleRate)
{
    const int length = (int) (2.0 * sampleRate);
    juce::AudioBuffer<float> loop (2, length);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            loop.setSample (ch, i, (float) test::guitarLoop (ch, i / sampleRate));

    return loop;
}

/** Copies the next numSamples of the loop into the first channels of block, wrapping around. */
inline void copyFromLoop (const juce::AudioBuffer<float>& loop, int& position,
                          juce::AudioBuffer<float>& block, int numChannels, int numSamples)
{
    const int length = loop.getNumSamples();

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, length - position);

        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, done, loop, ch, position, n);

        done += n;
        position = (position + n) % length;
    }
}

/** A slow triangle between lo and hi with the given period in seconds, at time t. */
inline float triangle (double t, double period, float lo, float hi)
{
    const double phase = std::fmod (t / period, 1.0);
    const double up = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
    return (float) (lo + (hi - lo) * up);
}

/** Counters every benchmark of a block renderer reports, per iteration of blockSize base-rate
    samples at sampleRate: "rtf" (audio seconds rendered per CPU second, the real-time factor)
    and "ns_per_sample" (CPU nanoseconds per base-rate sample), plus the settings as plain
    values so that the report can be tabulated without parsing names. */
inline void setRenderCounters (benchmark::State& state, double sampleRate, int blockSize,
                               int factor, int channels, int sweep)
{
    using benchmark::Counter;
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["rtf"] = Counter (blockSize / sampleRate, Counter::kIsIterationInvariantRate);
    state.counters["ns_per_sample"] = Counter (blockSize * 1.0e-9, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["rate"] = sampleRate;
    state.counters["factor"] = factor;
    state.counters["channels"] = channels;
    state.counters["sweep"] = sweep;
}

/** The oversampler alone, built exactly as the engine builds its own (half-band polyphase IIR,
    maximum quality, integer latency), up and down on every block with nothing in between: the
    floor under any renderer that oversamples this way. sweep is reported as -1 to mark it. */
inline void runOversamplerAlone (benchmark::State& state, double sampleRate, int index, int channels, int blockSize)
{
    juce::ScopedNoDenormals noDenormals;

    juce::dsp::Oversampling<float> os ((size_t) channels, (size_t) index + 1,
                                       juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    os.initProcessing ((size_t) blockSize);
    os.reset();

    const auto loop = makeGuitarLoop (sampleRate);
    juce::AudioBuffer<float> block (channels, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        copyFromLoop (loop, position, block, channels, blockSize);
        juce::dsp::AudioBlock<float> audio (block);
        auto up = os.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        os.processSamplesDown (audio);
        benchmark::ClobberMemory();
    }

    setRenderCounters (state, sampleRate, blockSize, 2 << index, channels, -1);
}

} // namespace KorvaneOD::bench
