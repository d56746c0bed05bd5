/*
 * Implements the hosting-test helpers. It locates the bundles and tools whose paths the build
 * passes in as macros, runs those tools as child processes and reads their reports, and makes a
 * uniquely named temporary folder that is removed afterwards. The audio helpers chain together:
 * testSignal's buffer goes out through writeWav, a renderer's file comes back through readWav
 * (which accepts only float data), and maxAbsDifference compares the two. For results that arrive
 * asynchronously, runMessageLoopUntil pumps the JUCE message loop until they show up, and
 * grabScreen copies a screen area from the X server with a connection of its own.
 */
#include "HostTestSupport.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <limits>
#include <random>

namespace KorvaneOD::hosttest
{

juce::File vst3Bundle()          { return juce::File (KORVANE_VST3_BUNDLE); }
juce::File lv2Bundle()           { return juce::File (KORVANE_LV2_BUNDLE); }
juce::File inProcessRenderer()   { return juce::File (KORVANE_INPROCESS_RENDER); }

// An empty KORVANE_RENDER gives a default juce::File rather than one built from an empty path, so
// callers can compare against juce::File() to tell that the tool is absent.
juce::File lv2Renderer()
{
    const juce::String path (KORVANE_RENDER);
    return path.isEmpty() ? juce::File() : juce::File (path);
}

// exitCode keeps its -1 when the program cannot start or is killed at the timeout, so a caller
// that checks for 0 fails in both cases; output then says which one happened.
ToolRun runTool (const juce::File& program, const juce::StringArray& args, int timeoutMs)
{
    juce::StringArray command (program.getFullPathName());
    command.addArray (args);

    ToolRun run;
    juce::ChildProcess process;

    if (! process.start (command))
    {
        run.output = "cannot start " + program.getFullPathName();
        return run;
    }

    run.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        run.output << "\n(killed after " << timeoutMs << " ms)";
        return run;
    }

    run.exitCode = (int) process.getExitCode();
    return run;
}

// Only a line that begins with "latency:" (after leading blanks) counts, and the first such line
// wins. With "latency: 64 samples" followed by "latency after render: 70 samples", the first gives
// 64 because getIntValue stops at the space, and the second never matches the prefix.
int parseLatency (const juce::String& toolOutput)
{
    for (const auto& line : juce::StringArray::fromLines (toolOutput))
        if (line.trimStart().startsWith ("latency:"))
            return line.fromFirstOccurrenceOf ("latency:", false, false).trim().getIntValue();

    return -1;
}

ScratchFolder::ScratchFolder()
{
    // Made and named in one step: the tests run side by side, each the first processes of a
    // namespace of its own, where process ids repeat, and a name picked first and made after
    // could be picked by two (one then deleting the other's folder at its end).
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("korvane-host-test-XXXXXX").getFullPathName().toStdString();

    // mkdtemp overwrites the trailing XXXXXX inside the buffer, so pattern then holds the path it
    // created; on failure folder stays the default juce::File.
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);
}

// Compared with juce::File() because a failed mkdtemp leaves folder default, and nothing is
// deleted in that case.
ScratchFolder::~ScratchFolder()
{
    if (folder != juce::File())
        folder.deleteRecursively();
}

// The fixed seed makes each call with the same numFrames return identical samples. Channel 0 is
// built with 220.0 and channel 1 with 330.0, each scaled by 0.3, plus noise in [-0.1, 0.1).
// Channel 1's noise continues the same generator after channel 0's, so the two channels never
// share noise.
juce::AudioBuffer<float> testSignal (int numFrames)
{
    juce::AudioBuffer<float> audio (2, numFrames);
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> noise (-0.1f, 0.1f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numFrames; ++i)
            audio.setSample (c, i, 0.3f * (float) test::sine (220.0 + 110.0 * c, i, kRate) + noise (random));

    return audio;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // Deleted first because JUCE's file output stream writes after any existing content instead of
    // replacing it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();  // the writer owns it now
    // The writer is destroyed on return, which finishes the WAV header and deletes the stream it
    // took over.
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // The released stream is handed over with deleteStreamIfOpeningFails set, so it is freed even
    // when the file is not a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    // Integer-format WAVs are refused just like unreadable files; both give a buffer of 0 channels
    // and 0 frames.
    if (reader == nullptr || ! reader->usesFloatingPointData)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Mismatched shapes give infinity, so any tolerance check fails. For a = {0.5, 0.2} and b = {0.5,
// 0.25} on channel 0, the result is 0.05, and where reads "channel 0, frame 1: ...". The strict >
// keeps the first position among equal differences, and equal buffers return 0 without touching
// where.
double maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, juce::String* where)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<double>::infinity();

    double worst = 0.0;

    for (int c = 0; c < a.getNumChannels(); ++c)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = (double) a.getSample (c, i);
            const auto y = (double) b.getSample (c, i);
            // A NaN on either side is a difference, not a pass.
            const double d = std::isnan (x) || std::isnan (y) ? std::numeric_limits<double>::infinity() : std::abs (x - y);

            if (d > worst)
            {
                worst = d;
                if (where != nullptr)
                    *where = "channel " + juce::String (c) + ", frame " + juce::String (i) + ": " + juce::String (x, 9) + " vs "
                           + juce::String (y, 9);
            }
        }
    }

    return worst;
}

bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // done is checked before each pump, so a condition that is already true returns at once. Each
    // round dispatches for at most 5 ms, so the deadline can be overshot by about one round plus
    // the time done() takes.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

juce::Image grabScreen (juce::Rectangle<int> area)
{
    // The picture is at least 1×1, so a zero-sized area still gives a valid image. It starts
    // cleared to black and stays black when no display opens or XGetImage fails.
    juce::Image picture (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return picture;

    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                // Red comes from bits 16–23 of the pixel value, green from bits 8–15 and blue from
                // bits 0–7.
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                        (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return picture;
}

} // namespace KorvaneOD::hosttest
