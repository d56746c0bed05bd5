/*
 * Tests the plugin processor as a host sees it: its nine parameters with their IDs, ranges,
 * defaults and texts, the fixed answers it gives the host, the bus layouts it accepts, and the
 * factory function. The fixture gives each test a new processor, so a value set in one test never
 * reaches another. Parameters are looked up by ID through the processor's value tree state; the
 * plain value stored there is compared with the normalised value the host sets. Bus layouts run as
 * a parameterised suite with a new processor per case.
 */
#include "CaseNames.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    // One row of the expected parameter layout: its position in getParameters(), its ID, display
    // name, plain range, default in plain units and unit label.
    struct ParameterCase
    {
        int index;
        const char* id;
        const char* name;
        float start;
        float end;
        float defaultPlain;
        const char* label;
    };

    const ParameterCase kParameterTable[] = {
        { 0, "gain", "Gain", 0.0f, 1.0f, 0.5f, "" },
        { 1, "fat", "Body", 0.0f, 1.0f, 0.5f, "" },
        { 2, "hot", "Push", 0.0f, 1.0f, 0.0f, "" },
        { 3, "tone", "Tone", 0.0f, 1.0f, 0.5f, "" },
        { 4, "volume", "Volume", 0.0f, 1.0f, 0.298f, "" },
        { 5, "oversampling", "Oversampling", 0.0f, 2.0f, 1.0f, "" },
        { 6, "input", "Input", -24.0f, 24.0f, 0.0f, "dB" },
        { 7, "output", "Output", -24.0f, 24.0f, 0.0f, "dB" },
        { 8, "bypass", "Bypass", 0.0f, 1.0f, 0.0f, "" },
    };

    class ProcessorTest : public ::testing::Test
    {
    protected:
        std::unique_ptr<KorvaneODProcessor> processor = std::make_unique<KorvaneODProcessor>();

        // Looks a parameter up by ID and adds the ID to the failure message if it is missing.
        juce::RangedAudioParameter& param (const char* id)
        {
            auto* p = processor->valueTreeState.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }
    };
}

TEST_F (ProcessorTest, DeclaresTheNineParametersInOrder)
{
    const auto& params = processor->getParameters();
    // Stops here on a wrong count, so the loop below never indexes past the list.
    ASSERT_EQ (params.size(), 9);

    for (const auto& c : kParameterTable)
    {
        SCOPED_TRACE (c.id);
        // getParameters() returns base parameter pointers; the cast fails for a parameter without
        // a normalisable range.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[c.index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getLabel(), c.label);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        EXPECT_EQ (range.skew, 1.0f);

        // The default is held normalised; converting it back gives plain units, e.g. input's 0.5
        // in -24..24 gives 0.
        EXPECT_EQ (range.convertFrom0to1 (p->getDefaultValue()), c.defaultPlain);
        // A new instance must already hold each default as a plain raw value, before any host
        // call.
        EXPECT_EQ (processor->valueTreeState.getRawParameterValue (c.id)->load(), c.defaultPlain)
            << "a new instance holds the defaults";
    }

    // Oversampling is a choice parameter and bypass a bool, which the text tests below depend on.
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (params[5]), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[8]), nullptr);
    EXPECT_EQ (processor->getBypassParameter(), params[8]) << "the host's bypass switch drives the same parameter";
}

TEST_F (ProcessorTest, NormalisedAndPlainValues)
{
    struct Case { const char* id; float normalised; float plain; };

    // Each normalised value maps linearly to plain, since skew is 1: input 0.75 gives -24 + 0.75 ×
    // 48 = 12, and oversampling 0.5 gives index 1 of 0..2.
    for (const auto& c : { Case { "gain", 0.25f, 0.25f }, Case { "volume", 0.9f, 0.9f },
                           Case { "input", 0.75f, 12.0f }, Case { "output", 0.0f, -24.0f },
                           Case { "input", 0.5f, 0.0f },
                           Case { "oversampling", 0.0f, 0.0f }, Case { "oversampling", 0.5f, 1.0f },
                           Case { "oversampling", 1.0f, 2.0f }, Case { "bypass", 1.0f, 1.0f } })
    {
        auto& p = param (c.id);
        p.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (processor->valueTreeState.getRawParameterValue (c.id)->load(), c.plain) << c.id << " at " << c.normalised;
    }
}

