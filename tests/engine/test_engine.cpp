/*
 * Google Test checks on OverdriveEngine as a whole: ramp and fade-in lengths for each rate and
 * oversampling index, the reported latency, how input samples are limited, chunking and lane
 * copying in process, what a factor change does, audible clipping, and that rendering allocates
 * nothing. Each test builds its engine through makeEngine, which calls prepare, setTargets,
 * setTrimTargets and reset in that order. fillSine feeds the buffers, and toneMagnitude and
 * allFinite measure the output.
 */
#include "AllocationCounter.h"
#include "OverdriveEngine.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using KorvaneOD::OverdriveEngine;
using KorvaneOD::test::kTwoPi;
using KorvaneOD::test::sine;

namespace
{
    /** An engine prepared at the given rate with the default knob positions. */
    std::unique_ptr<OverdriveEngine> makeEngine (double sampleRate, int blockSize, int index)
    {
        auto engine = std::make_unique<OverdriveEngine>();
        engine->prepare (sampleRate, blockSize, index);
        engine->setTargets (0.5f, 0.5f, 0.0f, 0.5f, 0.298f);
        engine->setTrimTargets (0.0f, 0.0f);
        // reset comes after the targets, so the engine starts at them instead of ramping towards
        // them, and it restarts the fade-in that the fade tests below step through.
        engine->reset();
        return engine;
    }

    // Every channel gets the same sine, and sample i takes its phase from startSample + i, so a
    // later buffer can carry the wave on without a jump.
    void fillSine (juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, float amplitude, int startSample = 0)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, amplitude * (float) sine (frequency, startSample + i, sampleRate));
    }

    /** Magnitude of one frequency over [start, end) of a channel (a single-bin DFT). */
    double toneMagnitude (const juce::AudioBuffer<float>& buffer, int channel, int start, int end,
                          double frequency, double sampleRate)
    {
        double re = 0.0, im = 0.0;

        for (int i = start; i < end; ++i)
        {
            // The phase uses the absolute index i rather than i - start, so moving the window
            // changes only which samples are summed, never the magnitude.
            const double phase = kTwoPi * frequency * i / sampleRate;
            re += buffer.getSample (channel, i) * std::cos (phase);
            im += buffer.getSample (channel, i) * std::sin (phase);
        }

        // Scaling by 2 / N turns the correlation into an amplitude: a sine of amplitude 0.5 over
        // 2400 samples of whole cycles gives a sum of magnitude 600, and 2 * 600 / 2400 = 0.5.
        return 2.0 * std::sqrt (re * re + im * im) / (end - start);
    }

    // Stops at the first NaN or infinity in any channel.
    bool allFinite (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;

        return true;
    }
}

//==============================================================================
struct RampLengthCase
{
    // Rate in Hz.
    double sampleRate;
    // Oversampling index; the factor is 2 << index, so 0, 1 and 2 mean 2x, 4x and 8x.
    int index;
    // Expected Gain ramp length, 20 ms at the oversampled rate: 48000 * 4 * 0.02 = 3840 at index
    // 1.
    int controlSteps;
    // Expected length of the volume and input trim ramps, 50 ms at the base rate: 48000 * 0.05 =
    // 2400.
    int slowSteps;
    // Expected fade-in length, 5 ms at the base rate: 240 at 48 kHz, and 220 at 44.1 kHz, where
    // the exact value is 220.5.
    int fadeSteps;
};

class EngineRampLengths : public ::testing::TestWithParam<RampLengthCase> {};

TEST_P (EngineRampLengths, FollowTheRateAndFactor)
{
    const auto& c = GetParam();
    auto engine = makeEngine (c.sampleRate, 256, c.index);

    EXPECT_EQ (engine->getGainRamp().getLength(), c.controlSteps) << "20 ms at the oversampled rate";
    EXPECT_EQ (engine->getVolumeRamp().getLength(), c.slowSteps) << "50 ms at the base rate";
    EXPECT_EQ (engine->getInputTrimRamp().getLength(), c.slowSteps);
    EXPECT_EQ (engine->getFadeIn().getLength(), c.fadeSteps) << "5 ms at the base rate";
}

