/*
 * Drives the plug-in's processor directly, with no host, and checks what its render calls produce
 * and cost. A Rig owns one processor and is set up by chaining a layout, parameter values and
 * prepare before splitting buffers into host-sized blocks. The tests cover silence before the
 * first prepare, latency known at prepare, bypass as the input delayed by that latency with a fade
 * of 240 samples at 48 kHz, and a dry path that crossfades when the oversampling factor changes.
 * The host hears of a new latency only through the message thread, so tests pump messages to see
 * it. The final tests line up the wet and dry paths by cross-correlation and count heap
 * allocations on the render thread.
 */
#include "AllocationCounter.h"
#include "MessagePump.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    /** A processor with a chosen layout, prepared like a host would, and a few conveniences. */
    struct Rig
    {
        // Each Rig owns a fresh processor, so two Rigs set up alike give outputs that can be
        // compared sample for sample.
        std::unique_ptr<KorvaneODProcessor> processor = std::make_unique<KorvaneODProcessor>();
        juce::MidiBuffer midi;

        // Meant to be called before prepare; a rejected layout fails the test through EXPECT_TRUE
        // but still returns the Rig so the chain goes on.
        Rig& layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
        {
            juce::AudioProcessor::BusesLayout l;
            l.inputBuses.add (in);
            l.outputBuses.add (out);
            EXPECT_TRUE (processor->setBusesLayout (l));
            return *this;
        }

        // Takes the value in the parameter's own units and maps it through its range, so an
        // oversampling index is passed as 0, 1 or 2. Setting it with setValueNotifyingHost makes
        // the processor see the change as it would from a host.
        Rig& set (const char* id, float plain)
        {
            auto* p = processor->valueTreeState.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
            return *this;
        }

        Rig& prepare (double sampleRate, int blockSize)
        {
            processor->prepareToPlay (sampleRate, blockSize);
            return *this;
        }

        int latency() const { return processor->getLatencySamples(); }

        // Cuts the buffer into views over the same memory, each at most blockSize long: 1000
        // samples at 512 go in as 512 then 488. A blockSize larger than the prepared size passes
        // the whole buffer in one call.
        void process (juce::AudioBuffer<float>& buffer, int blockSize)
        {
            for (int offset = 0; offset < buffer.getNumSamples(); offset += blockSize)
            {
                const int n = std::min (blockSize, buffer.getNumSamples() - offset);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, n);
                processor->processBlock (view, midi);
            }
        }
    };

    // The channel index is passed on to the shared test sine for each channel.
    juce::AudioBuffer<float> sine (int channels, int n, double frequency, float amplitude, double sampleRate = 48000.0)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, amplitude * (float) KorvaneOD::test::sine (frequency, i, sampleRate, c));
        return b;
    }

    /** Deterministic noise, so every comparison is repeatable. */
    juce::AudioBuffer<float> noise (int channels, int n, float amplitude, int seed = 1)
    {
        // A fixed seed gives the same noise on every run; a different seed gives a second,
        // unrelated signal.
        juce::Random random (seed);
        juce::AudioBuffer<float> b (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }

    // What a delay line of `delay` samples started from silence emits at sample i: zero until the
    // delay has passed.
    float inputDelayed (const juce::AudioBuffer<float>& input, int channel, int i, int delay)
    {
        return i - delay >= 0 ? input.getSample (channel, i - delay) : 0.0f;
    }
}

//==============================================================================
TEST (BlockProcessing, SilenceBeforeTheFirstPrepare)
{
    Rig rig;
    auto buffer = sine (2, 256, 440.0, 0.5f);
    // Processing before prepareToPlay must leave zeros, not the input.
    rig.processor->processBlock (buffer, rig.midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);

    // reset and releaseResources on a processor never prepared must be harmless and leave the dry
    // delay at zero.
    rig.processor->reset();
    rig.processor->releaseResources();
    EXPECT_EQ (rig.processor->getDryDelay().delay, 0);
}

