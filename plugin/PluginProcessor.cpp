/*
 * The plug-in's audio processor builds the nine parameters, reads them on the render thread
 * through clamped raw values, and runs the overdrive engine on the host's buffer in chunks no
 * longer than the engine's prepared block. Each chunk's input goes through the dry delay into
 * dryScratch, the engine overwrites the buffer with its output, and a 5 ms ramp crossfades the two
 * for the bypass, with both signals aligned in time. A change of oversampling is picked up at the
 * start of each block: it retargets the dry delay and reaches the host's latency through an async
 * update on the message thread. Where bypassBesideHostSwitch holds, hostBypass decides the bypass
 * from the port and the parameter; otherwise the Bypass parameter alone does, and
 * getBypassParameter hands it to the host. prepareToPlay must run before audio is produced: until
 * then dryScratch has no samples and every block is cleared to silence.
 */
#include "PluginProcessor.h"

#include "ParameterIds.h"
#include "editor/KorvaneODEditor.h"
#include "ui/PanelParams.h"

#include <cmath>
#include <utility>

namespace
{
    namespace ids = KorvaneOD::ids;

    constexpr int kParameterVersion = 1;

    juce::ParameterID parameterId (const char* identifier)
    {
        return { identifier, kParameterVersion };
    }
}

//==============================================================================
KorvaneODProcessor::KorvaneODProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (valueTreeState),
      hostBypass (bypassBesideHostSwitch ? valueTreeState.getParameter (ids::kBypass) : nullptr)
{
    // Each RawParameter holds the tree's atomic for its parameter, so the render thread reads a
    // value with one load and no lookup by identifier.
    rawGain = RawParameter (valueTreeState, ids::kGain);
    rawFat = RawParameter (valueTreeState, ids::kFat);
    rawHot = RawParameter (valueTreeState, ids::kHot);
    rawTone = RawParameter (valueTreeState, ids::kTone);
    rawVolume = RawParameter (valueTreeState, ids::kVolume);
    rawOversampling = RawParameter (valueTreeState, ids::kOversampling);
    rawInput = RawParameter (valueTreeState, ids::kInput);
    rawOutput = RawParameter (valueTreeState, ids::kOutput);
    rawBypass = RawParameter (valueTreeState, ids::kBypass);
    // Kept in either mode; getBypassParameter returns it only when the host has no switch of its
    // own.
    bypassParameter = valueTreeState.getParameter (ids::kBypass);

    // The message thread's poll runs only where both the port and the parameter switch the bypass;
    // otherwise hostBypass was built with a null parameter and has nothing to hand over.
    if (bypassBesideHostSwitch)
        hostBypass.start();
}

KorvaneODProcessor::~KorvaneODProcessor()
{
    // JUCE's LV2 wrapper deletes the processor on the host's thread while the hand-over's timer
    // runs on the message thread: no hand-over may start or still run from here on.
    hostBypass.stop();

    // A latency report queued by the render thread must not reach a half-destroyed processor.
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout KorvaneODProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Knobs run from 0 to 1 and take their default in that range, e.g. 0.298 for Volume.
    const auto addKnob = [&layout] (const char* id, const char* name, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId (id), name,
                                                                  juce::NormalisableRange<float> (0.0f, 1.0f),
                                                                  defaultValue));
    };

    // Trims span -24 to +24 dB and start at 0 dB, which leaves the level as it is.
    const auto addTrim = [&layout] (const char* id, const char* name)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId (id), name,
                                                                  juce::NormalisableRange<float> (-24.0f, 24.0f),
                                                                  0.0f,
                                                                  juce::AudioParameterFloatAttributes().withLabel ("dB")));
    };

    addKnob (ids::kGain, "Gain", 0.5f);
    addKnob (ids::kFat, "Body", 0.5f);
    addKnob (ids::kHot, "Push", 0.0f);
    addKnob (ids::kTone, "Tone", 0.5f);
    addKnob (ids::kVolume, "Volume", 0.298f);

    juce::StringArray oversamplingChoices;

    for (const auto* label : KorvaneOD::ui::kOversamplingLabels)
        oversamplingChoices.add (label);

    // The choices are the window's own labels, so the window and the host name them alike; default
    // index 1 is the second label.
    layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId (ids::kOversampling), "Oversampling",
                                                              oversamplingChoices, 1));

    addTrim (ids::kInput, "Input");
    addTrim (ids::kOutput, "Output");

    layout.add (std::make_unique<juce::AudioParameterBool> (parameterId (ids::kBypass), "Bypass", false));

    return layout;
}

