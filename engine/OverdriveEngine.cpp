#include "OverdriveEngine.h"

#include "ForceInline.h"
#include "Tapers.h"

#include <cmath>

namespace KorvaneOD
{

namespace
{
    // The knob positions the correction fallback is designed for: the defaults of Gain, Body,
    // Push and Tone.
    constexpr double kDefaultGain = 0.5;
    constexpr double kDefaultBody = 0.5;
    constexpr double kDefaultPush = 0.0;
    constexpr double kDefaultTone = 0.5;

    double decibelsToGain (double dB) noexcept
    {
        return std::pow (10.0, dB / 20.0);
    }

    // NaN and infinity become silence; anything else is held to a sane range.
    double limitInputSample (float sample) noexcept
    {
        const double s = (double) sample;
        return std::isfinite (s) ? juce::jlimit (-1000.0, 1000.0, s) : 0.0;
    }

    /** Oversampled sample j of both channels as the circuit's two lanes (lane 1 is 0 for one
        channel). */
    KORVANE_FORCE_INLINE Lanes2 circuitInput (const float* up0, const float* up1, int j) noexcept
    {
        return Lanes2 ((double) up0[j], up1 != nullptr ? (double) up1[j] : 0.0);
    }
}

OverdriveEngine::OverdriveEngine()
{
    circuit.prepare (48000.0);
}

juce::dsp::Oversampling<float>* OverdriveEngine::oversamplerFor (int lanes, int index) const noexcept
{
    return oversamplers[(size_t) (lanes - 1)][(size_t) index].get();
}

void OverdriveEngine::prepare (double newSampleRate, int samplesPerBlock, int newOversamplingIndex)
{
    sampleRate = newSampleRate;
    maxBlock = std::max (1, samplesPerBlock);

    for (size_t row = 0; row < 2; ++row)
    {
        for (size_t exponent = 1; exponent <= 3; ++exponent)
        {
            auto& slot = oversamplers[row][exponent - 1];
            slot = std::make_unique<juce::dsp::Oversampling<float>> (row + 1, exponent,
                                                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                      true, true);
            slot->initProcessing ((size_t) maxBlock);
            slot->reset();
        }
    }

    // Input high-pass: the bilinear transform of s tau / (1 + s tau) with the input coupling's
    // time constant (about 81 ms, corner near 1.95 Hz), which keeps DC and subsonic rumble out
    // of the circuit.
    const double v = 2.0 * sampleRate * Parts::kInputCoupling * Parts::kInputBias;

    for (auto& hp : inputHighPass)
        hp = { v, 1.0 - v, 1.0 / (1.0 + v), 0.0, 0.0 };

    const int slowSteps = (int) std::floor (0.05 * sampleRate);
    smoothedVolume.reset (slowSteps);
    smoothedInputDb.reset (slowSteps);
    smoothedOutputDb.reset (slowSteps);
    fadeIn.reset ((int) std::floor (0.005 * sampleRate));

    prepareCorrection();
    setOversampling (newOversamplingIndex);
}

void OverdriveEngine::setOversampling (int index)
{
    oversamplingIndex = juce::jlimit (0, 2, index);

    const double factor = (double) (1 << (oversamplingIndex + 1));
    const double osRate = factor * sampleRate;

    circuit.prepare (osRate);
    setBilinearConstant (osRate);

    circuitControls.reset ((int) std::floor (factor * sampleRate * 0.02));

    // The reset applies the circuit settings for the targets and designs the correction.
    reset();
}

int OverdriveEngine::latencySamples (int index) const
{
    // The two-channel oversampler answers for both lane counts: the filters are the same.
    const auto* os = oversamplerFor (2, juce::jlimit (0, 2, index));

    if (os == nullptr)
        return 0;

    return (int) std::lround (os->getLatencyInSamples());
}

void OverdriveEngine::reset()
{
    for (auto& hp : inputHighPass)
        hp.prevIn = hp.prevOut = 0.0;

    circuit.resetStates();

    for (auto& row : oversamplers)
        for (auto& os : row)
            if (os != nullptr)
                os->reset();

    circuitControls.snap();

    for (auto* ramp : { &smoothedVolume, &smoothedInputDb, &smoothedOutputDb })
        ramp->snap();

    volumeGain = Tapers::volumeFactor (smoothedVolume.getTargetValue());
    inputGain = decibelsToGain (smoothedInputDb.getTargetValue());
    outputGain = decibelsToGain (smoothedOutputDb.getTargetValue());

    fadeIn.restart (0.0, 1.0);

    applyCircuitSettings (circuitControls.targets());
    settled = true;

    resetCorrection();
}

void OverdriveEngine::setTargets (float gain, float fat, float hot, float tone, float volume) noexcept
{
    circuitControls.setTargets ({ (double) gain, (double) fat, (double) hot, (double) tone });
    smoothedVolume.setTargetValue ((double) volume);
}

void OverdriveEngine::setTrimTargets (float inputDb, float outputDb) noexcept
{
    smoothedInputDb.setTargetValue ((double) inputDb);
    smoothedOutputDb.setTargetValue ((double) outputDb);
}

//==============================================================================
void OverdriveEngine::process (juce::AudioBuffer<float>& buffer, int numChannels, int channelsToProcess, int numSamples) noexcept
{
    const int m = std::min ({ numChannels, channelsToProcess, buffer.getNumChannels() });

    if (m <= 0 || numSamples <= 0)
        return;

    const int lanes = std::min (2, m);
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        const int n = std::min (numSamples - offset, maxBlock);
        const int factor = 1 << (oversamplingIndex + 1);
        auto* os = oversamplerFor (lanes, oversamplingIndex);

        if (os == nullptr)
            return; // never prepared: the processor renders silence before prepareToPlay

        // 1. Fade-in after a reset.
        if (fadeIn.isMoving())
        {
            for (int i = 0; i < n; ++i)
            {
                const auto g = (float) fadeIn.getNextValue();

                for (int c = 0; c < lanes; ++c)
                    channels[c][offset + i] *= g;
            }
        }

        // 2. Input trim, limits, input scale and the input high-pass.
        for (int i = 0; i < n; ++i)
        {
            if (smoothedInputDb.isMoving())
                inputGain = decibelsToGain (smoothedInputDb.getNextValue());

            for (int c = 0; c < lanes; ++c)
            {
                auto& hp = inputHighPass[(size_t) c];
                float& sample = channels[c][offset + i];
                const double u = limitInputSample (sample) * inputGain * kInputScale;
                const double y = (hp.v * (u - hp.prevIn) - hp.oneMinusV * hp.prevOut) * hp.norm;
                hp.prevIn = u;
                hp.prevOut = y;
                sample = (float) y;
            }
        }

        // 3. Upsampling.
        juce::dsp::AudioBlock<float> chunk (channels, (size_t) lanes, (size_t) offset, (size_t) n);
        auto up = os->processSamplesUp (chunk);
        float* up0 = up.getChannelPointer (0);
        float* up1 = lanes > 1 ? up.getChannelPointer (1) : nullptr;
        const int numUp = n * factor;

        // 4. The circuit and its correction filter at the oversampled rate.
        if (renderPath == RenderPath::reference)
            renderCircuitReference (up0, up1, numUp, factor);
        else
            renderCircuitInterleaved (up0, up1, numUp, factor);

        // 5. Downsampling, with the oversampler's own fractional-delay compensation.
        os->processSamplesDown (chunk);

        // 6. Volume law and output trim.
        for (int i = 0; i < n; ++i)
        {
            if (smoothedVolume.isMoving())
                volumeGain = Tapers::volumeFactor (smoothedVolume.getNextValue());

            if (smoothedOutputDb.isMoving())
                outputGain = decibelsToGain (smoothedOutputDb.getNextValue());

            const auto g = (float) (volumeGain * outputGain);

            for (int c = 0; c < lanes; ++c)
                channels[c][offset + i] *= g;
        }
    }

