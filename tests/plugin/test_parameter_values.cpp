// A host can hand the processor any float as a parameter value. The framework's parameters pass
// a NaN through their range conversion unchanged, so the raw value the render thread reads can
// be NaN (LV2's patch:Set of "input" = NaN does exactly that), and a value written into the raw
// value another way can be infinite or far out of range. None of these may poison the processor:
// within a few milliseconds of a finite value returning, the output is finite again, and nothing
// of the bad value stays behind.

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
    namespace ids = KorvaneOD::ids;

    constexpr double kRate = 48000.0;
    constexpr int kBlock = 256;                 // 5.3 ms
    constexpr int kBadFromBlock = 10;           // the bad value arrives after 53 ms of normal play,
    constexpr int kRestoreBlock = 20;           // stays for 53 ms, then a finite value returns,
    constexpr int kNumBlocks = 80;              // and the run goes on for 320 ms
    constexpr int kRecoverySamples = 240;       // 5 ms: the output must be finite again by then
    constexpr int kLevelWindow = 4800;          // the last 100 ms, where the level is compared

    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kHuge = 3.0e38f;

    enum class Route
    {
        host,       // the way the framework's LV2 wrapper applies patch:Set: plain value to 0..1, then set
        rawValue    // straight into the raw value the render thread reads
    };

    struct Case
    {
        const char* id;
        float value;
        Route route;
    };

    std::string valueName (float v)
    {
        if (std::isnan (v))  return "NaN";
        if (v == kInf)       return "PlusInf";
        if (v == -kInf)      return "MinusInf";
        return v > 0.0f ? "FarAboveRange" : "FarBelowRange";
    }

    std::string nameOf (const Case& c)
    {
        return std::string (c.id) + "_" + valueName (c.value) + (c.route == Route::host ? "_FromHost" : "_InRawValue");
    }

    std::string caseName (const ::testing::TestParamInfo<Case>& info)
    {
        return nameOf (info.param);
    }

    void PrintTo (const Case& c, std::ostream* os)
    {
        *os << nameOf (c);
    }

    /** Every parameter with NaN, +Inf and -Inf by both routes, and far out of range in the raw value
        (through the host route such values are limited to the range before they are stored). */
    std::vector<Case> allCases()
    {
        std::vector<Case> cases;

        for (const auto* id : ids::kAll)
        {
            for (const float v : { kNaN, kInf, -kInf })
                for (const auto route : { Route::host, Route::rawValue })
                    cases.push_back ({ id, v, route });

            for (const float v : { kHuge, -kHuge })
                cases.push_back ({ id, v, Route::rawValue });
        }

        return cases;
    }

    void send (KorvaneODProcessor& processor, const char* id, float plain, Route route)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);

        if (route == Route::host)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        else
            processor.valueTreeState.getRawParameterValue (id)->store (plain);
    }

    using Output = std::vector<std::vector<float>>;

    /** Stereo guitar material through a freshly prepared processor; with a case, its bad value
        is sent at kBadFromBlock and the parameter's default is sent back the same way at
        kRestoreBlock. arrivedNonFinite tells whether the raw value then held something other than
        a finite number (the framework turns some of them into finite values on the way: infinities
        become the range's ends, and a NaN choice becomes its first entry). */
    Output render (const Case* badValue, KorvaneODProcessor& processor, bool* arrivedNonFinite = nullptr)
    {
        processor.prepareToPlay (kRate, kBlock);

        Output out (2, std::vector<float> ((size_t) (kNumBlocks * kBlock)));
        juce::AudioBuffer<float> block (2, kBlock);
        juce::MidiBuffer midi;

        for (int b = 0; b < kNumBlocks; ++b)
        {
            if (badValue != nullptr && b == kBadFromBlock)
            {
                send (processor, badValue->id, badValue->value, badValue->route);
                *arrivedNonFinite = ! std::isfinite (processor.valueTreeState.getRawParameterValue (badValue->id)->load());
            }

            if (badValue != nullptr && b == kRestoreBlock)
            {
                const auto* parameter = processor.valueTreeState.getParameter (badValue->id);
                send (processor, badValue->id, parameter->convertFrom0to1 (parameter->getDefaultValue()), badValue->route);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    block.setSample (c, i, (float) KorvaneOD::test::guitarLoop (c, (b * kBlock + i) / kRate));

            processor.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                std::copy (block.getReadPointer (c), block.getReadPointer (c) + kBlock,
                           out[(size_t) c].begin() + b * kBlock);
        }

        return out;
    }

    const Output& reference()
    {
        static const Output output = []
        {
            KorvaneODProcessor processor;
            return render (nullptr, processor);
        }();

        return output;
    }

    double rmsOfLastWindow (const std::vector<float>& x)
    {
        double sum = 0.0;

        for (size_t i = x.size() - kLevelWindow; i < x.size(); ++i)
            sum += (double) x[i] * x[i];

        return std::sqrt (sum / kLevelWindow);
    }

    bool allFinite (const KorvaneOD::CorrectionCoefficients& c)
    {
        for (const double v : { c.scale, c.g1, c.k1, c.h1, c.hp1, c.bp1, c.lp1,
                                c.g2, c.k2, c.h2, c.hp2, c.bp2, c.lp2, c.gp, c.gpNorm })
            if (! std::isfinite (v))
                return false;

        return true;
    }

    class BadParameterValue : public ::testing::TestWithParam<Case> {};
}

TEST_P (BadParameterValue, LeavesNothingBehindOnceAFiniteValueReturns)
{
    const auto& c = GetParam();
    KorvaneODProcessor processor;
    bool arrivedNonFinite = false;
    const auto out = render (&c, processor, &arrivedNonFinite);
    const auto& expected = reference();

    // Finite again within a few milliseconds of the finite value's return, and from then on.
    const size_t recovered = (size_t) (kRestoreBlock * kBlock + kRecoverySamples);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t i = recovered; i < out[ch].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[ch][i])) << "channel " << ch << ", " << (double) (i - recovered + kRecoverySamples) / kRate * 1000.0
                                                     << " ms after the finite value returned: " << out[ch][i];
        }
    }

    EXPECT_TRUE (allFinite (processor.getEngine().getActiveCorrection()));

    if (arrivedNonFinite)
    {
        // A value that is not a number is no value: the processor goes on with the last one it had,
        // so the whole run is the run that never saw it.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            size_t firstDifference = out[ch].size();

            for (size_t i = 0; i < out[ch].size() && firstDifference == out[ch].size(); ++i)
                if (! (out[ch][i] == expected[ch][i]))
                    firstDifference = i;

            EXPECT_EQ (firstDifference, out[ch].size()) << "channel " << ch << " differs from the undisturbed run at sample "
                                                        << firstDifference;
        }
    }
    else
    {
        // A value in the parameter's range (or limited to it) is a real, if extreme, setting for a
        // while; once it is gone the pedal sounds as it did.
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double level = rmsOfLastWindow (out[ch]);
            const double expectedLevel = rmsOfLastWindow (expected[ch]);
            ASSERT_GT (expectedLevel, 1.0e-3);
            EXPECT_NEAR (20.0 * std::log10 (level / expectedLevel), 0.0, 0.5) << "channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllParameters, BadParameterValue, ::testing::ValuesIn (allCases()), caseName);
