/*
 * Tests of the engine's control side. applyCircuitSettings must recompute the circuit's impedances
 * and shared adaptors only for the groups whose positions change, and must record the part values
 * that the Tapers laws give. The correction filter must be redesigned only while the controls
 * move: at 48 kHz 4x every 32 base-rate samples, with a 128-sample crossfade, ending on
 * coefficients equal to a cold design. coldDesign builds that reference with a fresh
 * CorrectionDesigner that shares the engine's prewarp, and expectClose and sameBits compare
 * coefficient sets. processSilence feeds cleared blocks, so only the moving controls change state.
 */
#include "AllocationCounter.h"
#include "OverdriveEngine.h"
#include "Tapers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace KorvaneOD;

namespace
{
    // Takes the knob positions so that reset can start the engine, and its correction filter, at
    // them.
    std::unique_ptr<OverdriveEngine> makeEngine (double sampleRate, int index,
                                                 float gain = 0.5f, float fat = 0.5f, float hot = 0.0f, float tone = 0.5f)
    {
        auto engine = std::make_unique<OverdriveEngine>();
        engine->prepare (sampleRate, 512, index);
        engine->setTargets (gain, fat, hot, tone, 0.298f);
        engine->setTrimTargets (0.0f, 0.0f);
        engine->reset();
        return engine;
    }

    bool sameBits (const CorrectionCoefficients& a, const CorrectionCoefficients& b)
    {
        // Compares bytes, so even a change in the last bit of any coefficient counts.
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }

    /** Coefficients of a cold design for the given positions, at the engine's present K. */
    CorrectionCoefficients coldDesign (const OverdriveEngine& engine, double gain, double fat, double hot, double tone)
    {
        // A fresh designer has no history, so the reference depends only on the positions and the
        // copied prewarp.
        CorrectionDesigner designer;
        designer.prewarp = engine.getDesigner().prewarp;
        return CorrectionCoefficients::fromSections (designer.solve (correctionElementsFor (gain, fat, hot, tone)),
                                                     designer.prewarp);
    }

    void expectClose (const CorrectionCoefficients& a, const CorrectionCoefficients& b, double relative)
    {
        const double* x = &a.scale;
        const double* y = &b.scale;

        // The tolerance is relative above a magnitude of 1 and absolute below it: at 1e-9 a
        // coefficient of 0.3 may differ by 1e-9, and one of -2.0 by 2e-9.
        for (int i = 0; i < 15; ++i)
            EXPECT_NEAR (x[i], y[i], relative * std::max (1.0, std::abs (y[i]))) << "coefficient " << i;
    }

    void processSilence (OverdriveEngine& engine, int numSamples, int block)
    {
        juce::AudioBuffer<float> buffer (2, block);

        // The last block is shortened: 480 samples in blocks of 64 are seven full blocks and one
        // of 32.
        for (int done = 0; done < numSamples; done += block)
        {
            // Cleared every time because process writes its output back into the buffer.
            buffer.clear();
            engine.process (buffer, 2, 2, std::min (block, numSamples - done));
        }
    }
}

//==============================================================================
TEST (CircuitSettings, UnchangedPositionsRecomputeNothing)
{
    auto engine = makeEngine (48000.0, 1);
    const auto& circuit = engine->getCircuit();

    engine->applyCircuitSettings (0.7, 0.3, 0.6, 0.2);
    // The first call may recompute, so the baseline is taken after it and only the repeated call
    // is measured.
    const auto afterFirst = circuit.impedanceRecomputeCount();

    engine->applyCircuitSettings (0.7, 0.3, 0.6, 0.2);
    EXPECT_EQ (circuit.impedanceRecomputeCount(), afterFirst);
}

