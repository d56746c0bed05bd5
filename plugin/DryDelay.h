#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace KorvaneOD
{

/** Delays the unprocessed input by the engine's latency so that the bypass ramp mixes two
    signals aligned in time.

    A power-of-two ring per channel, read through a tap at the current delay. When the delay
    changes (the oversampling factor changed), each channel crossfades from its old tap to the
    new one over fadeLength samples; a change that arrives during a fade waits for it to finish.
    Only size() allocates.
*/
struct DryDelay
{
    struct Channel
    {
        int write = 0;      // ring position of the next input sample
        int delay = 0;      // tap read now (or faded to)
        int prevDelay = 0;  // tap a running fade comes from
        int fadePos = 0;    // 1 .. fadeLength while fading
        bool fading = false;
    };

    juce::AudioBuffer<float> ring;
    std::vector<Channel> channels;
    int mask = 0;
    int maxDelay = 0;
    int fadeLength = 1;
    int delay = 0;

    /** Sizes the ring for the largest latency and restarts at delay 0. */
    void size (int numChannels, int maxLatency, double sampleRate);

    /** Clears the ring and makes every channel read at d at once. */
    void restart (int d) noexcept;

    /** Moves to a new delay; each channel fades over to it on its own. */
    void retarget (int d) noexcept;

    /** Writes n input samples of one channel and reads the delayed signal into out. */
    void processChannel (int channel, const float* in, float* out, int n) noexcept;
};

} // namespace KorvaneOD
