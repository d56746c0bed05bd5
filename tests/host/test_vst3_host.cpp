// The built VST3 bundle in JUCE's own VST3 host: what a VST3 host sees of the parameters, the
// bypass and the latency, and that the hosted plug-in renders exactly what the processor renders
// in a process of its own (korvane-inprocess-render) with the same settings and block size.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace KorvaneOD::hosttest;

/** One host-visible parameter: its identifier in the plug-in, its name in the host, and what the
    host should see of it (normalised values, as VST3 carries them). */
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultValue;
    int numSteps;  // 0: continuous
    const char* label;
    std::vector<std::pair<float, const char*>> texts;       // normalised value -> text
    std::vector<std::pair<const char*, float>> parsedTexts; // typed text -> normalised value
};

// In the processor's order, which JUCE 7.0.5's VST3 wrapper keeps for the host (unlike its
// Audio Unit wrapper, which sorts by the hashed ids).
const std::vector<ExpectedParameter> kParameters {
    { "gain",         "Gain",         0.5f,   0, "",   { { 0.25f, "0.2500000" }, { 1.0f, "1.0000000" } }, { { "0.8", 0.8f } } },
    { "fat",          "Body",         0.5f,   0, "",   { { 0.0f, "0.0000000" } },                         { { "0.3", 0.3f } } },
    { "hot",          "Push",         0.0f,   0, "",   { { 0.5f, "0.5000000" } },                         { { "1", 1.0f } } },
    { "tone",         "Tone",         0.5f,   0, "",   { { 0.75f, "0.7500000" } },                        { { "0.25", 0.25f } } },
    { "volume",       "Volume",       0.298f, 0, "",   { { 0.298f, "0.2980000" } },                       { { "0.6", 0.6f } } },
    { "oversampling", "Oversampling", 0.5f,   3, "",   { { 0.0f, "2x" }, { 0.5f, "4x" }, { 1.0f, "8x" } }, { { "2x", 0.0f }, { "8x", 1.0f } } },
    { "input",        "Input",        0.5f,   0, "dB", { { 0.75f, "12.0000000" }, { 0.0f, "-24.0000000" } }, { { "-12", 0.25f }, { "6 dB", 0.625f } } },
    { "output",       "Output",       0.5f,   0, "dB", { { 0.5f, "0.0000000" }, { 1.0f, "24.0000000" } },  { { "-24", 0.0f } } },
    { "bypass",       "Bypass",       0.0f,   2, "",   { { 0.0f, "Off" }, { 1.0f, "On" } },               { { "on", 1.0f }, { "OFF", 0.0f }, { "true", 1.0f } } },
};

/** The VST3 parameter id that JUCE derives from an identifier: the 31-multiplier text hash with
    the top bit cleared. Written out here so that a change in how ids are made shows up. */
juce::String expectedVst3Id (const char* identifier)
{
    std::uint32_t h = 0;
    for (const char* c = identifier; *c != 0; ++c)
        h = 31u * h + (std::uint32_t) (unsigned char) *c;
    return juce::String ((juce::uint32) (h & 0x7fffffffu));
}

