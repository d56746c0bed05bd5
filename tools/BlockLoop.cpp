/*
 * Feeds the plug-in preroll silence and then the source as one stream. Each block fills the
 * instance's own input buffers, runs them, and passes the source-aligned part of the output to the
 * sink. Those buffers are the only storage per block, so memory use does not depend on the
 * source's length.
 */
#include "BlockLoop.h"

#include <algorithm>
#include <vector>

namespace KorvaneOD::render
{

bool runBlocks (PluginInstance& instance, AudioSource& source, AudioSink& sink, long long prerollFrames,
                const ProgressCallback& progress, std::string& error)
{
    const int numIn = instance.numInputs();
    const int numOut = instance.numOutputs();
    const int numSource = source.numChannels();
    const int blockSize = instance.maxBlockSize();

    // A mono source is widened below by copying input 0 into every further input; any other
    // channel count must match the inputs exactly.
    if (numSource != 1 && numSource != numIn)
    {
        error = "the input has " + std::to_string (numSource) + " channels; the plug-in takes 1 (fed to all "
              + std::to_string (numIn) + " inputs) or " + std::to_string (numIn);
        return false;
    }

    std::vector<float*> sourceTargets ((size_t) numSource);
    std::vector<const float*> outputFrames ((size_t) numOut);

    for (long long position = 0;;)
    {
        // The part of this block that is still preroll, then what the source fills.
        const auto silent = (int) std::clamp<long long> (prerollFrames - position, 0, blockSize);
        int numFrames = silent;
        bool sourceEnded = false;

        // Example with preroll 1000 and blocks of 512: the first block is all silent (512) and the
        // source is not read; the second has 488 silent frames and 24 frames from the source; from
        // then on silent is 0.
        if (silent < blockSize)
        {
            for (int c = 0; c < numSource; ++c)
                sourceTargets[(size_t) c] = instance.input (c) + silent;

            const int wanted = blockSize - silent;
            // Clamping keeps a source's count within what was asked, so numFrames never exceeds
            // blockSize.
            const int got = std::clamp (source.read (sourceTargets.data(), wanted), 0, wanted);
            numFrames += got;
            sourceEnded = got < wanted;
        }

        // Reached when the source ends exactly on a block boundary, or is empty with no preroll
        // left; no zero-frame run is made.
        if (numFrames == 0)
            return true;

        for (int c = 0; c < numIn; ++c)
        {
            float* in = instance.input (c);
            // The preroll part is zeroed again in every block because the buffers still hold
            // whatever the previous block left there.
            std::fill (in, in + silent, 0.0f);

            // Inputs beyond the source's channels exist only for a mono source; they get input 0's
            // source frames.
            if (c >= numSource)
                std::copy (instance.input (0) + silent, instance.input (0) + numFrames, in + silent);
        }

        if (! instance.run (numFrames, error))
            return false;

        // Output made during preroll is dropped, which removes the plug-in's warm-up and keeps the
        // sink's length equal to the source's.
        if (numFrames > silent)
        {
            for (int c = 0; c < numOut; ++c)
                outputFrames[(size_t) c] = instance.output (c) + silent;

            if (! sink.write (outputFrames.data(), numFrames - silent, error))
                return false;
        }

        position += numFrames;

        if (progress && ! progress (position))
        {
            error = "stopped";
            return false;
        }

        // A short read ends the render only after this partial block has been run and written.
        if (sourceEnded)
            return true;
    }
}

} // namespace KorvaneOD::render
