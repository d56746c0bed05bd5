// The processor as JUCE's LV2 wrapper builds it: the host's bypass switch (the lv2:enabled port,
// which the wrapper turns into processBlockBypassed) and the Bypass parameter (the footswitch, a
// patch:Set) beside each other. The pedal follows whichever changed last, the parameter follows
// the port once, and the render calls allocate nothing.

#include "AllocationCounter.h"
#include "MessagePump.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

enum class Heard { pedal, dry, mixed };

void PrintTo (Heard heard, std::ostream* os)
{
    *os << (heard == Heard::pedal ? "the pedal" : heard == Heard::dry ? "the dry input, delayed" : "a mix");
}

/** Counts the changes of one parameter that reach the host, and its gestures. */
struct HostView : juce::AudioProcessorListener
{
    int index = -1;
    int changes = 0, gestures = 0;
    float last = -1.0f;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float value) override
    {
        if (i == index)
        {
            ++changes;
            last = value;
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        gestures += i == index ? 1 : 0;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

class Lv2Processor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        processor = std::make_unique<KorvaneODProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        bypass = processor->valueTreeState.getParameter (KorvaneOD::ids::kBypass);
        ASSERT_NE (bypass, nullptr);
        host.index = bypass->getParameterIndex();
        processor->addListener (&host);

        processor->prepareToPlay (kRate, kBlock);
        latency = processor->getLatencySamples();
        ASSERT_GT (latency, 0);
        buffer.setSize (2, kBlock);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->removeListener (&host);
    }

    /** Renders blocks of a steady tone as the wrapper does: processBlock while the host's port is
        on, processBlockBypassed while it is off. Returns what the last block was. */
    Heard render (int blocks, bool portOn)
    {
        Heard heard = Heard::mixed;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                {
                    const double t = (double) played[c].size() / kRate;
                    played[c].push_back ((float) ((c == 0 ? 0.4 : 0.3) * std::sin (6.283185307179586 * (c == 0 ? 196.0 : 311.0) * t)));
                    buffer.setSample (c, i, played[c].back());
                }

            {
                KorvaneOD::test::AllocationGuard guard;

                if (portOn)
                    processor->processBlock (buffer, midi);
                else
                    processor->processBlockBypassed (buffer, midi);

                allocations += guard.count();
            }

            bool exact = true;
            float largest = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                {
                    const auto source = (long long) played[c].size() - kBlock + i - latency;
                    const float dry = source >= 0 ? played[c][(size_t) source] : 0.0f;
                    exact = exact && buffer.getSample (c, i) == dry;
                    largest = std::max (largest, std::abs (buffer.getSample (c, i) - dry));
                }

            heard = exact ? Heard::dry : (largest > 0.05f ? Heard::pedal : Heard::mixed);
        }

        return heard;
    }

    /** Runs the message loop (the parameter follows the port from there) until the host has seen
        `count` changes of Bypass, or the limit has passed. */
    void waitForHostChanges (int count, std::chrono::milliseconds limit = std::chrono::milliseconds (3000))
    {
        const auto start = std::chrono::steady_clock::now();

        while (host.changes < count && std::chrono::steady_clock::now() - start < limit)
        {
            KorvaneOD::test::dispatchPendingMessages();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    std::unique_ptr<KorvaneODProcessor> processor;
    juce::RangedAudioParameter* bypass = nullptr;
    HostView host;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::vector<float> played[2];
    int latency = 0;
    long long allocations = 0;
};

TEST_F (Lv2Processor, TheWrapperIsNotHandedTheBypassParameter)
{
    // Handed it, JUCE's LV2 wrapper writes the enabled port into it at every block.
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
}

TEST_F (Lv2Processor, FollowsTheSwitchThatChangedLast)
{
    EXPECT_EQ (render (20, true), Heard::pedal);

    // The host's switch: the pedal fades to the dry signal; the parameter follows once.
    EXPECT_EQ (render (2, false), Heard::dry);
    waitForHostChanges (1);
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.gestures, 1);
    EXPECT_EQ (bypass->getValue(), 1.0f) << "the lamp would stay lit";
    EXPECT_EQ (render (20, false), Heard::dry);

    // The footswitch afterwards wins, though the host's switch stays off.
    bypass->setValueNotifyingHost (0.0f);
    EXPECT_EQ (render (2, false), Heard::pedal);

    // The host switching on changes nothing that is not already so; off again bypasses again.
    EXPECT_EQ (render (3, true), Heard::pedal);
    EXPECT_EQ (render (2, false), Heard::dry);
    waitForHostChanges (3);
    EXPECT_EQ (bypass->getValue(), 1.0f);

    // The footswitch while the host's switch is on.
    EXPECT_EQ (render (2, true), Heard::pedal);
    waitForHostChanges (4);
    EXPECT_EQ (bypass->getValue(), 0.0f);
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (render (2, true), Heard::dry);

    // Nothing changes, nothing more reaches the host.
    const int seen = host.changes;
    render (20, true);
    waitForHostChanges (seen + 1, std::chrono::milliseconds (300));
    EXPECT_EQ (host.changes, seen);

    if (KorvaneOD::test::allocationHooksInstalled())
    {
        EXPECT_EQ (allocations, 0) << "the render calls allocated";
    }
}

// A host that starts the plug-in switched off: bypassed from the first block, and the parameter
// shows it.
TEST_F (Lv2Processor, StartingSwitchedOffBypasses)
{
    render (1, false);
    EXPECT_EQ (render (2, false), Heard::dry);
    waitForHostChanges (1);
    EXPECT_EQ (bypass->getValue(), 1.0f);
}

} // namespace