//==============================================================================
const juce::String KorvaneODProcessor::getName() const    { return "Korvane OD"; }
double KorvaneODProcessor::getTailLengthSeconds() const    { return 0.0; }
bool KorvaneODProcessor::acceptsMidi() const               { return false; }
bool KorvaneODProcessor::producesMidi() const              { return false; }
int KorvaneODProcessor::getNumPrograms()                   { return 1; }
int KorvaneODProcessor::getCurrentProgram()                { return 0; }
void KorvaneODProcessor::setCurrentProgram (int)           {}
void KorvaneODProcessor::changeProgramName (int, const juce::String&) {}
bool KorvaneODProcessor::hasEditor() const                 { return true; }

const juce::String KorvaneODProcessor::getProgramName (int index)
{
    return index == 0 ? "Default" : juce::String();
}

juce::AudioProcessorParameter* KorvaneODProcessor::getBypassParameter() const
{
    // The LV2 wrapper would overwrite the parameter from its enabled port at every block.
    return bypassBesideHostSwitch ? nullptr : bypassParameter;
}

juce::AudioProcessorEditor* KorvaneODProcessor::createEditor()
{
    return new KorvaneODEditor (*this);
}

// The output must be mono or stereo; an input is accepted when absent, disabled, mono, or the same
// set as the output, so stereo in with mono out is refused.
bool KorvaneODProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.isEmpty())
        return true;

    const auto in = layouts.getMainInputChannelSet();

    if (in.size() == 0 || in == juce::AudioChannelSet::mono())
        return true;

    return in == out;
}

//==============================================================================
KorvaneODProcessor::RawParameter::RawParameter (juce::AudioProcessorValueTreeState& tree, const char* id)
    : value (tree.getRawParameterValue (id))
{
    // Range and default are taken once here so read() can clamp without touching the parameter;
    // lastFinite starts at the default in plain units (0.5 for Gain) and stands until a finite
    // value is read.
    const auto* parameter = tree.getParameter (id);
    const auto& range = parameter->getNormalisableRange();
    low = range.start;
    high = range.end;
    lastFinite = parameter->convertFrom0to1 (parameter->getDefaultValue());
}

float KorvaneODProcessor::RawParameter::read() noexcept
{
    const float v = value->load();

    // A NaN or infinity keeps the last finite value; a finite value out of range is clamped, so a
    // trim stored as 30 reads as 24.
    if (std::isfinite (v))
        lastFinite = juce::jlimit (low, high, v);

    return lastFinite;
}

int KorvaneODProcessor::channelsToProcess() const noexcept
{
    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();

    // A mono input is one channel of signal whatever the output count: 1 with any output, 0 with
    // none; otherwise every output channel is processed.
    if (numIn == 1)
        return numOut > 0 ? 1 : 0;

    return numOut;
}

float KorvaneODProcessor::wetTarget() noexcept
{
    // Decides without the port: in the host-switch mode from hostBypass, else from the clamped
    // Bypass value, where 0.5 and above bypasses.
    const bool bypassed = bypassBesideHostSwitch ? hostBypass.current() : KorvaneOD::meansBypassed (rawBypass.read());
    return bypassed ? 0.0f : 1.0f;
}

float KorvaneODProcessor::wetTargetWithPort (bool portOn) noexcept
{
    return hostBypass.bypassed (portOn) ? 0.0f : 1.0f;
}

void KorvaneODProcessor::pushTargetsToEngine() noexcept
{
    engine.setTargets (rawGain.read(), rawFat.read(), rawHot.read(), rawTone.read(), rawVolume.read());
    engine.setTrimTargets (rawInput.read(), rawOutput.read());
}

void KorvaneODProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // At least one channel, so the dry delay and the scratch buffer exist even for a layout with
    // no channels.
    const int numChannels = std::max ({ 1, getTotalNumInputChannels(), getTotalNumOutputChannels() });
    // The engine starts at the oversampling choice as it stands, so the first block's
    // applyOversamplingChange finds nothing to do unless the choice moves.
    const int index = (int) rawOversampling.read();

    engine.prepare (sampleRate, samplesPerBlock, index);
    pushTargetsToEngine();

    int maxLatency = 0;

    // The ring is sized for the largest latency over indices 0 to 2, so a later change of
    // oversampling needs no allocation on the render thread.
    for (int i = 0; i < 3; ++i)
        maxLatency = std::max (maxLatency, engine.latencySamples (i));

    dryDelay.size (numChannels, maxLatency, sampleRate);

    // Reallocated only when its shape changes; its sample count is the chunk length in
    // renderChunks.
    if (dryScratch.getNumChannels() != numChannels || dryScratch.getNumSamples() != engine.getMaxBlock())
    {
        dryScratch.setSize (numChannels, engine.getMaxBlock(), false, true, true);
        dryScratch.clear();
    }

    // A 5 ms ramp, rounded down: 240 samples at 48 kHz.
    wetMix.reset ((int) std::floor (0.005 * sampleRate));

    clearProcessingState();

    // Reported at once and also stored, so a later async report starts from the same value.
    const int latency = engine.latencySamples (engine.getOversamplingIndex());
    pendingLatency.exchange (latency);
    setLatencySamples (latency);
}

void KorvaneODProcessor::releaseResources()
{
    clearProcessingState();
}

void KorvaneODProcessor::reset()
{
    clearProcessingState();
}

void KorvaneODProcessor::clearProcessingState()
{
    engine.reset();
    // Clamped to maxDelay, the largest delay the ring was sized for; restart jumps there with no
    // fade.
    dryDelay.restart (juce::jlimit (0, dryDelay.maxDelay, engine.latencySamples (engine.getOversamplingIndex())));
    dryScratch.clear(); // the buffer skips the work when it is already marked clear
    // The ramp jumps to the present target rather than fading from a value left over from earlier
    // playback.
    wetMix.setCurrentAndTargetValue (wetTarget());

    // Nothing has been heard yet that a change of the bypass could fade from: the first block
    // starts where the switches say then. A host prepares before it restores a session (the LV2
    // wrapper when it creates the plug-in), so a restored bypass would otherwise fade in.
    mixStartsAtTarget = true;
}

void KorvaneODProcessor::applyOversamplingChange() noexcept
{
    const int index = (int) rawOversampling.read();

    // Nothing to do while the index stands, which is every block but the first after a change.
    if (index == engine.getOversamplingIndex())
        return;

    engine.setOversampling (index);

    const int latency = engine.latencySamples (index);
    // The dry tap crossfades to the new delay inside the dry delay; the host only hears of the
    // latency later.
    dryDelay.retarget (juce::jlimit (0, dryDelay.maxDelay, latency));
    pendingLatency.exchange (latency);

    // The host hears of the new latency from the message thread.
    triggerAsyncUpdate();
}

// Message thread: reports the latency last stored by the render thread, so several changes between
// updates report only the last one.
void KorvaneODProcessor::handleAsyncUpdate()
{
    setLatencySamples (pendingLatency.load());
}

//==============================================================================
void KorvaneODProcessor::prepareDry (juce::AudioBuffer<float>& view, int numSamples)
{
    const int numIn = getTotalNumInputChannels();
    const int numOut = std::min (getTotalNumOutputChannels(), view.getNumChannels());

    if (numOut > numIn)
    {
        if (numIn == 1)
        {
            // A mono input feeds every output.
            if (numSamples >= 1 && ! view.hasBeenCleared())
                for (int c = 1; c < numOut; ++c)
                    view.copyFrom (c, 0, view, 0, 0, numSamples);
        }
        else if (! view.hasBeenCleared())
        {
            // Outputs with no input of their own are silenced before the engine; with no input at
            // all every output is cleared.
            for (int c = std::max (0, numIn); c < numOut; ++c)
                view.clear (c, 0, numSamples);
        }
    }

    // A host that grew the layout without preparing again gets no dry signal on the extra channels.
    const int dryChannels = std::min ({ numOut, (int) dryDelay.channels.size(), dryScratch.getNumChannels() });

    if (dryChannels <= 0 || numSamples <= 0)
        return;

    // The dry delay reads the input before the engine overwrites the same samples in place.
    for (int c = 0; c < dryChannels; ++c)
        dryDelay.processChannel (c, view.getReadPointer (c), dryScratch.getWritePointer (c), numSamples);
}

