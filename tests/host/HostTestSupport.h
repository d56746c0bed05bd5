#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "MessagePump.h"

#include <functional>
#include <string>

/*  Helpers for the hosting tests: the built artefacts, running the command-line renderers as
    child processes, WAV files, and waiting for the message thread to deliver what a plug-in
    reports asynchronously. */
namespace KorvaneOD::hosttest
{

constexpr double kRate = 48000.0;

/** The built bundles and tools of this build tree. */
juce::File vst3Bundle();
juce::File lv2Bundle();
juce::File inProcessRenderer();
juce::File lv2Renderer();

struct ToolRun
{
    int exitCode = -1;
    juce::String output;  // stdout and stderr together
};

/** Runs a program to its end (at most timeoutMs) and collects what it prints. */
ToolRun runTool (const juce::File& program, const juce::StringArray& args, int timeoutMs = 120000);

/** The number after "latency:" in a renderer's report, or -1. */
int parseLatency (const juce::String& toolOutput);

/** A folder of its own under the temporary directory, removed again on destruction. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** Stereo noisy sines, different per channel: every sample differs from its neighbours and a
    swapped channel shows. */
juce::AudioBuffer<float> testSignal (int numFrames);

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = kRate);

/** Reads a WAV file; an empty buffer when it cannot. */
juce::AudioBuffer<float> readWav (const juce::File& file);

/** Largest |a - b| over all channels and frames; where it is, in `where`. Infinity when the
    shapes differ. */
double maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, juce::String* where = nullptr);

using KorvaneOD::test::kReactMs;

/** Runs the message loop until `done` returns true or timeoutMs passes; returns `done()`. */
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = kReactMs);

/** What the X server shows in a screen area (black where it cannot tell). The plug-in draws into a
    window of its own, embedded in the host's, so the host's components alone cannot picture it;
    menus are windows of their own too. Writes no file. */
juce::Image grabScreen (juce::Rectangle<int> area);

} // namespace KorvaneOD::hosttest
