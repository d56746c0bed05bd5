// The engine's output on a fixed stereo test signal, compared sample by sample with a stored
// rendering at each oversampling factor. It guards the numerics as a whole against changes
// that are meant to make the engine faster without changing what it computes.
//
// To record a new reference after an intended change of the sound:
//     KORVANE_UPDATE_GOLDEN=1 build/tests/engine_tests --gtest_filter='EngineGolden*'
// and commit the files under tests/engine/golden/.

#include "OverdriveEngine.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using KorvaneOD::OverdriveEngine;
using KorvaneOD::test::pluck;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kLength = 12000;      // 0.25 s
    constexpr int kPrepareBlock = 256;  // the engine's chunk size
    constexpr int kHostBlock = 384;     // longer than a chunk: process() must split it
    constexpr float kTolerance = 1.0e-6f;

    constexpr char kMagic[4] = { 'K', 'O', 'G', 'F' };

    struct FileHeader
    {
        char magic[4];
        std::int32_t sampleRate, numChannels, numSamples, factor;
    };

    /** Guitar-like material, different in each channel: a low note, a sudden drop in level
        (a muted passage) and a new note on channel 0; a two-note chord coming in a little later on
        channel 1. Loud enough to clip hard at high gain, quiet enough in the muted part not to. */
    std::vector<float> testSignal (int channel)
    {
        std::vector<float> x ((size_t) kLength);

        for (int i = 0; i < kLength; ++i)
        {
            const double t = i / kRate;
            double s;

            if (channel == 0)
            {
                s = pluck (t, 0.0, 110.0, 0.45) + pluck (t, 0.125, 164.81, 0.5);

                if (t >= 0.0625 && t < 0.1)
                    s *= 0.1;
            }
            else
            {
                s = pluck (t, 0.03, 82.41, 0.35) + pluck (t, 0.03, 123.47, 0.25) + pluck (t, 0.19, 196.0, 0.4);
            }

            x[(size_t) i] = (float) s;
        }

        return x;
    }

    /** Knob positions and trims from a time on. Each change starts the engine's ramps, so
        control smoothing, the circuit's part value updates and correction redesigns all run. */
    struct ControlStep
    {
        double time;
        float gain, fat, hot, tone, volume, inputDb, outputDb;
    };

    constexpr ControlStep kSchedule[] = {
        { 0.0,  0.5f,  0.5f, 0.0f, 0.5f, 0.5f, 0.0f,  0.0f },
        { 0.05, 0.95f, 0.5f, 0.0f, 0.5f, 0.5f, 6.0f,  0.0f },
        { 0.1,  0.95f, 0.5f, 0.7f, 0.2f, 0.5f, 6.0f,  0.0f },
        { 0.15, 0.3f,  0.9f, 0.7f, 0.2f, 0.8f, 6.0f, -3.0f },
        { 0.2,  0.3f,  0.9f, 0.7f, 0.9f, 0.8f, 0.0f, -3.0f },
    };

    const ControlStep& controlsAt (double t)
    {
        const ControlStep* current = &kSchedule[0];

        for (const auto& step : kSchedule)
            if (step.time <= t)
                current = &step;

        return *current;
    }

    /** The engine's output for the test signal at one oversampling index, channel by channel. */
    std::vector<std::vector<float>> render (int index, long* redesigns = nullptr)
    {
        auto engine = std::make_unique<OverdriveEngine>();
        engine->prepare (kRate, kPrepareBlock, index);

        const auto& first = kSchedule[0];
        engine->setTargets (first.gain, first.fat, first.hot, first.tone, first.volume);
        engine->setTrimTargets (first.inputDb, first.outputDb);
        engine->reset();

        std::vector<std::vector<float>> out { testSignal (0), testSignal (1) };
        juce::AudioBuffer<float> block (2, kHostBlock);

        for (int start = 0; start < kLength; start += kHostBlock)
        {
            const int n = std::min (kHostBlock, kLength - start);
            const auto& c = controlsAt (start / kRate);
            engine->setTargets (c.gain, c.fat, c.hot, c.tone, c.volume);
            engine->setTrimTargets (c.inputDb, c.outputDb);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, out[(size_t) ch].data() + start, n);

            engine->process (block, 2, 2, n);

            for (int ch = 0; ch < 2; ++ch)
                std::memcpy (out[(size_t) ch].data() + start, block.getReadPointer (ch), sizeof (float) * (size_t) n);
        }

        if (redesigns != nullptr)
            *redesigns = engine->getRedesignCount();

        return out;
    }

    std::string goldenPath (int factor)
    {
        return std::string (KORVANE_SOURCE_DIR) + "/tests/engine/golden/engine_48k_" + std::to_string (factor) + "x.f32";
    }

    bool writeGolden (const std::string& path, int factor, const std::vector<std::vector<float>>& channels)
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        FileHeader header {};
        std::memcpy (header.magic, kMagic, sizeof kMagic);
        header.sampleRate = (std::int32_t) kRate;
        header.numChannels = (std::int32_t) channels.size();
        header.numSamples = kLength;
        header.factor = factor;
        file.write (reinterpret_cast<const char*> (&header), sizeof header);

        for (const auto& ch : channels)
            file.write (reinterpret_cast<const char*> (ch.data()), (std::streamsize) (sizeof (float) * ch.size()));

        return (bool) file;
    }

    bool readGolden (const std::string& path, int factor, std::vector<std::vector<float>>& channels)
    {
        std::ifstream file (path, std::ios::binary);
        FileHeader header {};

        if (! file.read (reinterpret_cast<char*> (&header), sizeof header)
            || std::memcmp (header.magic, kMagic, sizeof kMagic) != 0
            || header.sampleRate != (std::int32_t) kRate || header.numChannels != 2
            || header.numSamples != kLength || header.factor != factor)
            return false;

        channels.assign (2, std::vector<float> ((size_t) kLength));

        for (auto& ch : channels)
            if (! file.read (reinterpret_cast<char*> (ch.data()), (std::streamsize) (sizeof (float) * ch.size())))
                return false;

        return true;
    }

    bool updateRequested()
    {
        const char* flag = std::getenv ("KORVANE_UPDATE_GOLDEN");
        return flag != nullptr && std::string (flag) == "1";
    }
}