template <typename MixFn>
void KorvaneODProcessor::renderChunks (juce::AudioBuffer<float>& buffer, MixFn&& mix)
{
    juce::ScopedNoDenormals noDenormals;

    // Taken once, before the chunks, so the whole block runs at one oversampling factor.
    applyOversamplingChange();

    if (dryScratch.getNumSamples() == 0)
    {
        buffer.clear(); // never prepared: silence
        return;
    }

    if (buffer.getNumSamples() == 0)
        return;

    const int numOut = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int toProcess = channelsToProcess();
    const int mixChannels = std::min (numOut, dryScratch.getNumChannels());
    const int total = buffer.getNumSamples();

    for (int offset = 0; offset < total;)
    {
        // Chunks are at most the prepared length: a 1000-sample block with 512 prepared runs as
        // 512, then 488.
        const int n = std::min (total - offset, dryScratch.getNumSamples());

        // Refers to the host's samples: nothing is copied, and with at most two channels the
        // buffer keeps its channel pointers in its own preallocated space.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, n);

        prepareDry (view, n);
        // The target is set before the jump below, so the first block after preparing starts at
        // the bypass the switches give now, not the one at preparation.
        mix.beforeEngine();

        if (std::exchange (mixStartsAtTarget, false))
            wetMix.setCurrentAndTargetValue (wetMix.getTargetValue());

        pushTargetsToEngine();
        // The engine writes its output over the view in place; the dry copy already sits in
        // dryScratch.
        engine.process (view, numOut, toProcess, n);
        mix.afterEngine (view, mixChannels, n);

        offset += n;
    }
}

// Replaces the engine's output on the first numChannels channels with the delayed dry signal.
void KorvaneODProcessor::copyDry (juce::AudioBuffer<float>& view, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        view.copyFrom (c, 0, dryScratch, c, 0, numSamples);
}

// Mixes the engine's output with the dry signal through the bypass ramp.
struct KorvaneODProcessor::WetDryMix
{
    KorvaneODProcessor& p;
    // The port's state for the whole block: true from processBlock, false from
    // processBlockBypassed.
    bool portOn;

    void beforeEngine() noexcept
    {
        p.wetMix.setTargetValue (p.bypassBesideHostSwitch ? p.wetTargetWithPort (portOn) : p.wetTarget());
    }

    void afterEngine (juce::AudioBuffer<float>& view, int numOut, int n) noexcept
    {
        auto& ramp = p.wetMix;

        // While the ramp moves, each sample mixes wet times g with dry times 1 - g: at g = 0.25, a
        // quarter wet and three quarters dry.
        if (ramp.isMoving())
        {
            for (int i = 0; i < n; ++i)
            {
                const float g = ramp.getNextValue();

                for (int c = 0; c < numOut; ++c)
                {
                    float* wet = view.getWritePointer (c);
                    const float dry = p.dryScratch.getSample (c, i);
                    wet[i] = wet[i] * g + dry * (1.0f - g);
                }
            }
        }
        else if (ramp.getTargetValue() == 0.0f)
        {
            // Settled at 0, the output is the delayed dry signal alone; settled at 1, the engine's
            // output is left as it is.
            p.copyDry (view, numOut, n);
        }
    }
};

void KorvaneODProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Here the host's own switch is on, or the host has none.
    renderChunks (buffer, WetDryMix { *this, true });
}

void KorvaneODProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // In the LV2 this is the host's own bypass (its enabled port is off): the pedal fades to the
    // dry signal as from the footswitch, and a later footswitch press or patch:Set wins again.
    if (bypassBesideHostSwitch)
    {
        renderChunks (buffer, WetDryMix { *this, false });
        return;
    }

    // The engine keeps running so its smoothers, filters and oversamplers stay current; the
    // output is the delayed dry signal alone.
    struct DryOnly
    {
        KorvaneODProcessor& p;

        // Held at 0, so when processBlock takes over again the ramp fades in from dry rather than
        // jumping to the wet signal.
        void beforeEngine() noexcept { p.wetMix.setCurrentAndTargetValue (0.0f); }

        void afterEngine (juce::AudioBuffer<float>& view, int numOut, int n) noexcept
        {
            p.copyDry (view, numOut, n);
        }
    };

    renderChunks (buffer, DryOnly { *this });
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The framework's wrappers call this to create each instance, and the caller owns the
    // processor it returns.
    return new KorvaneODProcessor();
}