    // 7. Channels that were not processed get a copy of channel 0.
    const int outChannels = std::min (numChannels, buffer.getNumChannels());

    if (lanes < outChannels && ! buffer.hasBeenCleared())
        for (int c = lanes; c < outChannels; ++c)
            buffer.copyFrom (c, 0, buffer, 0, 0, numSamples);
}

/** The correction filter on a circuit output, written over oversampled sample j: both lanes, or
    lane 0 alone when there is one channel. */
KORVANE_FORCE_INLINE void OverdriveEngine::writeCorrected (float* up0, float* up1, int j, const Lanes2& circuitOut) noexcept
{
    if (up1 != nullptr)
    {
        const Lanes2 y = processCorrection (correctionActive, correctionState, circuitOut);
        up0[j] = (float) y[0];
        up1[j] = (float) y[1];
    }
    else
    {
        up0[j] = (float) processCorrectionLane0 (correctionActive, correctionState, circuitOut[0]);
    }
}

void OverdriveEngine::renderCircuitReference (float* up0, float* up1, int numUp, int factor) noexcept
{
    for (int j = 0; j < numUp; ++j)
    {
        stepCircuitControls (j, factor);
        stepCorrectionCrossfade();

        if (j % factor == 0)
            checkCorrectionRedesign (factor);

        writeCorrected (up0, up1, j, circuit.processSample (circuitInput (up0, up1, j)));
    }
}

