/*
 * Delays each channel through a power-of-two ring buffer shared in size by all channels; size()
 * must run before processing, restart() jumps to a delay at once, and retarget() makes each
 * channel crossfade from its old tap to the new one.
 */
#include "DryDelay.h"

#include <cmath>

namespace KorvaneOD
{

void DryDelay::size (int numChannels, int maxLatency, double sampleRate)
{
    int length = 2;

    // The length stays a power of two above maxLatency so the mask wraps indices; for example,
    // maxLatency 100 gives length 128 and mask 127.
    while (length <= std::max (1, maxLatency))
        length *= 2;

    mask = length - 1;
    maxDelay = std::max (0, maxLatency);
    // This is a five millisecond crossfade, 240 samples at 48 kHz.
    fadeLength = std::max (1, (int) std::floor (0.005 * sampleRate));

    if (ring.getNumChannels() != numChannels || ring.getNumSamples() != length)
    {
        ring.setSize (numChannels, length);
        ring.clear();
    }

    channels.assign ((size_t) numChannels, Channel {});
    restart (0);
}

void DryDelay::restart (int d) noexcept
{
    delay = d;
    ring.clear(); // skipped by the buffer itself when it is already marked clear

    for (auto& ch : channels)
        ch = { 0, d, d, 0, false };
}

void DryDelay::retarget (int d) noexcept
{
    delay = d;
}

void DryDelay::processChannel (int channel, const float* in, float* out, int n) noexcept
{
    auto& ch = channels[(size_t) channel];
    float* r = ring.getWritePointer (channel);

    for (int j = 0; j < n; ++j)
    {
        // The input is written before reading, so delay 0 returns the current sample.
        r[ch.write] = in[j];

        if (ch.fading)
        {
            ++ch.fadePos;
        }
        else if (ch.delay == delay)
        {
            out[j] = r[(ch.write - ch.delay) & mask];
            ch.write = (ch.write + 1) & mask;
            continue;
        }
        else
        {
            // A delay changed during a fade is only picked up after that fade ends.
            ch.prevDelay = ch.delay;
            ch.delay = delay;
            ch.fading = true;
            ch.fadePos = 1;
        }

        const float newTap = r[(ch.write - ch.delay) & mask];
        const float oldTap = r[(ch.write - ch.prevDelay) & mask];

        if (ch.fadePos < fadeLength)
        {
            // At fadePos 60 of 240, t is 0.25, so the output is a quarter new tap and three
            // quarters old tap.
            const float t = (float) ch.fadePos / (float) fadeLength;
            out[j] = (1.0f - t) * oldTap + t * newTap;
        }
        else
        {
            out[j] = newTap;
            ch.fading = false;
        }

        ch.write = (ch.write + 1) & mask;
    }
}

} // namespace KorvaneOD
