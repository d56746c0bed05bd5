/*
 * Tests DryDelay, a per-channel ring buffer that delays audio by a number of samples up to the
 * latency it was sized for. size sets the ring, mask and fade length. restart clears the ring and
 * jumps straight to a delay. retarget crossfades linearly from the old tap to the new one while
 * processChannel runs block by block.
 */
#include "AllocationCounter.h"
#include "DryDelay.h"

#include <gtest/gtest.h>

#include <vector>

using KorvaneOD::DryDelay;

namespace
{
    /** Runs one channel through the delay, in blocks of the given size. */
    std::vector<float> run (DryDelay& delay, const std::vector<float>& in, int blockSize = 64, int channel = 0)
    {
        std::vector<float> out (in.size());

        for (size_t offset = 0; offset < in.size(); offset += (size_t) blockSize)
        {
            // The last block takes what is left, so 100 samples in blocks of 13 give seven blocks
            // of 13 and one of 9.
            const int n = (int) std::min (in.size() - offset, (size_t) blockSize);
            delay.processChannel (channel, in.data() + offset, out.data() + offset, n);
        }

        return out;
    }

    // Values start at 1, so no input sample is zero, and a zero in the output can only come from
    // the ring's cleared slots.
    std::vector<float> ramp (int n)
    {
        std::vector<float> v ((size_t) n);
        for (int i = 0; i < n; ++i)
            v[(size_t) i] = (float) (i + 1);
        return v;
    }
}

TEST (DryDelay, SizesTheRingToAPowerOfTwoAboveTheLatency)
{
    struct Case { int latency; int length; };

    // The ring is the smallest power of two strictly above the latency, and at least 2: 21 gives
    // 32, but 32 gives 64.
    for (const auto& c : { Case { 0, 2 }, Case { 1, 2 }, Case { 2, 4 }, Case { 21, 32 }, Case { 32, 64 }, Case { 63, 64 } })
    {
        DryDelay delay;
        delay.size (2, c.latency, 48000.0);
        EXPECT_EQ (delay.ring.getNumSamples(), c.length) << "latency " << c.latency;
        EXPECT_EQ (delay.mask, c.length - 1);
        EXPECT_EQ (delay.maxDelay, c.latency);
        EXPECT_EQ (delay.channels.size(), 2u);
        EXPECT_EQ (delay.delay, 0);
    }

    DryDelay delay;
    delay.size (1, 10, 44100.0);
    // The fade lasts floor(0.005 * rate) samples: 44100 gives 220.5, floored to 220, and 100 gives
    // 0, raised to 1.
    EXPECT_EQ (delay.fadeLength, 220);
    delay.size (1, 10, 100.0);
    EXPECT_EQ (delay.fadeLength, 1) << "never below one sample";
}

TEST (DryDelay, ImpulseComesOutAtTheDelay)
{
    for (int d : { 0, 1, 7, 30 })
    {
        DryDelay delay;
        delay.size (1, 30, 48000.0);
        delay.restart (d);

        std::vector<float> in (100, 0.0f);
        in[0] = 1.0f;
        const auto out = run (delay, in, 13);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (out[(size_t) i], i == d ? 1.0f : 0.0f) << "delay " << d << " sample " << i;
    }
}

TEST (DryDelay, RestartClearsTheRing)
{
    DryDelay delay;
    delay.size (1, 16, 48000.0);
    delay.restart (16);
    run (delay, ramp (40));

    delay.restart (16);
    // At a delay of 16, these 16 samples read only slots written before the restart, so any
    // non-zero output would be the ramp leaking through.
    const auto out = run (delay, std::vector<float> (16, 0.5f));

    for (float s : out)
        ASSERT_EQ (s, 0.0f) << "nothing from before the restart is heard";
}

TEST (DryDelay, RetargetCrossfadesBetweenTheTwoTaps)
{
    DryDelay delay;
    delay.size (1, 30, 48000.0);
    delay.restart (10);

    const auto in = ramp (600);
    std::vector<float> out (600);
    delay.processChannel (0, in.data(), out.data(), 100);

    delay.retarget (30);
    delay.processChannel (0, in.data() + 100, out.data() + 100, 500);

    const auto input = [&in] (int i) { return i >= 0 ? in[(size_t) i] : 0.0f; };

    // At 48000 Hz the fade is 240 samples, and the k-th sample after the retarget mixes with t =
    // k/240. For k = 120, index 219 is the mean of in[209] and in[189].
    for (int k = 1; k < 240; ++k)
    {
        const int i = 100 + k - 1;
        const float t = (float) k / 240.0f;
        ASSERT_FLOAT_EQ (out[(size_t) i], (1.0f - t) * input (i - 10) + t * input (i - 30)) << "fade sample " << k;
    }

    for (int i = 100 + 239; i < 600; ++i)
        ASSERT_EQ (out[(size_t) i], input (i - 30)) << "only the new tap from the 240th sample on";
}

TEST (DryDelay, RetargetDuringAFadeWaitsForItToFinish)
{
    DryDelay delay;
    delay.size (1, 30, 48000.0);
    delay.restart (0);

    const auto in = ramp (1000);
    std::vector<float> out (1000);
    delay.retarget (10);
    delay.processChannel (0, in.data(), out.data(), 100);  // fade 0 -> 10 is at sample 100 of 240
    delay.retarget (30);
    delay.processChannel (0, in.data() + 100, out.data() + 100, 900);

    // The first fade completes to 10 at sample 239, then 10 -> 30 runs from sample 240.
    EXPECT_EQ (out[239], in[239 - 10]);

    // The queued fade from 10 to 30 starts right after the first ends at index 239, so its k-th
    // sample is at 239 + k.
    for (int k = 1; k < 240; ++k)
    {
        const int i = 239 + k;
        const float t = (float) k / 240.0f;
        ASSERT_FLOAT_EQ (out[(size_t) i], (1.0f - t) * in[(size_t) (i - 10)] + t * in[(size_t) (i - 30)]) << k;
    }

    EXPECT_EQ (out[479], in[479 - 30]);
}

TEST (DryDelay, FadeLengthOneSwitchesAtOnce)
{
    DryDelay delay;
    delay.size (1, 8, 200.0); // floor(0.005 * 200) = 1
    ASSERT_EQ (delay.fadeLength, 1);
    delay.restart (2);

    const auto in = ramp (20);
    std::vector<float> out (20);
    delay.processChannel (0, in.data(), out.data(), 10);
    delay.retarget (8);
    delay.processChannel (0, in.data() + 10, out.data() + 10, 10);

    // The delay of 2 gives in[7] at index 9, and with a one-sample fade the delay of 8 already
    // gives in[2] at index 10.
    EXPECT_EQ (out[9], in[7]);
    EXPECT_EQ (out[10], in[2]) << "the new tap is read on the very next sample";
}

TEST (DryDelay, ProcessingAllocatesNothing)
{
    DryDelay delay;
    delay.size (2, 40, 48000.0);
    const auto in = ramp (512);
    std::vector<float> out (512);

    // restart and retarget run inside the guard too, so all four calls must stay allocation-free
    // once size has run.
    EXPECT_NO_ALLOCATION ({
        delay.restart (20);
        delay.processChannel (0, in.data(), out.data(), 512);
        delay.retarget (40);
        delay.processChannel (1, in.data(), out.data(), 512);
    });
}
