// Memory taken by one processor instance prepared at 48 kHz with blocks of 512.
//
//   korvane_memory baseline   the process with the framework initialised, no instance
//   korvane_memory instance   the same, plus one stereo instance prepared and run for a second
//
// Each prints its peak resident set (VmHWM) and the heap bytes in use, in kB, as
// "peak_rss_kb=N heap_kb=N"; the difference between the two runs is the instance's share.
// The instance run also prints the heap growth from just before construction to the end,
// which is the instance's own heap (parameters, oversamplers, dry delay, buffers).

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
    long statusField (const char* name)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        const auto prefix = std::string (name) + ":";

        while (std::getline (status, line))
            if (line.compare (0, prefix.size(), prefix) == 0)
                return std::stol (line.substr (prefix.size()));

        return -1;
    }

    long heapInUseKb()
    {
        const auto info = mallinfo2();
        return (long) ((info.uordblks + info.hblkhd) / 1024);
    }
}

int main (int argc, char** argv)
{
    const bool withInstance = argc > 1 && std::strcmp (argv[1], "instance") == 0;

    juce::ScopedJuceInitialiser_GUI juceInit;
    const long heapBefore = heapInUseKb();
    std::unique_ptr<KorvaneODProcessor> processor;

    if (withInstance)
    {
        processor = std::make_unique<KorvaneODProcessor>();
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int i = 0; i < 94; ++i)   // one second of a quiet sine
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 512; ++n)
                    block.setSample (ch, n, 0.1f * (float) std::sin (0.05 * (i * 512 + n)));

            processor->processBlock (block, midi);
        }
    }

    std::printf ("peak_rss_kb=%ld heap_kb=%ld instance_heap_kb=%ld\n", statusField ("VmHWM"), heapInUseKb(),
                 withInstance ? heapInUseKb() - heapBefore : 0L);
    return 0;
}