/*  The same steps as renderCircuitReference, in another order. Per oversampled sample j the
    reference runs: the control step S(j), the correction crossfade step and redesign check X(j),
    the gain network G(j), the feedback network with the diode solve D(j), the tone network T(j)
    and the correction filter C(j). Only D carries one sample into the next (through Cf), and the
    solve is a long chain of dependent operations, so here, while D(j) is in flight, the loop runs
    T(j - 1), C(j - 1), X(j), S(j + 1) and G(j + 1), which do not depend on it:

        D(j) starts | T(j-1) C(j-1) | X(j) | S(j+1) G(j+1) | D(j) ends

    That order keeps every dependency of the reference: C(j - 1) still comes between X(j - 1) and
    X(j), the redesign check X(j) still sees the controls as S(j) left them, and G(j + 1) and the
    next solve see the part values of sample j + 1. The one thing that could break is a change of
    part values by S(j + 1): the solve in flight reads the diode pair's values, and T(j - 1) must
    run with the tone values of its own sample. So when S(j + 1) is going to apply new part values
    (at most once per base-rate sample while a control moves, and once when it lands), the loop
    finishes D(j), T(j) and C(j) first and only then takes S(j + 1) and G(j + 1). */
void OverdriveEngine::renderCircuitInterleaved (float* up0, float* up1, int numUp, int factor) noexcept
{
    const auto input = [up0, up1] (int j) { return circuitInput (up0, up1, j); };

    stepCircuitControls (0, factor);
    Lanes2 x = input (0);
    Lanes2 iB = circuit.gainCurrent (x);
    Lanes2 previousStage;          // stage output of sample j - 1 while its tone network is due
    bool previousDue = false;

    for (int j = 0; j < numUp; ++j)
    {
        auto solve = circuit.startPairSolve (circuit.feedbackWave (iB));

        if (previousDue)
            writeCorrected (up0, up1, j - 1, circuit.toneOutput (previousStage));

        stepCorrectionCrossfade();

        if (j % factor == 0)
            checkCorrectionRedesign (factor);

        const bool last = j + 1 == numUp;
        const bool ahead = ! last && ! circuitSettingsChangeAt (j + 1, factor);
        Lanes2 xNext, iBNext;

        if (ahead)
        {
            stepCircuitControls (j + 1, factor);
            xNext = input (j + 1);
            iBNext = circuit.gainCurrent (xNext);
        }

        solve.finish();
        const Lanes2 stage = circuit.stageOutput (x, solve.reflected());

        if (ahead)
        {
            previousStage = stage;
            previousDue = true;
            x = xNext;
            iB = iBNext;
            continue;
        }

        writeCorrected (up0, up1, j, circuit.toneOutput (stage));
        previousDue = false;

        if (! last)
        {
            stepCircuitControls (j + 1, factor);
            x = input (j + 1);
            iB = circuit.gainCurrent (x);
        }
    }

    if (previousDue)
        writeCorrected (up0, up1, numUp - 1, circuit.toneOutput (previousStage));
}

/** Whether stepCircuitControls (j, factor), called next, will apply part values. */
bool OverdriveEngine::circuitSettingsChangeAt (int j, int factor) const noexcept
{
    return circuitControls.isMoving() ? j % factor == 0 : ! settled;
}

