// The state restore, KorvaneODProcessor::setStateInformation, on any bytes, as a host hands over
// a saved project, on a thread with as small a stack as some hosts give. The processor must then
// render finite audio, and the state it gives back must restore into a fresh processor to exactly
// the same parameter values.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "SmallStack.h"
#include "TestSignals.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
    namespace fuzz = KorvaneOD::fuzz;

    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 256;

    /** One block of a guitar loop, prepared as a host does and released after. */
    void renderOneBlock (KorvaneODProcessor& processor)
    {
        processor.prepareToPlay (kSampleRate, kBlockSize);

        juce::AudioBuffer<float> buffer (2, kBlockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < kBlockSize; ++n)
                buffer.setSample (channel, n, (float) KorvaneOD::test::guitarLoop (channel, n / kSampleRate));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int n = 0; n < kBlockSize; ++n)
                if (! std::isfinite (buffer.getSample (channel, n)))
                    fuzz::fail ("the processor rendered a sample that is not finite after the restore");

        processor.releaseResources();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::prepareProcess();

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    {
        KorvaneODProcessor restored;
        KorvaneOD::test::runOnSmallStack ([&] { restored.setStateInformation (data, (int) size); });
        renderOneBlock (restored);

        juce::MemoryBlock state;
        restored.getStateInformation (state);

        KorvaneODProcessor again;
        again.setStateInformation (state.getData(), (int) state.getSize());

        const auto& a = restored.getParameters();
        const auto& b = again.getParameters();

        if (a.size() != b.size())
            fuzz::fail ("the two processors have different parameters");

        for (int i = 0; i < a.size(); ++i)
        {
            if (a[i]->getValue() != b[i]->getValue())
            {
                std::fprintf (stderr, "%s: %.9g after the restore, %.9g after restoring its state again\n",
                              a[i]->getName (100).toRawUTF8(), (double) a[i]->getValue(), (double) b[i]->getValue());
                fuzz::fail ("a parameter's value did not survive getStateInformation and a second restore");
            }
        }
    }

    fuzz::dispatchPendingMessages();
    return 0;
}