// At 44.1 kHz and index 1 the expected lengths are 44100 * 4 * 0.02 = 3528, 44100 * 0.05 = 2205
// and 220, which shows that the half step of 220.5 is dropped.
INSTANTIATE_TEST_SUITE_P (Rates, EngineRampLengths, ::testing::Values (
    RampLengthCase { 48000.0, 0, 1920, 2400, 240 },
    RampLengthCase { 48000.0, 1, 3840, 2400, 240 },
    RampLengthCase { 48000.0, 2, 7680, 2400, 240 },
    RampLengthCase { 44100.0, 0, 1764, 2205, 220 },
    RampLengthCase { 44100.0, 1, 3528, 2205, 220 },
    RampLengthCase { 44100.0, 2, 7056, 2205, 220 }),
    [] (const ::testing::TestParamInfo<RampLengthCase>& rampCase)
    {
        // Names cases such as 48000Hz_4x; 2 << index turns 0, 1 and 2 into 2, 4 and 8.
        return std::to_string ((int) rampCase.param.sampleRate) + "Hz_" + std::to_string (2 << rampCase.param.index) + "x";
    });

TEST (Engine, FadeInRisesAsKOver240AndStopsAtExactlyOne)
{
    auto engine = makeEngine (48000.0, 512, 1);
    auto fade = engine->getFadeIn(); // a copy: stepping it leaves the engine alone

    ASSERT_TRUE (fade.isMoving());

    // Step k must give k / 240 to within float rounding, and the 240th step must land exactly on
    // 1.0 rather than on an accumulated sum.
    for (int k = 1; k <= 240; ++k)
    {
        const auto g = (float) fade.getNextValue();

        if (k < 240)
            EXPECT_NEAR (g, (float) k / 240.0f, 2.0e-7f) << "sample " << k;
        else
            EXPECT_EQ (g, 1.0f);
    }

    EXPECT_FALSE (fade.isMoving());
}

TEST (Engine, FadeInRunsOnceAfterEachReset)
{
    auto engine = makeEngine (48000.0, 512, 1);
    juce::AudioBuffer<float> buffer (2, 512);
    fillSine (buffer, 440.0, 48000.0, 0.5f);
    // One 512-sample block outlasts the 240-sample fade-in, so the fade has stopped when the call
    // returns.
    engine->process (buffer, 2, 2, 512);
    EXPECT_FALSE (engine->getFadeIn().isMoving());

    engine->reset();
    EXPECT_TRUE (engine->getFadeIn().isMoving());
    EXPECT_EQ (engine->getFadeIn().getRemainingSteps(), 240);
}

//==============================================================================
TEST (Engine, LatencyOfEachFactor)
{
    // With no prepare call there is no oversampler, so every index reports zero latency.
    OverdriveEngine unprepared;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (unprepared.latencySamples (i), 0) << "no oversampler yet";

    auto engine = makeEngine (48000.0, 512, 1);
    const int l2 = engine->latencySamples (0);
    const int l4 = engine->latencySamples (1);
    const int l8 = engine->latencySamples (2);

    // Whole samples thanks to the oversamplers' own fractional-delay compensation; the 8x
    // stages past the second add less than half a base-rate sample.
    EXPECT_EQ (l2, 4);
    EXPECT_EQ (l4, 6);
    EXPECT_EQ (l8, 6);
    // Indices out of range are clamped: -5 reports the 2x latency and 9 the 8x latency.
    EXPECT_EQ (engine->latencySamples (-5), l2) << "index limited to 0 .. 2";
    EXPECT_EQ (engine->latencySamples (9), l8);
}