void OverdriveEngine::stepCircuitControls (int j, int factor) noexcept
{
    if (! circuitControls.isMoving())
    {
        if (! settled)
        {
            // The ramps have ended: land on the exact targets.
            applyCircuitSettings (circuitControls.targets());
            settled = true;
        }

        return;
    }

    circuitControls.step();

    if (j % factor != 0)
        return;

    // Part values change at most once per base-rate sample, at the value the ramp has in the
    // middle of that base-rate sample.
    applyCircuitSettings (circuitControls.middleAhead ((factor - 1) / 2));
    settled = false;
}

//==============================================================================
void OverdriveEngine::applyCircuitSettings (double gain, double fat, double hot, double tone) noexcept
{
    const double gainR = Tapers::gainResistance (gain);
    const double bodyR = Tapers::bodyResistance (fat);
    const double pushR = Tapers::pushResistance (hot);
    const auto legs = Tapers::toneLegs (tone);

    circuit.setGainResistance (gainR);

    // Body and Push share the gain network's top adaptor: recompute it once for both.
    if (! (bodyR == circuit.lastBody && pushR == circuit.lastPush))
    {
        circuit.deferGainTop();
        circuit.setBodyResistance (bodyR);
        circuit.setPushResistance (pushR);
        circuit.releaseGainTop();
        circuit.lastBody = bodyR;
        circuit.lastPush = pushR;
    }

    // The two tone legs meet at series(Rseries, ...): one recomputation for both.
    if (! (legs.legA == circuit.lastToneShunt && legs.legB == circuit.lastToneSeries))
    {
        circuit.lastToneShunt = legs.legA;
        circuit.deferToneSeries();
        circuit.setToneSeries (legs.legB);
        circuit.setToneShunt (legs.legA + Parts::kVolumePot);
        circuit.releaseToneSeries();
        circuit.lastToneSeries = legs.legB;
    }
}

//==============================================================================
void OverdriveEngine::prepareCorrection()
{
    updateInterval = correctionUpdateInterval (sampleRate);

    const auto elements = correctionElementsFor (kDefaultGain, kDefaultBody, kDefaultPush, kDefaultTone);
    designer.warm = false;
    auto out = CorrectionSections::neutral();
    designer.fallbackValid = designer.attempt (elements, out) == CorrectionDesigner::kDesigned;

    if (designer.fallbackValid)
        designer.fallback = out;

    designer.warm = false;
}

void OverdriveEngine::setBilinearConstant (double osRate) noexcept
{
    designer.prewarp = correctionPrewarp (osRate);
    designer.warm = false;
}

CorrectionCoefficients OverdriveEngine::designFor (const CircuitPositions& p) noexcept
{
    const auto sections = designer.solve (correctionElementsFor (p.gain, p.fat, p.hot, p.tone));
    return CorrectionCoefficients::fromSections (sections, designer.prewarp);
}

void OverdriveEngine::resetCorrection() noexcept
{
    correctionState = {};
    crossfadeLength = crossfadePos = 0;
    updateCountdown = 0;
    designer.warm = false;

    correctionActive = designFor (circuitControls.targets());
    correctionFrom = correctionTo = correctionActive;
}

void OverdriveEngine::stepCorrectionCrossfade() noexcept
{
    // At rest the active set already equals the newest design.
    if (crossfadeLength <= 0)
        return;

    if (++crossfadePos >= crossfadeLength)
    {
        correctionActive = correctionTo;
        crossfadeLength = crossfadePos = 0;
        return;
    }

    const double t = (double) crossfadePos / (double) crossfadeLength;
    correctionActive = CorrectionCoefficients::interpolate (correctionFrom, correctionTo, t);
}

void OverdriveEngine::checkCorrectionRedesign (int factor) noexcept
{
    if (updateCountdown > 0 && --updateCountdown != 0)
        return;

    if (! circuitControls.isMoving())
        return;

    // Design for where the controls will be when this crossfade ends.
    const int n = updateInterval * factor;

    correctionFrom = correctionActive;
    correctionTo = designFor (circuitControls.ahead (n));
    crossfadeLength = n;
    crossfadePos = 0;
    updateCountdown = updateInterval;
    ++redesignCount;
}

} // namespace KorvaneOD
