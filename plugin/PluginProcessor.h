#pragma once

#include "DryDelay.h"
#include "HostBypass.h"
#include "OverdriveEngine.h"
#include "PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The audio processor the host talks to: two buses, nine parameters, the engine, the
    latency-matched dry path, the plug-in state and the preset store.

    The render thread reads the parameters only through their raw values, which are looked up once
    here and sanitised as they are read. The atomics of our own carry the pending latency that the
    render thread hands to the message thread after an oversampling change and, in the LV2 only,
    the host's bypass switch on its way to the Bypass parameter (HostBypass).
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

    /** The most text a saved state may hold: a state of ours holds a few hundred bytes, and a
        larger blob, handed over by a host restoring a session, would keep it waiting. */
    static constexpr int kMaxStateBytes = 1024 * 1024;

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
    float wetTarget() noexcept;
    float wetTargetWithPort (bool portOn) noexcept;
    void pushTargetsToEngine() noexcept;
    void applyOversamplingChange() noexcept;
    void copyDry (juce::AudioBuffer<float>& view, int numChannels, int numSamples) noexcept;

    /** The block steps both block functions share (denormals off, the oversampling change,
        silence before the first prepare), then the chunk loop with its mix. */
    struct WetDryMix;

    template <typename MixFn>
    void renderChunks (juce::AudioBuffer<float>& buffer, MixFn&& mix);

    KorvaneOD::OverdriveEngine engine;
    KorvaneOD::DryDelay dryDelay;
    std::atomic<int> pendingLatency { 0 };

    /** One parameter's raw value as the processor reads it. Hosts can leave NaN there (the
        framework's range conversion passes it through), and anything written there directly can be
        infinite or out of range; what read() returns is always in the parameter's range: a value
        that is not finite counts as the last finite one (the default until one has come), any other
        is limited to the range. One atomic load and a few compares: no lock, no allocation. The
        render thread and the preparing calls read it, never at the same time. */
    class RawParameter
    {
    public:
        RawParameter() = default;
        RawParameter (juce::AudioProcessorValueTreeState& tree, const char* id);

        float read() noexcept;

    private:
        const std::atomic<float>* value = nullptr;
        float low = 0.0f, high = 0.0f;
        float lastFinite = 0.0f;
    };

    RawParameter rawGain, rawFat, rawHot, rawTone, rawVolume, rawOversampling, rawInput, rawOutput, rawBypass;
    juce::RangedAudioParameter* bypassParameter = nullptr;

    /** In the LV2, where the wrapper would write the host's lv2:enabled port into the bypass
        parameter at every block, the wrapper is not handed the parameter: it calls
        processBlockBypassed while the port is off, and hostBypass decides between the port and
        the parameter (see HostBypass.h); the state saves the bypass as heard (PluginState.cpp).
        Everywhere else the host's bypass is the parameter, and hostBypass has none. */
    const bool bypassBesideHostSwitch = wrapperType == wrapperType_LV2;
    KorvaneOD::HostBypass hostBypass;

    juce::AudioBuffer<float> dryScratch;
    KorvaneOD::LinearRamp<float> wetMix;
    bool mixStartsAtTarget = true; // no block rendered since the last prepare or reset

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneODProcessor)
};
