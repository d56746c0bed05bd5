// The built LV2 bundle through korvane-render renders exactly what the processor renders in a
// process of its own (korvane-inprocess-render) with the same arguments. JUCE's LV2 wrapper
// prepares the plug-in at its defaults and takes the values with the first run(), so the
// reference applies them at the first block as well.

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace KorvaneOD::hosttest;

/** The number after "latency after render:" in the reference's report, or -1. */
int parseFinalLatency (const juce::String& toolOutput)
{
    for (const auto& line : juce::StringArray::fromLines (toolOutput))
        if (line.startsWith ("latency after render:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();

    return -1;
}

TEST (Lv2RenderHost, RendersExactlyWhatTheProcessorRendersInProcess)
{
    ASSERT_TRUE (lv2Bundle().isDirectory()) << lv2Bundle().getFullPathName() << " is not built";
    ASSERT_TRUE (lv2Renderer().existsAsFile()) << lv2Renderer().getFullPathName() << " is not built";

    struct Case
    {
        const char* name;
        std::vector<juce::String> args;  // plain values, as korvane-render takes them
        int inputChannels;
    };

    const Case cases[] = {
        { "defaults", {}, 2 },
        { "2x, driven, input +6 dB, blocks of 256",
          { "--block", "256", "--set", "gain=0.9", "--set", "hot=0.7", "--set", "tone=0.3", "--set", "oversampling=0",
            "--set", "input=6" }, 2 },
        { "8x, thin, output -6 dB, blocks of 300, preroll",
          { "--block", "300", "--preroll", "4800", "--set", "fat=0.2", "--set", "volume=0.6", "--set", "oversampling=2",
            "--set", "output=-6" }, 2 },
        { "bypass through the enabled port", { "--block", "128", "--set", "bypass=1", "--set", "gain=1" }, 2 },
        { "mono file into both inputs", { "--set", "gain=0.7", "--set", "input=-12.5" }, 1 },
    };

    ScratchFolder scratch;
    const auto stereo = testSignal (12000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        juce::AudioBuffer<float> input (c.inputChannels, stereo.getNumSamples());
        for (int ch = 0; ch < c.inputChannels; ++ch)
            input.copyFrom (ch, 0, stereo, ch, 0, stereo.getNumSamples());

        const auto in = scratch.file ("in.wav");
        const auto lv2Out = scratch.file ("lv2.wav");
        const auto referenceOut = scratch.file ("reference.wav");
        ASSERT_TRUE (writeWav (in, input));

        juce::StringArray common;
        for (const auto& a : c.args)
            common.add (a);

        juce::StringArray lv2Args { "--bundle", lv2Bundle().getFullPathName() };
        lv2Args.addArray (common);
        lv2Args.addArray ({ in.getFullPathName(), lv2Out.getFullPathName() });

        juce::StringArray referenceArgs { "--apply-at", "first-block" };
        referenceArgs.addArray (common);
        referenceArgs.addArray ({ in.getFullPathName(), referenceOut.getFullPathName() });

        const auto lv2Run = runTool (lv2Renderer(), lv2Args);
        ASSERT_EQ (lv2Run.exitCode, 0) << lv2Run.output;
        const auto referenceRun = runTool (inProcessRenderer(), referenceArgs);
        ASSERT_EQ (referenceRun.exitCode, 0) << referenceRun.output;

        const auto rendered = readWav (lv2Out);
        const auto expected = readWav (referenceOut);
        ASSERT_EQ (expected.getNumSamples(), input.getNumSamples());
        ASSERT_EQ (expected.getNumChannels(), 2);

        juce::String where;
        EXPECT_LE (maxAbsDifference (rendered, expected, &where), 1.0e-6) << "worst at " << where;
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);

        // The latency port ends at what the processor reports for the chosen oversampling.
        EXPECT_EQ (parseLatency (lv2Run.output), parseFinalLatency (referenceRun.output)) << lv2Run.output;
        EXPECT_GT (parseLatency (lv2Run.output), 0) << "no latency read from the plug-in:\n" << lv2Run.output;
    }
}

} // namespace