/** Text that reads back as exactly the same float. */
juce::String exactText (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (vst3Bundle().isDirectory()) << vst3Bundle().getFullPathName() << " is not built";
        formats.addDefaultFormats();

        for (auto* f : formats.getFormats())
            if (f->getName() == "VST3")
                vst3 = f;

        ASSERT_NE (vst3, nullptr) << "this JUCE has no VST3 hosting";

        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, vst3Bundle().getFullPathName());
        ASSERT_EQ (found.size(), 1) << "plug-ins in " << vst3Bundle().getFullPathName();
        description = *found[0];
    }

    std::unique_ptr<juce::AudioPluginInstance> load (int blockSize = 512)
    {
        juce::String error;
        auto instance = formats.createPluginInstance (description, kRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (1024) == name)
                return p;

        ADD_FAILURE() << "the host shows no parameter named " << name;
        return nullptr;
    }

    static const ExpectedParameter& expected (const std::string& id)
    {
        for (const auto& p : kParameters)
            if (id == p.id)
                return p;

        throw std::logic_error ("no parameter " + id);
    }

    /** Sets normalised values through the host's parameters, as a host does before it
        activates the plug-in (or while it plays). */
    static void setParameters (juce::AudioPluginInstance& instance, const std::map<std::string, float>& values)
    {
        for (const auto& [id, value] : values)
            if (auto* p = parameterNamed (instance, expected (id).name))
                p->setValueNotifyingHost (value);
    }

    /** The latency the host has been told, once the plug-in's report has arrived (it travels
        through the plug-in's and the host's message threads). */
    static int settledHostLatency (juce::AudioPluginInstance& instance, int expectedLatency)
    {
        runMessageLoopUntil ([&] { return instance.getLatencySamples() == expectedLatency; });
        // Let a late, different report arrive too, so that it is not mistaken for agreement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return instance.getLatencySamples();
    }

    /** Renders `input` through the hosted plug-in in blocks of `blockSize` (the last shorter). */
    static juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                            int blockSize, bool throughProcessBlockBypassed = false)
    {
        const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> output (instance.getTotalNumOutputChannels(), input.getNumSamples());
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int position = 0; position < input.getNumSamples(); position += blockSize)
        {
            const int n = juce::jmin (blockSize, input.getNumSamples() - position);
            block.setSize (numChannels, n, false, false, true);

            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), position, n);

            if (throughProcessBlockBypassed)
                instance.processBlockBypassed (block, midi);
            else
                instance.processBlock (block, midi);

            for (int c = 0; c < output.getNumChannels(); ++c)
                output.copyFrom (c, position, block, c, 0, n);
        }

        return output;
    }

    /** The processor's own rendering of the same input and settings, in a process of its own. */
    static juce::AudioBuffer<float> reference (const ScratchFolder& scratch, const juce::AudioBuffer<float>& input,
                                               const std::map<std::string, float>& normalisedValues, int blockSize,
                                               const juce::String& applyAt, int* latency = nullptr)
    {
        const auto in = scratch.file ("in.wav");
        const auto out = scratch.file ("reference.wav");
        EXPECT_TRUE (writeWav (in, input));

        juce::StringArray args { "--normalised", "--block", juce::String (blockSize), "--apply-at", applyAt };
        for (const auto& [id, value] : normalisedValues)
            args.addArray ({ "--set", juce::String (id) + "=" + exactText (value) });
        args.addArray ({ in.getFullPathName(), out.getFullPathName() });

        const auto run = runTool (inProcessRenderer(), args);
        EXPECT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;

        if (latency != nullptr)
            *latency = parseLatency (run.output);

        return readWav (out);
    }

    juce::AudioPluginFormatManager formats;
    juce::AudioPluginFormat* vst3 = nullptr;
    juce::PluginDescription description;
};

//==============================================================================
TEST_F (Vst3HostTest, BundleDescribesAStereoDistortionEffect)
{
    EXPECT_EQ (description.name, "Korvane OD");
    EXPECT_EQ (description.manufacturerName, "Harrowick");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx|Distortion");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.version, "1.0.0");

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Korvane OD");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST_F (Vst3HostTest, HostSeesTheNineParametersInOrderWithStableIds)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), (int) kParameters.size());

    for (size_t i = 0; i < kParameters.size(); ++i)
    {
        SCOPED_TRACE (kParameters[i].id);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[(int) i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getName (1024), kParameters[i].name);
        // Automation in saved host projects refers to these ids.
        EXPECT_EQ (hosted->getParameterID(), expectedVst3Id (kParameters[i].id));
        EXPECT_TRUE (hosted->isAutomatable());
    }
}

TEST_F (Vst3HostTest, ParametersShowTheirDefaultsStepsLabelsAndTexts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (const auto& e : kParameters)
    {
        SCOPED_TRACE (e.name);
        auto* p = parameterNamed (*instance, e.name);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getDefaultValue(), e.defaultValue);
        // A fresh instance stands at its defaults.
        EXPECT_EQ (p->getValue(), e.defaultValue);
        EXPECT_EQ (p->getLabel(), e.label);

        if (e.numSteps == 0)
        {
            EXPECT_FALSE (p->isDiscrete());
        }
        else
        {
            EXPECT_TRUE (p->isDiscrete());
            EXPECT_EQ (p->getNumSteps(), e.numSteps);
        }

        for (const auto& [value, text] : e.texts)
            EXPECT_EQ (p->getText (value, 1024), text) << "at " << value;

        for (const auto& [text, value] : e.parsedTexts)
            EXPECT_FLOAT_EQ (p->getValueForText (text), value) << "'" << text << "'";
    }
}

TEST_F (Vst3HostTest, BypassParameterIsFlaggedAsTheHostsBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the plug-in flags no parameter as its bypass";
    EXPECT_EQ (bypass, parameterNamed (*instance, "Bypass"));
    EXPECT_EQ (bypass->getParameterIndex(), (int) kParameters.size() - 1);
}