//==============================================================================
class EngineGolden : public ::testing::TestWithParam<int> {};

TEST_P (EngineGolden, MatchesTheRecordedOutputSampleBySample)
{
    const int index = GetParam();
    const int factor = 2 << index;
    const auto path = goldenPath (factor);
    const auto actual = render (index);

    if (updateRequested())
    {
        ASSERT_TRUE (writeGolden (path, factor, actual)) << "cannot write " << path;
        GTEST_SKIP() << "recorded " << path;
    }

    std::vector<std::vector<float>> expected;
    ASSERT_TRUE (readGolden (path, factor, expected)) << "missing or malformed golden file " << path;

    for (int ch = 0; ch < 2; ++ch)
    {
        int mismatches = 0, first = -1;
        float worst = 0.0f;

        for (int i = 0; i < kLength; ++i)
        {
            const float a = actual[(size_t) ch][(size_t) i];
            const float e = expected[(size_t) ch][(size_t) i];
            const float diff = std::abs (a - e);

            if (! (diff <= kTolerance))   // NaN counts as a mismatch
            {
                if (first < 0)
                    first = i;

                ++mismatches;
                worst = std::max (worst, std::isnan (diff) ? INFINITY : diff);
            }
        }

        EXPECT_EQ (mismatches, 0) << factor << "x channel " << ch << ": first differing sample " << first
                                  << " (got " << (first >= 0 ? actual[(size_t) ch][(size_t) first] : 0.0f)
                                  << ", recorded " << (first >= 0 ? expected[(size_t) ch][(size_t) first] : 0.0f)
                                  << "), largest difference " << worst;
    }
}

TEST_P (EngineGolden, TestRunExercisesRedesignsAndLevelChanges)
{
    // The comparison is only worth something if the run covers the moving parts: correction
    // redesigns while the controls ramp, and an output that is loud somewhere and quieter in the
    // muted passage.
    long redesigns = 0;
    const auto out = render (GetParam(), &redesigns);
    EXPECT_GE (redesigns, 4 * 30) << "four control changes, each a 20 ms ramp redesigned every 32 samples";

    float loud = 0.0f, muted = 0.0f;

    for (int i = 0; i < kLength; ++i)
    {
        const float s = std::abs (out[0][(size_t) i]);
        loud = std::max (loud, s);

        if (i >= (int) (0.09 * kRate) && i < (int) (0.1 * kRate))
            muted = std::max (muted, s);
    }

    EXPECT_GT (loud, 0.05f);
    EXPECT_LT (muted, loud * 0.7f);
}

namespace
{
    std::string factorName (const ::testing::TestParamInfo<int>& p)
    {
        return std::to_string (2 << p.param) + "x";
    }
}

INSTANTIATE_TEST_SUITE_P (Factors, EngineGolden, ::testing::Values (0, 1, 2), factorName);