TEST (BlockProcessing, EmptyBlockChangesNothing)
{
    Rig rig;
    rig.prepare (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length block must leave no trace in the processor's state: the rig that took it is
    // then compared with one that did not.
    rig.processor->processBlock (empty, rig.midi);

    auto a = sine (2, 512, 440.0, 0.5f);
    auto b = a;
    Rig reference;
    reference.prepare (48000.0, 512);
    rig.process (a, 512);
    reference.process (b, 512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST (BlockProcessing, LongHostBlocksAreSplitIntoPreparedChunks)
{
    // 1000 samples after prepare(48000, 512) render as 512 + 488: the same as two host blocks.
    Rig whole, split;
    whole.prepare (48000.0, 512);
    split.prepare (48000.0, 512);

    auto a = noise (2, 1000, 0.3f);
    auto b = a;
    // One 1000-sample call to a processor prepared for 512, so the processor must split it itself
    // to match the two-block render bit for bit.
    whole.process (a, 1000);
    split.process (b, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ":" << i;
}

TEST (BlockProcessing, PrepareReportsTheLatencyAtOnce)
{
    Rig rig;
    std::vector<int> latencies;

    for (float index : { 0.0f, 1.0f, 2.0f })
    {
        // The same rig is prepared again for each index; the latency must be known straight from
        // prepare, before any block is processed.
        rig.set ("oversampling", index).prepare (48000.0, 256);
        EXPECT_EQ (rig.latency(), rig.processor->getEngine().latencySamples ((int) index));
        EXPECT_EQ (rig.processor->getPendingLatency(), rig.latency());
        latencies.push_back (rig.latency());
    }

    EXPECT_LT (latencies[0], latencies[1]);
    EXPECT_LE (latencies[1], latencies[2]);
    // The dry delay line is sized for the largest latency, here the one of index 2, since the
    // latencies never fall as the index rises.
    EXPECT_EQ (rig.processor->getDryDelay().maxDelay, latencies[2]);
}

//==============================================================================
TEST (BlockProcessing, BypassAtPrepareGivesTheDelayedDrySignal)
{
    for (float index : { 0.0f, 1.0f, 2.0f })
    {
        // A fresh rig per index, so each starts from silence and bypass is on from prepare, with
        // no fade.
        Rig rig;
        rig.set ("bypass", 1.0f).set ("oversampling", index).prepare (48000.0, 128);
        const int L = rig.latency();

        const auto input = noise (2, 1024, 0.5f);
        auto buffer = input;
        rig.process (buffer, 128);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1024; ++i)
                ASSERT_EQ (buffer.getSample (c, i), inputDelayed (input, c, i, L)) << "index " << index << " at " << i;

        // The same after a reset, as the wrapper does when the host bypasses an initialised plug-in.
        rig.processor->reset();
        buffer = input;
        // Blocks of 100 after prepare for 128; the reset must clear the dry delay so its first L
        // samples come out silent again.
        rig.process (buffer, 100);

        for (int i = 0; i < L; ++i)
            ASSERT_EQ (buffer.getSample (0, i), 0.0f) << "the first L samples are silent";

        for (int i = L; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i - L));
    }
}

TEST (BlockProcessing, BypassSwitchFadesOverFiveMilliseconds)
{
    // Two identical processors; only one is switched off. The switched one must follow
    // wet * g + dry * (1 - g) with g falling by 1/240 per sample, then give the dry signal alone.
    Rig switched, reference;
    switched.prepare (48000.0, 480);
    reference.prepare (48000.0, 480);
    // Both processors share one latency, since they are prepared alike.
    const int L = switched.latency();

    const auto input = noise (2, 480 * 6, 0.2f, 7);
    auto out = input;
    auto wet = input;

    // Views over the first 960 samples; bypass is switched only between process calls, so the fade
    // starts exactly at sample 960.
    juce::AudioBuffer<float> a (out.getArrayOfWritePointers(), 2, 0, 960);
    juce::AudioBuffer<float> b (wet.getArrayOfWritePointers(), 2, 0, 960);
    switched.process (a, 480);
    reference.process (b, 480);

    switched.set ("bypass", 1.0f);
    juce::AudioBuffer<float> a2 (out.getArrayOfWritePointers(), 2, 960, 960);
    juce::AudioBuffer<float> b2 (wet.getArrayOfWritePointers(), 2, 960, 960);
    switched.process (a2, 480);
    reference.process (b2, 480);

    for (int k = 0; k < 240; ++k)
    {
        const int i = 960 + k;
        // Sample k of the fade has g = 1 - (k + 1) / 240, so k = 0 already takes one step and k =
        // 239 reaches g = 0.
        const float g = 1.0f - (float) (k + 1) / 240.0f;
        const float dry = inputDelayed (input, 0, i, L);
        ASSERT_NEAR (out.getSample (0, i), wet.getSample (0, i) * g + dry * (1.0f - g), 1e-6f) << "ramp sample " << k;
    }

    // At k = 119, g = 1 - 120 / 240 = 0.5: an even mix of wet and dry.
    const int half = 960 + 119; // g = 0.5
    EXPECT_NEAR (out.getSample (1, half), 0.5f * (wet.getSample (1, half) + inputDelayed (input, 1, half, L)), 1e-6f);

    for (int i = 960 + 240; i < 1920; ++i)
        ASSERT_EQ (out.getSample (0, i), inputDelayed (input, 0, i, L));

    // Switching on again fades back to the engine.
    switched.set ("bypass", 0.0f);
    juce::AudioBuffer<float> a3 (out.getArrayOfWritePointers(), 2, 1920, 960);
    juce::AudioBuffer<float> b3 (wet.getArrayOfWritePointers(), 2, 1920, 960);
    switched.process (a3, 480);
    reference.process (b3, 480);

    const int up = 1920 + 119;
    EXPECT_NEAR (out.getSample (0, up), 0.5f * (wet.getSample (0, up) + inputDelayed (input, 0, up, L)), 1e-6f);

    // Exact equality with the never-bypassed reference after the fade back means the switched
    // engine's state matches the reference's engine.
    for (int i = 1920 + 240; i < 2880; ++i)
        ASSERT_EQ (out.getSample (0, i), wet.getSample (0, i));
}

TEST (BlockProcessing, BypassedBlockOutputsExactlyTheDelayedDrySignal)
{
    Rig rig;
    rig.prepare (44100.0, 256);
    const int L = rig.latency();
    const auto input = noise (2, 1024, 0.4f, 3);
    auto buffer = input;

    for (int offset = 0; offset < 1024; offset += 256)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, offset, 256);
        // The host's bypassed path fed block by block must give the delayed input exactly, at 44.1
        // kHz too.
        rig.processor->processBlockBypassed (view, rig.midi);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (buffer.getSample (c, i), inputDelayed (input, c, i, L));

    // A later processBlock with the pedal on ramps in from the dry signal.
    auto more = noise (2, 256, 0.4f, 4);
    rig.processor->processBlock (more, rig.midi);
    // Only finiteness is checked here: the block that follows the bypassed ones must not produce
    // NaN or infinity.
    EXPECT_TRUE (std::isfinite (more.getSample (0, 255)));
}

//==============================================================================
TEST (BlockProcessing, OversamplingChangeWhilePlaying)
{
    Rig rig;
    rig.prepare (48000.0, 256);
    const int before = rig.latency();

    auto buffer = noise (2, 512, 0.3f);
    rig.process (buffer, 256);
    // Delivers anything queued by prepare and the first blocks, so the latency report counted
    // below is only the one caused by the change.
    KorvaneOD::test::dispatchPendingMessages();

    rig.set ("oversampling", 0.0f);
    buffer = noise (2, 256, 0.3f, 5);
    rig.process (buffer, 256);

    const int expected = rig.processor->getEngine().latencySamples (0);
    ASSERT_NE (expected, before);
    EXPECT_EQ (rig.processor->getEngine().getOversamplingIndex(), 0);
    // The render thread takes the new latency at once for its own pending value and dry delay,
    // while getLatencySamples still shows the old one.
    EXPECT_EQ (rig.processor->getPendingLatency(), expected);
    EXPECT_EQ (rig.processor->getDryDelay().delay, expected) << "the dry path moves to the new delay";
    EXPECT_EQ (rig.latency(), before) << "the host is told from the message thread, not from the render thread";

    KorvaneOD::test::dispatchPendingMessages();
    // Only once the queued message is delivered does the host-facing latency move.
    EXPECT_EQ (rig.latency(), expected);
}

TEST (BlockProcessing, DryPathCrossfadesToTheNewLatency)
{
    Rig rig;
    // Bypassed from the start, so the output is the dry path alone and the crossfade can be traced
    // exactly.
    rig.set ("bypass", 1.0f).set ("oversampling", 0.0f).prepare (48000.0, 240);
    const int oldL = rig.latency();
    const auto input = noise (1, 1440, 0.5f, 9);

    juce::AudioBuffer<float> buffer (2, 1440);
    buffer.copyFrom (0, 0, input, 0, 0, 1440);
    buffer.copyFrom (1, 0, input, 0, 0, 1440);

    juce::AudioBuffer<float> first (buffer.getArrayOfWritePointers(), 2, 0, 480);
    rig.process (first, 240);

    rig.set ("oversampling", 1.0f);
    juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), 2, 480, 960);
    rig.process (rest, 240);
    const int newL = rig.processor->getEngine().latencySamples (1);
    ASSERT_NE (oldL, newL);

    for (int k = 1; k < 240; ++k)
    {
        // The fade's k-th weight applies to sample 480 + k - 1: t = 1/240 at sample 480, reaching
        // t = 1 at sample 719, from where only the new delay is heard.
        const int i = 480 + k - 1;
        const float t = (float) k / 240.0f;
        const float expected = (1.0f - t) * inputDelayed (input, 0, i, oldL) + t * inputDelayed (input, 0, i, newL);
        ASSERT_NEAR (buffer.getSample (0, i), expected, 1e-6f) << "fade sample " << k;
    }

    // Channel 1 is compared with input channel 0 because both channels were filled from the one
    // mono input.
    for (int i = 480 + 239; i < 1440; ++i)
        ASSERT_EQ (buffer.getSample (1, i), inputDelayed (input, 0, i, newL));
}