TEST_F (Vst3HostTest, HostLearnsTheProcessorsLatencyForEachOversamplingChoice)
{
    ScratchFolder scratch;
    const auto input = testSignal (256);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* oversampling = parameterNamed (*instance, "Oversampling");
    ASSERT_NE (oversampling, nullptr);

    std::array<int, 3> expectedLatency {};

    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE ("oversampling index " + std::to_string (index));
        const float normalised = (float) index / 2.0f;
        reference (scratch, input, { { "oversampling", normalised } }, 512, "prepare", &expectedLatency[(size_t) index]);
        ASSERT_GT (expectedLatency[(size_t) index], 0);

        // The choice is set while the plug-in is inactive, as a host restoring a project does.
        oversampling->setValueNotifyingHost (normalised);
        instance->prepareToPlay (kRate, 512);
        EXPECT_EQ (settledHostLatency (*instance, expectedLatency[(size_t) index]), expectedLatency[(size_t) index]);
        instance->releaseResources();
    }

    // 2x and 4x differ in latency, so the runs above really switched the factor (4x and 8x may
    // round to the same whole number of samples).
    ASSERT_NE (expectedLatency[0], expectedLatency[1]);

    // Changing the choice while playing reaches the host as a latency change as well: the
    // plug-in reports it from its message thread, the host picks it up on its own.
    oversampling->setValueNotifyingHost (0.5f);
    instance->prepareToPlay (kRate, 512);
    ASSERT_EQ (settledHostLatency (*instance, expectedLatency[1]), expectedLatency[1]);

    render (*instance, testSignal (2048), 512);
    oversampling->setValueNotifyingHost (0.0f);
    render (*instance, testSignal (1024), 512);
    EXPECT_EQ (settledHostLatency (*instance, expectedLatency[0]), expectedLatency[0]);
    instance->releaseResources();
}

TEST_F (Vst3HostTest, RendersExactlyWhatTheProcessorRendersInProcess)
{
    struct Case
    {
        const char* name;
        std::map<std::string, float> values;  // identifier -> normalised value
        int blockSize;
        bool throughProcessBlockBypassed;
    };

    const Case cases[] = {
        { "defaults", {}, 512, false },
        { "2x, driven, input +6 dB", { { "gain", 0.9f }, { "hot", 0.7f }, { "tone", 0.3f }, { "oversampling", 0.0f }, { "input", 0.625f } }, 256, false },
        { "8x, thin, output -6 dB, blocks of 300", { { "fat", 0.2f }, { "volume", 0.6f }, { "oversampling", 1.0f }, { "output", 0.375f } }, 300, false },
        { "bypass parameter on", { { "bypass", 1.0f }, { "gain", 1.0f } }, 128, false },
    };

    ScratchFolder scratch;
    const auto input = testSignal (12000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = load (c.blockSize);
        ASSERT_NE (instance, nullptr);

        // Set before the plug-in is activated, so that it starts at these values without gliding,
        // in the host as in the reference.
        setParameters (*instance, c.values);
        instance->prepareToPlay (kRate, c.blockSize);
        const auto hosted = render (*instance, input, c.blockSize);
        instance->releaseResources();

        const auto expectedOutput = reference (scratch, input, c.values, c.blockSize, "prepare");
        ASSERT_EQ (expectedOutput.getNumSamples(), input.getNumSamples());

        juce::String where;
        EXPECT_LE (maxAbsDifference (hosted, expectedOutput, &where), 1.0e-6) << "worst at " << where;
        // Not silence on both sides: the comparison has something to compare.
        EXPECT_GT (expectedOutput.getMagnitude (0, input.getNumSamples()), 0.01f);
    }
}

TEST_F (Vst3HostTest, HostsBypassedProcessingSwitchesThePluginsBypassParameter)
{
    // A JUCE host bypasses a plug-in by calling processBlockBypassed; for a VST3 plug-in with a
    // bypass parameter it sets that parameter, which the plug-in reads at its next block: the
    // same as the bypass value arriving with the first block, which fades over 5 ms.
    ScratchFolder scratch;
    const auto input = testSignal (6000);
    constexpr int blockSize = 256;

    auto instance = load (blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kRate, blockSize);
    const auto hosted = render (*instance, input, blockSize, true);
    instance->releaseResources();

    EXPECT_EQ (instance->getBypassParameter()->getValue(), 1.0f);

    const auto expectedOutput = reference (scratch, input, { { "bypass", 1.0f } }, blockSize, "first-block");
    juce::String where;
    EXPECT_LE (maxAbsDifference (hosted, expectedOutput, &where), 1.0e-6) << "worst at " << where;
}

} // namespace
