#pragma once

#include "CircuitControls.h"
#include "CorrectionDesigner.h"
#include "CorrectionFilter.h"
#include "Lanes2.h"
#include "LinearRamp.h"
#include "ODCircuit.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace KorvaneOD
{

/** Renders the pedal: fade-in, input trim and scale, a very low high-pass, oversampling around
    the wave-digital circuit and its correction filter, then the Volume law and the output trim.

    Handles at most two channels ("lanes") that run through the circuit side by side. Nothing
    here allocates after prepare(): all six oversamplers (one and two channels, 2x/4x/8x) are
    built there, so a change of factor on the render thread only switches between them.
*/
class OverdriveEngine
{
public:
    OverdriveEngine();

    void prepare (double newSampleRate, int samplesPerBlock, int newOversamplingIndex);
    void setOversampling (int index);
    int latencySamples (int index) const;
    void reset();

    void setTargets (float gain, float fat, float hot, float tone, float volume) noexcept;
    void setTrimTargets (float inputDb, float outputDb) noexcept;

    void process (juce::AudioBuffer<float>& buffer, int numChannels, int channelsToProcess, int numSamples) noexcept;

    /** How the circuit and its correction filter run at the oversampled rate. Both perform the
        same steps; the interleaved path takes its logarithms from our own faithful two-lane
        functions where the reference calls the C library's, so where those differ in the last
        place the diode solve's result moves by a rounding (below 1e-15 V), and the output by at
        most that, rarely. */
    enum class RenderPath
    {
        /** One sample after another, each lane's diode solve in plain doubles: the readable form. */
        reference,
        /** Both lanes' diode solve in one pair of SIMD registers, with the gain network of the
            next sample and the tone network and correction filter of the previous one run while
            the solve is in flight. */
        interleaved
    };

    /** Chooses the render path (interleaved after construction); for the tests and benchmarks
        that compare the two. */
    void setRenderPath (RenderPath path) noexcept               { renderPath = path; }
    RenderPath getRenderPath() const noexcept                   { return renderPath; }

    void applyCircuitSettings (double gain, double fat, double hot, double tone) noexcept;
    void applyCircuitSettings (const CircuitPositions& p) noexcept { applyCircuitSettings (p.gain, p.fat, p.hot, p.tone); }
    void resetCorrection() noexcept;

    // Read access for the processor, the tests and the benchmarks.
    int getOversamplingIndex() const noexcept                   { return oversamplingIndex; }
    int getMaxBlock() const noexcept                            { return maxBlock; }
    double getSampleRate() const noexcept                       { return sampleRate; }
    int getUpdateInterval() const noexcept                      { return updateInterval; }
    int getCrossfadeLength() const noexcept                     { return crossfadeLength; }
    const CorrectionCoefficients& getActiveCorrection() const noexcept { return correctionActive; }
    const CorrectionCoefficients& getTargetCorrection() const noexcept { return correctionTo; }
    const CorrectionDesigner& getDesigner() const noexcept     { return designer; }
    const ODCircuitT<Lanes2>& getCircuit() const noexcept      { return circuit; }
    const LinearRamp<double>& getFadeIn() const noexcept       { return fadeIn; }
    const LinearRamp<double>& getGainRamp() const noexcept     { return circuitControls.gain(); }
    const LinearRamp<double>& getVolumeRamp() const noexcept   { return smoothedVolume; }
    const LinearRamp<double>& getInputTrimRamp() const noexcept { return smoothedInputDb; }
    bool isSettled() const noexcept                             { return settled; }

    /** Number of correction designs made by the redesign check since construction. */
    long getRedesignCount() const noexcept                      { return redesignCount; }

    /** The input scale that brings full-scale samples to the circuit's voltage range. */
    static constexpr double kInputScale = 7.167584718268813;

private:
    struct HighPass
    {
        double v = 1.0, oneMinusV = 0.0, norm = 0.5, prevIn = 0.0, prevOut = 0.0;
    };

    juce::dsp::Oversampling<float>* oversamplerFor (int lanes, int index) const noexcept;

    void renderCircuitReference (float* up0, float* up1, int numUp, int factor) noexcept;
    void renderCircuitInterleaved (float* up0, float* up1, int numUp, int factor) noexcept;
    void writeCorrected (float* up0, float* up1, int j, const Lanes2& circuitOut) noexcept;
    bool circuitSettingsChangeAt (int j, int factor) const noexcept;
    void stepCircuitControls (int j, int factor) noexcept;
    void stepCorrectionCrossfade() noexcept;
    void checkCorrectionRedesign (int factor) noexcept;
    void prepareCorrection();
    void setBilinearConstant (double osRate) noexcept;
    CorrectionCoefficients designFor (const CircuitPositions& positions) noexcept;

    double sampleRate = 48000.0;
    int maxBlock = 512;
    int oversamplingIndex = 1;
    std::array<std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3>, 2> oversamplers;
    std::array<HighPass, 2> inputHighPass;
    ODCircuitT<Lanes2> circuit;

    CorrectionStateT<Lanes2> correctionState {};   // both lanes side by side
    CorrectionDesigner designer;
    CorrectionCoefficients correctionActive = CorrectionCoefficients::neutral();
    CorrectionCoefficients correctionFrom = CorrectionCoefficients::neutral();
    CorrectionCoefficients correctionTo = CorrectionCoefficients::neutral();
    int crossfadeLength = 0;
    int crossfadePos = 0;
    int updateInterval = 32;
    int updateCountdown = 0;

    CircuitControls circuitControls;    // Gain, Body, Push, Tone
    LinearRamp<double> smoothedVolume;
    double volumeGain = 1.0;
    LinearRamp<double> smoothedInputDb, smoothedOutputDb;
    double inputGain = 1.0, outputGain = 1.0;
    bool settled = true;
    LinearRamp<double> fadeIn;

    long redesignCount = 0;
    RenderPath renderPath = RenderPath::interleaved;
};

} // namespace KorvaneOD