TEST (BlockProcessing, DestroyingWithALatencyReportQueuedIsSafe)
{
    auto rig = std::make_unique<Rig>();
    rig->prepare (48000.0, 128);
    rig->set ("oversampling", 0.0f);
    auto buffer = noise (2, 128, 0.1f);
    rig->process (buffer, 128);
    EXPECT_EQ (rig->processor->getPendingLatency(), rig->processor->getEngine().latencySamples (0));
    // If the host already knew the new latency there would be no pending message, and the test
    // would prove nothing.
    ASSERT_NE (rig->latency(), rig->processor->getPendingLatency()) << "the report is not queued";

    // Its message is delivered after the processor has gone, and must find nothing to touch
    // (AddressSanitizer, which runs this suite too, reports any use of the freed processor).
    rig.reset();
    EXPECT_GE (KorvaneOD::test::dispatchPendingMessages(), 1) << "no message was left to deliver";
}

//==============================================================================
TEST (BlockProcessing, MonoInputFeedsBothOutputs)
{
    Rig rig;
    rig.layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()).set ("bypass", 1.0f).prepare (48000.0, 256);
    const int L = rig.latency();

    // The host hands a buffer of max(in, out) channels; channel 1 holds garbage from the host.
    auto buffer = noise (2, 512, 0.5f, 11);
    const auto input = buffer;
    rig.process (buffer, 256);

    for (int i = 0; i < 512; ++i)
    {
        // In bypass, both outputs carry input channel 0 delayed; channel 1's original noise must
        // not show.
        ASSERT_EQ (buffer.getSample (0, i), inputDelayed (input, 0, i, L));
        ASSERT_EQ (buffer.getSample (1, i), inputDelayed (input, 0, i, L)) << "dry channel 1 is channel 0";
    }

    rig.set ("bypass", 0.0f);
    Rig engaged;
    engaged.layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo()).prepare (48000.0, 256);
    // The same seed as the bypassed run, so both rigs see identical input.
    auto wet = noise (2, 512, 0.5f, 11);
    engaged.process (wet, 256);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (wet.getSample (1, i), wet.getSample (0, i)) << "the engine's channel 0 feeds both outputs";
}