TEST (Engine, InputLimitsReplaceNonFiniteAndHugeSamples)
{
    // Each render builds a fresh engine, so the renders start from identical state and can be
    // compared bit for bit. A block size of 64 against 512 samples also makes process split the
    // buffer into chunks.
    const auto render = [] (float special)
    {
        auto engine = makeEngine (48000.0, 64, 1);
        juce::AudioBuffer<float> buffer (2, 512);
        fillSine (buffer, 220.0, 48000.0, 0.25f);
        buffer.setSample (0, 300, special); // after the fade-in, which scales before the limits
        buffer.setSample (1, 300, special);
        engine->process (buffer, 2, 2, 512);
        return buffer;
    };

    const auto limited = render (1000.0f);
    const auto huge = render (5000.0f);
    // A zero at sample 300 is the reference for the non-finite cases: NaN and both infinities must
    // give exactly the output of a zero there.
    const auto silent = render (0.0f);

    for (float special : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
    {
        const auto out = render (special);
        ASSERT_TRUE (allFinite (out));

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (0, i), silent.getSample (0, i)) << "non-finite input counts as 0 at " << i;
    }

    ASSERT_TRUE (allFinite (huge));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (huge.getSample (c, i), limited.getSample (c, i)) << "5000 is processed as 1000 at " << i;
}

TEST (Engine, ChunksLongerThanTheBlockContinueTheControls)
{
    // The same audio and the same control move, once in one call that the engine splits into
    // chunks of maxBlock, once in separate calls: the output must be identical.
    auto whole = makeEngine (48000.0, 128, 1);
    auto pieces = makeEngine (48000.0, 128, 1);

    juce::AudioBuffer<float> input (2, 1000);
    fillSine (input, 330.0, 48000.0, 0.3f);

    for (auto* e : { whole.get(), pieces.get() })
    {
        // These targets differ from makeEngine's and no reset follows, so both engines ramp
        // through all of the audio, which is what makes the chunk boundaries matter.
        e->setTargets (0.9f, 0.2f, 0.6f, 0.8f, 0.7f);
        e->setTrimTargets (6.0f, -3.0f);
    }

    juce::AudioBuffer<float> a (input);
    whole->process (a, 2, 2, 1000);

    juce::AudioBuffer<float> b (input);
    // 1000 is not a multiple of 128, so the last piece has 1000 - 7 * 128 = 104 samples.
    for (int offset = 0; offset < 1000; offset += 128)
    {
        const int n = std::min (128, 1000 - offset);
        // This JUCE constructor refers to b's own channel data from offset onwards, so each piece
        // is processed in place inside b.
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, offset, n);
        pieces->process (view, 2, 2, n);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;

    // 1000 samples fall short of the 2400-step volume ramp.
    EXPECT_TRUE (whole->getVolumeRamp().isMoving()) << "the 50 ms volume ramp runs on across every chunk";
}

TEST (Engine, OneLaneIsCopiedToTheOtherOutputs)
{
    // Index 0, the 2x factor.
    auto engine = makeEngine (48000.0, 256, 0);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    fillSine (buffer, 440.0, 48000.0, 0.5f);
    buffer.clear (1, 0, 256); // a mono input leaves the second channel to the engine

    engine->process (buffer, 2, 1, 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));

    // With one lane the result must equal a stereo run whose lanes carry the same signal.
    auto stereo = makeEngine (48000.0, 256, 0);
    juce::AudioBuffer<float> both (2, 256);
    fillSine (both, 440.0, 48000.0, 0.5f);
    stereo->process (both, 2, 2, 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (both.getSample (0, i), buffer.getSample (0, i), 1e-6f);
}

TEST (Engine, ThreeChannelsGetCopiesOfChannelZero)
{
    auto engine = makeEngine (48000.0, 256, 1);
    juce::AudioBuffer<float> buffer (3, 200);
    fillSine (buffer, 440.0, 48000.0, 0.5f);

    // Channel 2 must come out identical to channel 0, even though all three channels held the
    // input.
    engine->process (buffer, 3, 3, 200);

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (buffer.getSample (2, i), buffer.getSample (0, i));
}

