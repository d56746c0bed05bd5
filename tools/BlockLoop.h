#pragma once

#include "PluginInstance.h"

#include <functional>
#include <string>

namespace KorvaneOD::render
{

/** Where the block loop's audio comes from: planar frames on demand. */
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    virtual int numChannels() const = 0;

    /** Reads up to numFrames frames into channels[0] .. channels[numChannels() - 1]; returns how
        many it read, fewer than asked only where the audio ends. */
    virtual int read (float* const* channels, int numFrames) = 0;
};

/** Where the block loop's audio goes. */
class AudioSink
{
public:
    virtual ~AudioSink() = default;

    /** Takes numFrames planar frames of every channel; false, with the reason in `error`, when
        it cannot. */
    virtual bool write (const float* const* channels, int numFrames, std::string& error) = 0;
};

/** Called after every block with the frames of the whole stream (preroll and source) that have
    run through the plug-in; returns false to stop the render there. */
using ProgressCallback = std::function<bool (long long framesDone)>;

/** Runs prerollFrames frames of silence and then the whole source through the plug-in as one
    stream, in blocks of the instance's maxBlockSize() counted from the stream's first frame (the
    blocks do not restart where the source begins; only the very last one is shorter), and hands
    every output frame from the source's first frame on to the sink: the output has the source's
    length and is not shifted by the plug-in's latency. A source with one channel feeds every
    input of the plug-in; otherwise it must have as many channels as the plug-in has inputs.

    Memory stays the same whatever the source's length: one block at a time. False, with the
    reason in `error`, when the plug-in or the sink fails or the progress callback stops it. */
bool runBlocks (PluginInstance& instance, AudioSource& source, AudioSink& sink, long long prerollFrames,
                const ProgressCallback& progress, std::string& error);

} // namespace KorvaneOD::render