TEST (BlockProcessing, NoInputProcessesSilence)
{
    Rig rig;
    // With the input bus disabled the noise already in the buffer is not input and must be
    // replaced by silence.
    rig.layout (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo()).prepare (48000.0, 256);
    auto buffer = noise (2, 512, 0.5f);
    rig.process (buffer, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
}

namespace
{
    /** The lag (in samples, -8 .. 8) at which the engine's output best matches the input delayed by
        the reported latency, for band-limited noise at a low level (the pedal nearly linear). */
    int wetToDryLag (float oversamplingIndex, float tone, double bandLimitHz)
    {
        Rig rig;
        // Gain at zero and an input level of 0.002 keep the pedal close to linear, so correlation
        // measures delay rather than distortion.
        rig.set ("gain", 0.0f).set ("tone", tone).set ("oversampling", oversamplingIndex).prepare (48000.0, 512);
        const int L = rig.latency();

        auto input = noise (1, 8192, 0.002f, 21);
        juce::dsp::IIR::Filter<float> lowPass[2];

        // Two identical low-pass filters run one after the other over the whole signal give a
        // steeper band limit than one.
        for (auto& f : lowPass)
        {
            f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (48000.0, (float) bandLimitHz);
            for (int i = 0; i < 8192; ++i)
                input.setSample (0, i, f.processSample (input.getSample (0, i)));
        }

        juce::AudioBuffer<float> buffer (2, 8192);
        buffer.copyFrom (0, 0, input, 0, 0, 8192);
        buffer.copyFrom (1, 0, input, 0, 0, 8192);
        rig.process (buffer, 512);

        int bestLag = 0;
        double best = -1.0;

        for (int lag = -8; lag <= 8; ++lag)
        {
            double sum = 0.0;
            // Starting at 2048 skips the start of the render, and stopping at 8000 keeps i + 8
            // inside the 8192 samples.
            for (int i = 2048; i < 8000; ++i)
                sum += (double) buffer.getSample (0, i) * inputDelayed (input, 0, i + lag, L);

            // The absolute value lets an inverted output still count as a match; the strict
            // comparison keeps the lowest lag on a tie.
            if (std::abs (sum) > best)
            {
                best = std::abs (sum);
                bestLag = lag;
            }
        }

        return bestLag;
    }
}

TEST (BlockProcessing, WetAndDryLineUpAtEveryFactor)
{
    // The cross-correlation of the engine's output with the delayed dry signal must peak at lag 0
    // where the circuit is flat (tone fully up, band below 8 kHz), so switching bypass makes no
    // comb. The probe is band-limited because the reported latency is the oversamplers' delay in
    // the audio band; their half-band filters ring on above it.
    for (float index : { 0.0f, 1.0f, 2.0f })
        EXPECT_EQ (wetToDryLag (index, 1.0f, 8000.0), 0) << "factor index " << index;

    // Where the tone stack itself shifts the phase, the shift must not depend on the factor:
    // the dry path follows each factor's own latency.
    for (double band : { 1000.0, 3000.0 })
    {
        // The lag found at index 0 is the one the other two indices must reproduce for the same
        // tone and band.
        const int at2x = wetToDryLag (0.0f, 0.5f, band);
        EXPECT_EQ (wetToDryLag (1.0f, 0.5f, band), at2x) << band;
        EXPECT_EQ (wetToDryLag (2.0f, 0.5f, band), at2x) << band;
    }
}

//==============================================================================
namespace
{
    // Does nothing when called: only the cost of posting an update is of interest.
    struct NullUpdater : juce::AsyncUpdater
    {
        void handleAsyncUpdate() override {}
    };

    /** Heap allocations the framework makes to post one asynchronous update on this platform. */
    std::int64_t allocationsOfOneAsyncPost()
    {
        NullUpdater updater;
        // Emptying the queue first means the measured post finds the queue in the same state as
        // the render thread's post will.
        KorvaneOD::test::dispatchPendingMessages();
        KorvaneOD::test::AllocationGuard guard;
        updater.triggerAsyncUpdate();
        const auto count = guard.count();
        // Delivers the post so no message from the measurement is left to disturb the test that
        // follows.
        KorvaneOD::test::dispatchPendingMessages();
        return count;
    }
}

TEST (BlockProcessing, RenderThreadAllocatesNothingAcrossAnOversamplingChange)
{
    // Without the hooks every count would read zero and the test would pass without measuring
    // anything.
    if (! KorvaneOD::test::allocationHooksInstalled())
        GTEST_SKIP() << "allocation hooks are not installed in this build";

    Rig rig;
    rig.prepare (48000.0, 256);
    auto buffer = noise (2, 1000, 0.3f);
    juce::MidiBuffer midi;

    // Posting the asynchronous latency report goes through the framework's message queue, which
    // may allocate; that post is the one allowed exception and is counted on its own.
    const auto postCost = allocationsOfOneAsyncPost();

    // The order 0, 2, 1 makes each step a real change of index from the one before.
    for (float index : { 0.0f, 2.0f, 1.0f })
    {
        // Parameters change on other threads in a host; only the render calls are counted.
        rig.set ("oversampling", index);
        rig.set ("bypass", index == 2.0f ? 1.0f : 0.0f);
        rig.set ("gain", 0.3f * index);
        // Delivers earlier latency reports so the guard sees only what the next render call does.
        KorvaneOD::test::dispatchPendingMessages();

        KorvaneOD::test::AllocationGuard changeBlock;
        rig.processor->processBlock (buffer, midi);
        // The block that picks up the change may allocate exactly as much as one asynchronous
        // post, and no more.
        EXPECT_EQ (changeBlock.count(), postCost) << "block with the change to index " << index;

        KorvaneOD::test::AllocationGuard steadyBlocks;
        rig.processor->processBlock (buffer, midi);
        rig.processor->processBlockBypassed (buffer, midi);
        // Steady blocks after the change, through both the normal and the bypassed path, must
        // allocate nothing.
        EXPECT_EQ (steadyBlocks.count(), 0) << "blocks after the change to index " << index;
    }

    rig.set ("oversampling", 0.0f);
    KorvaneOD::test::dispatchPendingMessages();
    KorvaneOD::test::AllocationGuard bypassedChange;
    // A factor change picked up inside a bypassed block must also post its report at the cost of
    // one post.
    rig.processor->processBlockBypassed (buffer, midi);
    EXPECT_EQ (bypassedChange.count(), postCost);

    // Delivers the last report while the processor still exists.
    KorvaneOD::test::dispatchPendingMessages();
}