TEST (CircuitSettings, EachGroupRecomputesItsSharedAdaptorOnce)
{
    auto engine = makeEngine (48000.0, 1);
    const auto& circuit = engine->getCircuit();

    // Body and Push change together: the gain network's top adaptor is recomputed once.
    const auto top = circuit.gainTopRecomputeCount();
    const auto toneLeg = circuit.toneSeriesRecomputeCount();
    // The arguments run gain, body, push, tone. From makeEngine's 0.5, 0.5, 0.0, 0.5 both body and
    // push move here, yet the shared top adaptor is recomputed once, not twice.
    engine->applyCircuitSettings (0.5, 0.9, 0.4, 0.5);
    EXPECT_EQ (circuit.gainTopRecomputeCount(), top + 1);
    EXPECT_EQ (circuit.toneSeriesRecomputeCount(), toneLeg) << "the tone group did not change";

    // Both tone legs change: series(Rseries, ...) is recomputed once.
    engine->applyCircuitSettings (0.5, 0.9, 0.4, 0.8);
    EXPECT_EQ (circuit.toneSeriesRecomputeCount(), toneLeg + 1);
    EXPECT_EQ (circuit.gainTopRecomputeCount(), top + 1);

    // Only Gain: neither group.
    engine->applyCircuitSettings (0.1, 0.9, 0.4, 0.8);
    EXPECT_EQ (circuit.toneSeriesRecomputeCount(), toneLeg + 1);
    EXPECT_EQ (circuit.gainTopRecomputeCount(), top + 1);
}

TEST (CircuitSettings, RecordFollowsTheLaws)
{
    auto engine = makeEngine (48000.0, 1);
    // Every control at a value of its own, so that two swapped controls show.
    engine->applyCircuitSettings (0.25, 0.4, 0.75, 1.0);
    const auto& circuit = engine->getCircuit();

    // Exact equality: the engine must pass each position through the same taper law as a double.
    // The shunt follows legA of toneLegs and the series part legB, as the settled check in the
    // next test shows.
    EXPECT_EQ (circuit.lastBody, Tapers::bodyResistance (0.4));
    EXPECT_EQ (circuit.lastPush, Tapers::pushResistance (0.75));
    EXPECT_EQ (circuit.lastToneShunt, Tapers::toneLegs (1.0).legA);
    EXPECT_EQ (circuit.lastToneSeries, 1.0) << "the series leg never drops below one ohm";
}

TEST (CircuitSettings, MovingControlsSettleOnTheExactTargets)
{
    auto engine = makeEngine (48000.0, 1);
    engine->setTargets (0.8f, 0.2f, 0.6f, 0.9f, 0.298f);
    // 480 base-rate samples are half of the 960-sample control ramp at 4x; the later 1000 samples
    // carry it past its end.
    processSilence (*engine, 480, 64);
    EXPECT_FALSE (engine->isSettled()) << "mid-ramp the part values follow the smoothed positions";

    processSilence (*engine, 1000, 64);
    EXPECT_TRUE (engine->isSettled());
    // The targets are floats, so the settled part value is the law applied to 0.6f widened to
    // double, not to 0.6.
    EXPECT_EQ (engine->getCircuit().lastPush, Tapers::pushResistance ((double) 0.6f));
    EXPECT_EQ (engine->getCircuit().lastToneSeries, Tapers::toneLegs ((double) 0.9f).legB);
}

//==============================================================================
TEST (CorrectionFilter, AtRestNoDesignIsMade)
{
    auto engine = makeEngine (48000.0, 1);
    const auto before = engine->getActiveCorrection();
    const auto designs = engine->getRedesignCount();

    juce::AudioBuffer<float> buffer (2, 4800);
    for (int i = 0; i < 4800; ++i)
        buffer.setSample (0, i, 0.3f * (float) std::sin (0.05 * i));
    engine->setTargets (0.5f, 0.5f, 0.0f, 0.5f, 0.7f); // volume is not a circuit control
    // Only the volume moves, so neither the redesign count nor a single bit of the correction may
    // change.
    engine->process (buffer, 2, 2, 4800);

    EXPECT_EQ (engine->getRedesignCount(), designs);
    EXPECT_TRUE (sameBits (engine->getActiveCorrection(), before));
}