TEST (Engine, NothingToDoLeavesTheBufferAlone)
{
    auto engine = makeEngine (48000.0, 256, 1);
    juce::AudioBuffer<float> buffer (2, 64);
    fillSine (buffer, 440.0, 48000.0, 0.5f);
    const juce::AudioBuffer<float> original (buffer);

    // A zero in any of the three counts must leave every sample bit-identical to the original.
    engine->process (buffer, 0, 2, 64);
    engine->process (buffer, 2, 0, 64);
    engine->process (buffer, 2, 2, 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (Engine, FactorChangeResetsRampsAndRestartsTheFadeIn)
{
    auto engine = makeEngine (48000.0, 256, 1);
    // Gain 0.9 starts the Gain ramp, which the factor change below must cut short.
    engine->setTargets (0.9f, 0.5f, 0.0f, 0.5f, 0.5f);
    ASSERT_TRUE (engine->getGainRamp().isMoving());

    // Switching to 8x jumps the Gain ramp to its target (0.9f widened to double, hence the cast),
    // sets its length to 48000 * 8 * 0.02 = 7680, restarts the fade-in and leaves the engine
    // settled.
    engine->setOversampling (2);

    EXPECT_EQ (engine->getOversamplingIndex(), 2);
    EXPECT_FALSE (engine->getGainRamp().isMoving());
    EXPECT_EQ (engine->getGainRamp().getCurrentValue(), (double) 0.9f);
    EXPECT_EQ (engine->getGainRamp().getLength(), 7680);
    EXPECT_TRUE (engine->getFadeIn().isMoving());
    EXPECT_TRUE (engine->isSettled());
}

TEST (Engine, LoudSineIsClippedAndStaysFiniteAtEveryFactor)
{
    for (int index = 0; index < 3; ++index)
    {
        auto engine = makeEngine (48000.0, 512, index);
        // 4800 samples are 100 ms; the measurement uses the second half, from 2400, well after the
        // 240-sample fade-in.
        juce::AudioBuffer<float> buffer (2, 4800);
        fillSine (buffer, 1000.0, 48000.0, 1.0f);
        engine->process (buffer, 2, 2, 4800);
        ASSERT_TRUE (allFinite (buffer)) << "factor index " << index;

        // A linear path would leave the harmonics of 1 kHz at the oversamplers' noise floor;
        // the diode strings put clearly measurable energy there.
        const double fundamental = toneMagnitude (buffer, 0, 2400, 4800, 1000.0, 48000.0);
        double harmonics = 0.0;
        for (int h = 2; h <= 7; ++h)
            harmonics += std::pow (toneMagnitude (buffer, 0, 2400, 4800, 1000.0 * h, 48000.0), 2.0);

        ASSERT_GT (fundamental, 1e-4) << "the pedal passes signal";
        // The harmonics from 2 to 7, taken together as a root sum of squares, must reach at least
        // 1% of the fundamental.
        EXPECT_GT (std::sqrt (harmonics) / fundamental, 0.01) << "factor index " << index << ": the circuit clips";
    }
}

//==============================================================================
TEST (Engine, RenderingAllocatesNothing)
{
    auto engine = makeEngine (48000.0, 512, 1);
    juce::AudioBuffer<float> buffer (2, 1500);
    fillSine (buffer, 440.0, 48000.0, 0.8f);

    // setOversampling, a one-lane process and reset run inside the check as well, so whatever each
    // factor needs must already exist after prepare. The 1500-sample buffer also covers the engine
    // splitting a call into chunks of 512.
    EXPECT_NO_ALLOCATION ({
        engine->setTargets (0.8f, 0.1f, 0.7f, 0.2f, 0.6f);
        engine->setTrimTargets (3.0f, -6.0f);
        engine->process (buffer, 2, 2, 1500);
        engine->setOversampling (2);
        engine->process (buffer, 2, 1, 1500);
        engine->setOversampling (0);
        engine->reset();
        engine->process (buffer, 2, 2, 1500);
    });
}
