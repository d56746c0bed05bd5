#pragma once

#include "DryDelay.h"
#include "OverdriveEngine.h"
#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The audio processor the host talks to: two buses, nine parameters, the engine, the
    latency-matched dry path, the plug-in state and the preset store.

    The render thread reads the parameters only through the raw-value pointers, which are looked
    up once here; the only atomic of our own is the pending latency that the render thread hands
    to the message thread after an oversampling change.
*/
class KorvaneODProcessor : public juce::AudioProcessor,
                           private juce::AsyncUpdater
{
public:
    KorvaneODProcessor();
    ~KorvaneODProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState valueTreeState;
    PresetManager presetManager;

    /** Read-only views for tests and tools. */
    const KorvaneOD::OverdriveEngine& getEngine() const noexcept   { return engine; }
    const KorvaneOD::DryDelay& getDryDelay() const noexcept        { return dryDelay; }
    int getPendingLatency() const noexcept                         { return pendingLatency.load(); }

private:
    void handleAsyncUpdate() override;

    void clearProcessingState();
    void prepareDry (juce::AudioBuffer<float>& view, int numSamples);
    int channelsToProcess() const noexcept;
    float wetTarget() const noexcept;
    void pushTargetsToEngine() noexcept;
    void applyOversamplingChange() noexcept;
    void copyDry (juce::AudioBuffer<float>& view, int numChannels, int numSamples) noexcept;

    /** The block steps both block functions share (denormals off, the oversampling change,
        silence before the first prepare), then the chunk loop with its mix. */
    template <typename MixFn>
    void renderChunks (juce::AudioBuffer<float>& buffer, MixFn&& mix);

    KorvaneOD::OverdriveEngine engine;
    KorvaneOD::DryDelay dryDelay;
    std::atomic<int> pendingLatency { 0 };

    std::atomic<float>* rawGain = nullptr;
    std::atomic<float>* rawFat = nullptr;
    std::atomic<float>* rawHot = nullptr;
    std::atomic<float>* rawTone = nullptr;
    std::atomic<float>* rawVolume = nullptr;
    std::atomic<float>* rawOversampling = nullptr;
    std::atomic<float>* rawInput = nullptr;
    std::atomic<float>* rawOutput = nullptr;
    std::atomic<float>* rawBypass = nullptr;
    juce::RangedAudioParameter* bypassParameter = nullptr;

    juce::AudioBuffer<float> dryScratch;
    KorvaneOD::LinearRamp<float> wetMix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneODProcessor)
};