TEST (CorrectionFilter, AGainMoveIsFollowedByThirtyCrossfadedDesigns)
{
    // 48 kHz at 4x: the Gain ramp takes 3840 oversampled samples (960 base-rate samples), the
    // filter is redesigned every 32 base-rate samples and each design crossfades over 128.
    auto engine = makeEngine (48000.0, 1);
    ASSERT_EQ (engine->getUpdateInterval(), 32);
    const auto startDesigns = engine->getRedesignCount();

    engine->setTargets (0.9f, 0.5f, 0.0f, 0.5f, 0.298f);
    juce::AudioBuffer<float> one (2, 1);
    long seen = 0;

    // One sample per call lets the loop read the redesign count after every sample. 960 / 32 gives
    // designs at samples 0, 32, ... 928, thirty in all, and 2000 samples outlast the last
    // 128-sample crossfade.
    for (int i = 0; i < 2000; ++i)
    {
        one.clear();
        engine->process (one, 2, 2, 1);

        if (engine->getRedesignCount() != startDesigns + seen)
        {
            ++seen;
            EXPECT_EQ (engine->getRedesignCount(), startDesigns + seen) << "at most one design per sample";
            EXPECT_EQ (i % 32, 0) << "designs come every 32 base-rate samples";
            EXPECT_EQ (engine->getCrossfadeLength(), 128);
        }
    }

    EXPECT_EQ (seen, 30);
    EXPECT_EQ (engine->getCrossfadeLength(), 0) << "the last crossfade has ended";
    // The final design must match a cold one for 0.9f, so redesigning step by step leaves no
    // drift.
    expectClose (engine->getActiveCorrection(), coldDesign (*engine, (double) 0.9f, 0.5, 0.0, 0.5), 1e-9);
}

TEST (CorrectionFilter, AChangeWithinTheIntervalWaitsForTheCountdown)
{
    auto engine = makeEngine (48000.0, 1);
    const auto start = engine->getRedesignCount();

    // The first change is designed on the very next sample, which also starts the 32-sample
    // countdown.
    engine->setTargets (0.6f, 0.5f, 0.0f, 0.5f, 0.298f);
    processSilence (*engine, 1, 1);
    EXPECT_EQ (engine->getRedesignCount(), start + 1) << "designed on the first sample of the chunk";

    engine->setTargets (0.7f, 0.5f, 0.0f, 0.5f, 0.298f);
    // A second change during the countdown waits: 31 more samples bring no design, and the 32nd
    // brings one.
    processSilence (*engine, 31, 1);
    EXPECT_EQ (engine->getRedesignCount(), start + 1);
    processSilence (*engine, 1, 1);
    EXPECT_EQ (engine->getRedesignCount(), start + 2) << "the next design after 32 base-rate samples";
}

TEST (CorrectionFilter, ResetDesignsForTheTargetsAtEveryFactor)
{
    for (int index = 0; index < 3; ++index)
    {
        // At 44.1 kHz and every factor, reset leaves no crossfade running and a correction equal
        // to a cold design for the targets.
        auto engine = makeEngine (44100.0, index, 0.2f, 0.8f, 0.3f, 0.7f);
        EXPECT_EQ (engine->getCrossfadeLength(), 0);
        expectClose (engine->getActiveCorrection(), coldDesign (*engine, (double) 0.2f, (double) 0.8f, (double) 0.3f, (double) 0.7f), 1e-9);
    }
}

TEST (CorrectionFilter, SweepingControlsAllocateNothing)
{
    auto engine = makeEngine (96000.0, 2);
    juce::AudioBuffer<float> buffer (2, 512);

    // Each of the 40 blocks sets new targets for every circuit control, so 8x at 96 kHz redesigns
    // and crossfades all the way through; none of it may allocate.
    EXPECT_NO_ALLOCATION ({
        for (int block = 0; block < 40; ++block)
        {
            const float x = (float) block / 40.0f;
            engine->setTargets (x, 1.0f - x, x * 0.5f, x, 0.5f);
            buffer.clear();
            engine->process (buffer, 2, 2, 512);
        }
    });
}