TEST_F (ProcessorTest, HostVisibleTexts)
{
    auto& gain = param ("gain");
    // A continuous value is shown in plain units with seven decimals.
    EXPECT_EQ (gain.getText (0.25f, 100), "0.2500000") << "seven decimals for a continuous parameter";
    // Only the leading number is read and the trailing words are ignored; on a 0..1 range, 0.75
    // plain is also 0.75 normalised.
    EXPECT_FLOAT_EQ (gain.getValueForText ("0.75 and some"), 0.75f);

    auto& input = param ("input");
    EXPECT_EQ (input.getText (0.75f, 100), "12.0000000");
    // The result is normalised: (-12 + 24) / 48 = 0.25.
    EXPECT_FLOAT_EQ (input.getValueForText ("-12"), 0.25f);

    auto& oversampling = param ("oversampling");
    // Choice texts are the oversampling factors, and normalised 0, 0.5 and 1 pick the first,
    // second and third.
    EXPECT_EQ (oversampling.getText (0.0f, 100), "2x");
    EXPECT_EQ (oversampling.getText (0.5f, 100), "4x");
    EXPECT_EQ (oversampling.getText (1.0f, 100), "8x");
    EXPECT_FLOAT_EQ (oversampling.getValueForText ("8x"), 1.0f);

    auto& bypass = param ("bypass");
    EXPECT_EQ (bypass.getText (1.0f, 100), "On");
    EXPECT_EQ (bypass.getText (0.0f, 100), "Off");

    // Bypass accepts on/yes/true in any letter case as on.
    for (const char* on : { "on", "YES", "True" })
        EXPECT_EQ (bypass.getValueForText (on), 1.0f) << on;

    for (const char* off : { "off", "No", "FALSE" })
        EXPECT_EQ (bypass.getValueForText (off), 0.0f) << off;
}

TEST_F (ProcessorTest, FixedAnswersToTheHost)
{
    EXPECT_EQ (processor->getName(), "Korvane OD");
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    // Only one program exists, so index 1 has no name.
    EXPECT_EQ (processor->getProgramName (1), "");
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getLatencySamples(), 0) << "no latency before the first prepare";

    // Gain is moved away from its 0.5 default first, so the check below shows that the program
    // calls left it alone.
    param ("gain").setValueNotifyingHost (0.8f);
    processor->setCurrentProgram (0);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_FLOAT_EQ (processor->valueTreeState.getRawParameterValue ("gain")->load(), 0.8f)
        << "program calls never change a parameter";

    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
}

//==============================================================================
namespace
{
    // One layout to offer; when hasInputBus is false, in is ignored and the layout has no input
    // bus.
    struct LayoutCase
    {
        const char* what;
        juce::AudioChannelSet in;
        bool hasInputBus;
        juce::AudioChannelSet out;
        bool accepted;
    };

    class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};
}

TEST_P (LayoutTest, AcceptsOnlyTheSupportedLayouts)
{
    const auto& c = GetParam();
    KorvaneODProcessor processor;
    juce::AudioProcessor::BusesLayout layout;

    if (c.hasInputBus)
        layout.inputBuses.add (c.in);

    layout.outputBuses.add (c.out);

    EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.what;
}

// Going by these cases, mono or stereo output is accepted with a mono, stereo, disabled or missing
// input, except stereo into mono. Every other channel set, and a disabled output, is refused.
INSTANTIATE_TEST_SUITE_P (Layouts, LayoutTest, ::testing::Values (
    LayoutCase { "mono to mono", juce::AudioChannelSet::mono(), true, juce::AudioChannelSet::mono(), true },
    LayoutCase { "mono to stereo", juce::AudioChannelSet::mono(), true, juce::AudioChannelSet::stereo(), true },
    LayoutCase { "stereo to stereo", juce::AudioChannelSet::stereo(), true, juce::AudioChannelSet::stereo(), true },
    LayoutCase { "no input bus to mono", {}, false, juce::AudioChannelSet::mono(), true },
    LayoutCase { "no input bus to stereo", {}, false, juce::AudioChannelSet::stereo(), true },
    LayoutCase { "disabled input to stereo", juce::AudioChannelSet::disabled(), true, juce::AudioChannelSet::stereo(), true },
    LayoutCase { "stereo to mono", juce::AudioChannelSet::stereo(), true, juce::AudioChannelSet::mono(), false },
    LayoutCase { "disabled output", juce::AudioChannelSet::stereo(), true, juce::AudioChannelSet::disabled(), false },
    LayoutCase { "two discrete channels out", juce::AudioChannelSet::stereo(), true, juce::AudioChannelSet::discreteChannels (2), false },
    LayoutCase { "LCR out", juce::AudioChannelSet::mono(), true, juce::AudioChannelSet::createLCR(), false },
    LayoutCase { "quadraphonic", juce::AudioChannelSet::quadraphonic(), true, juce::AudioChannelSet::quadraphonic(), false },
    LayoutCase { "LCR in, stereo out", juce::AudioChannelSet::createLCR(), true, juce::AudioChannelSet::stereo(), false }),
    KorvaneOD::test::NamedByWhat {});

TEST (Processor, FactoryMakesIndependentInstances)
{
    std::unique_ptr<juce::AudioProcessor> a (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b (createPluginFilter());

    ASSERT_NE (dynamic_cast<KorvaneODProcessor*> (a.get()), nullptr);
    // Parameter 0 is gain, whose default is 0.5; setting it on a must leave b at that default.
    a->getParameters()[0]->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (b->getParameters()[0]->getValue(), 0.5f);
}
