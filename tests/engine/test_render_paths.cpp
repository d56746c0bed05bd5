// The engine's two render paths (OverdriveEngine::RenderPath): the interleaved one, which the
// plug-in runs, must give exactly the output of the reference one, bit for bit, at every factor,
// with one and two lanes, with the controls at rest and while they move (part values changing
// every base-rate sample, ramps landing at any oversampled sample, correction redesigns and
// crossfades), across chunk boundaries. (The interleaved path's own logarithms differ from the C
// library's in the last place for a few arguments in ten thousand; on this material that never
// reaches the float output. A difference of a float rounding in a handful of samples would be
// that; anything more is a fault in the order of the steps.)

#include "CaseNames.h"
#include "OverdriveEngine.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using KorvaneOD::OverdriveEngine;
using KorvaneOD::test::guitarLoop;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kLength = 9000;
    constexpr int kPrepareBlock = 256;
    constexpr int kHostBlock = 301;   // longer than a chunk, and not a divisor of anything here

    struct PathCase
    {
        const char* what;
        int index;            // oversampling index
        int lanes;            // 1 or 2
        bool controlsMove;
    };

    /** Knob and trim targets for host block number block. While the controls move, each block
        sets new values, so ramps restart, run across chunks and land at odd samples. */
    void setTargets (OverdriveEngine& engine, int block, bool move)
    {
        if (! move)
        {
            engine.setTargets (0.75f, 0.4f, 0.3f, 0.6f, 0.5f);
            engine.setTrimTargets (3.0f, 0.0f);
            return;
        }

        const float phase = (float) (block % 7) / 6.0f;
        const bool still = block % 5 == 3;   // now and then let the ramps land

        if (! still)
        {
            engine.setTargets (0.1f + 0.85f * phase, 0.9f - 0.6f * phase, block % 2 == 0 ? 0.8f : 0.1f,
                               0.2f + 0.7f * phase, 0.3f + 0.5f * phase);
            engine.setTrimTargets (12.0f * phase - 3.0f, -2.0f * phase);
        }
    }

    std::vector<std::vector<float>> render (const PathCase& c, OverdriveEngine::RenderPath path)
    {
        auto engine = std::make_unique<OverdriveEngine>();
        engine->setRenderPath (path);
        engine->prepare (kRate, kPrepareBlock, c.index);
        setTargets (*engine, 0, c.controlsMove);
        engine->reset();

        std::vector<std::vector<float>> out ((size_t) c.lanes, std::vector<float> ((size_t) kLength));

        for (int ch = 0; ch < c.lanes; ++ch)
            for (int i = 0; i < kLength; ++i)
                out[(size_t) ch][(size_t) i] = (float) (1.5 * guitarLoop (ch, i / kRate * 3.0));

        juce::AudioBuffer<float> block (c.lanes, kHostBlock);

        for (int start = 0, number = 0; start < kLength; start += kHostBlock, ++number)
        {
            const int n = std::min (kHostBlock, kLength - start);
            setTargets (*engine, number, c.controlsMove);

            for (int ch = 0; ch < c.lanes; ++ch)
                block.copyFrom (ch, 0, out[(size_t) ch].data() + start, n);

            engine->process (block, c.lanes, c.lanes, n);

            for (int ch = 0; ch < c.lanes; ++ch)
                std::memcpy (out[(size_t) ch].data() + start, block.getReadPointer (ch), sizeof (float) * (size_t) n);
        }

        return out;
    }
}

class RenderPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P (RenderPaths, InterleavedOutputEqualsTheReferenceBitForBit)
{
    const auto& c = GetParam();
    const auto reference = render (c, OverdriveEngine::RenderPath::reference);
    const auto interleaved = render (c, OverdriveEngine::RenderPath::interleaved);

    for (int ch = 0; ch < c.lanes; ++ch)
    {
        int first = -1, count = 0;

        for (int i = 0; i < kLength; ++i)
        {
            if (std::memcmp (&reference[(size_t) ch][(size_t) i], &interleaved[(size_t) ch][(size_t) i], sizeof (float)) != 0)
            {
                first = first < 0 ? i : first;
                ++count;
            }
        }

        EXPECT_EQ (count, 0) << "channel " << ch << ": first differing sample " << first;
    }

    float peak = 0.0f;

    for (const float s : reference[0])
        peak = std::max (peak, std::abs (s));

    EXPECT_GT (peak, 0.05f) << "the material must drive the circuit";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RenderPaths,
    ::testing::Values (PathCase { "2x stereo at rest", 0, 2, false },
                       PathCase { "4x stereo at rest", 1, 2, false },
                       PathCase { "8x stereo at rest", 2, 2, false },
                       PathCase { "8x mono at rest", 2, 1, false },
                       PathCase { "2x stereo while the controls move", 0, 2, true },
                       PathCase { "4x stereo while the controls move", 1, 2, true },
                       PathCase { "8x stereo while the controls move", 2, 2, true },
                       PathCase { "2x mono while the controls move", 0, 1, true },
                       PathCase { "8x mono while the controls move", 2, 1, true }),
    KorvaneOD::test::NamedByWhat {});
