// The processor as JUCE's LV2 wrapper builds it: the host's bypass switch (the lv2:enabled port,
// which the wrapper turns into processBlockBypassed) and the Bypass parameter (the footswitch, a
// patch:Set) beside each other. The pedal follows whichever changed last, fading as from the
// footswitch, the parameter follows the port once, a reopened session sounds as it was saved, and
// the render calls allocate nothing. Below, the hand-over between the two threads on its own.

#include "AllocationCounter.h"
#include "HostBypass.h"
#include "MessagePump.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>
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

/** Runs the message loop for a while, long enough for many hand-overs. */
void runMessagesFor (std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;

    while (std::chrono::steady_clock::now() < end)
    {
        KorvaneOD::test::dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

std::unique_ptr<KorvaneODProcessor> makeLv2Processor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<KorvaneODProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

class Lv2Processor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        open (nullptr);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->removeListener (&host);
    }

    /** A new instance in place of the last, as a host opens a session: the state restored (when
        there is one), then prepared, or, as JUCE's LV2 wrapper does it, prepared first. The host's
        view counts from here, after the restore. */
    void open (const juce::MemoryBlock* state, bool preparedFirst = false)
    {
        TearDown();
        processor = makeLv2Processor();

        if (preparedFirst)
            processor->prepareToPlay (kRate, kBlock);

        if (state != nullptr)
            processor->setStateInformation (state->getData(), (int) state->getSize());

        bypass = processor->valueTreeState.getParameter (KorvaneOD::ids::kBypass);
        ASSERT_NE (bypass, nullptr);
        host = {};
        host.index = bypass->getParameterIndex();
        processor->addListener (&host);

        if (! preparedFirst)
            processor->prepareToPlay (kRate, kBlock);
        latency = processor->getLatencySamples();
        ASSERT_GT (latency, 0);
        buffer.setSize (2, kBlock);
        played[0].clear();
        played[1].clear();
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        return state;
    }

    /** A patch:Set of Bypass as JUCE's LV2 wrapper applies it, on the render thread before the
        block: dropped when it equals the parameter's value. */
    void patchSetBypass (float value)
    {
        if (bypass->convertTo0to1 (value) != bypass->getValue())
            bypass->setValueNotifyingHost (bypass->convertTo0to1 (value));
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

            if (twin != nullptr)
            {
                // The same input through an instance that is never bypassed: the pedal alone.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        pedalAlone.setSample (c, i, played[c][played[c].size() - kBlock + (size_t) i]);

                twin->processBlock (pedalAlone, midi);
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

    /** Where the last block was a mix of the pedal and the dry signal: per sample of channel 0,
        the pedal's share in the output, found against the twin's output (the pedal alone); NaN
        where the two are too close to tell. */
    std::vector<double> pedalShares() const
    {
        std::vector<double> shares;

        for (int i = 0; i < kBlock; ++i)
        {
            const auto source = (long long) played[0].size() - kBlock + i - latency;
            const double dry = source >= 0 ? played[0][(size_t) source] : 0.0;
            const double pedal = pedalAlone.getSample (0, i);
            const double out = buffer.getSample (0, i);
            shares.push_back (std::abs (pedal - dry) > 0.02 ? (out - dry) / (pedal - dry) : std::nan (""));
        }

        return shares;
    }

    /** Checks that the last block faded from one side to the other over 5 ms (the fade's length
        at this rate) and is the other side alone from there. */
    void expectFadeInLastBlock (bool towardsDry)
    {
        const int fade = (int) std::floor (0.005 * kRate);
        const auto shares = pedalShares();
        int checked = 0, wrong = 0;

        for (int i = 0; i < kBlock; ++i)
        {
            if (std::isnan (shares[(size_t) i]))
                continue;

            const double step = std::min (1.0, (i + 1) / (double) fade);
            const double expected = towardsDry ? 1.0 - step : step;
            ++checked;

            if (std::abs (shares[(size_t) i] - expected) > 1.0e-3)
            {
                if (wrong++ == 0)
                    ADD_FAILURE() << "at sample " << i << " the pedal's share is " << shares[(size_t) i]
                                  << ", expected " << expected << (towardsDry ? " (fading to dry)" : " (fading in)");
            }
        }

        EXPECT_GT (checked, kBlock / 2) << "the pedal and the dry signal were too close to compare";
        EXPECT_EQ (wrong, 0) << "samples off the 5 ms fade";
    }

    std::unique_ptr<KorvaneODProcessor> processor;
    std::unique_ptr<KorvaneODProcessor> twin;
    juce::AudioBuffer<float> pedalAlone { 2, kBlock };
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

// Both ways, the host's switch fades the pedal over 5 ms, as the footswitch does, rather than
// going straight to the dry signal or back to the pedal.
TEST_F (Lv2Processor, TheHostsSwitchFadesBothWays)
{
    twin = makeLv2Processor();
    twin->prepareToPlay (kRate, kBlock);

    EXPECT_EQ (render (20, true), Heard::pedal);

    render (1, false);
    {
        SCOPED_TRACE ("host switch off");
        expectFadeInLastBlock (true);
    }
    EXPECT_EQ (render (1, false), Heard::dry);

    render (1, true);
    {
        SCOPED_TRACE ("host switch on again");
        expectFadeInLastBlock (false);
    }
    EXPECT_EQ (render (1, true), Heard::pedal);

    // The footswitch fades the same way (the reference for the two above).
    bypass->setValueNotifyingHost (1.0f);
    render (1, true);
    {
        SCOPED_TRACE ("footswitch");
        expectFadeInLastBlock (true);
    }
}

// A session saved and reopened sounds as it did, whatever the host restores its switch to, and
// the plug-in sends the host nothing: the restored switch is not taken for a fresh one. Saved
// after the footswitch was pressed with the host's switch off, the pedal is heard; saved with the
// host's switch off alone, it stays bypassed; and saved right after the host's switch went off,
// before the parameter had followed, it stays bypassed too.
TEST_F (Lv2Processor, AReopenedSessionSoundsAsSaved)
{
    enum class Then { footswitchOn, nothing, saveAtOnce };

    for (const auto then : { Then::footswitchOn, Then::nothing, Then::saveAtOnce })
        for (const bool portOnWhenReopened : { false, true })
        {
            SCOPED_TRACE (then == Then::footswitchOn ? "host switch off, then the footswitch on"
                          : then == Then::nothing    ? "host switch off alone"
                                                     : "saved before the parameter followed the host's switch");
            SCOPED_TRACE (portOnWhenReopened ? "reopened with the host's switch on" : "reopened with it off");
            open (nullptr);

            EXPECT_EQ (render (20, true), Heard::pedal);
            render (2, false);

            if (then != Then::saveAtOnce)
            {
                waitForHostChanges (1);
                ASSERT_EQ (bypass->getValue(), 1.0f);
            }

            if (then == Then::footswitchOn)
                bypass->setValueNotifyingHost (0.0f);

            const Heard saved = render (3, false);
            ASSERT_EQ (saved, then == Then::footswitchOn ? Heard::pedal : Heard::dry);
            const auto state = save();

            open (&state);
            EXPECT_EQ (bypass->getValue(), saved == Heard::dry ? 1.0f : 0.0f) << "the lamp and the host";
            render (1, portOnWhenReopened);
            EXPECT_EQ (render (3, portOnWhenReopened), saved) << "the reopened session does not sound as saved";
            runMessagesFor (std::chrono::milliseconds (200));
            EXPECT_EQ (render (3, portOnWhenReopened), saved);
            EXPECT_EQ (host.changes, 0) << "the reopened plug-in sent Bypass = " << host.last;
            EXPECT_EQ (bypass->getValue(), saved == Heard::dry ? 1.0f : 0.0f);
        }
}

// The host switches its own bypass and, before the message thread has handed that switch to the
// parameter, sets the parameter the other way: that came later and wins, and the parameter is not
// moved back to the host's switch afterwards.
TEST_F (Lv2Processor, TheParameterSetRightAfterTheHostsSwitchWins)
{
    struct Row { const char* name; bool portThen; float bypassThen; Heard expected; };

    const Row rows[] = {
        { "the host's switch off, then Bypass 0", false, 0.0f, Heard::pedal },
        { "the host's switch on again, then Bypass 1", true, 1.0f, Heard::dry },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        open (nullptr);

        if (row.portThen)
        {
            render (1, false);
            waitForHostChanges (1);
            ASSERT_EQ (bypass->getValue(), 1.0f);
        }

        ASSERT_EQ (render (20, ! row.portThen), row.portThen ? Heard::dry : Heard::pedal);
        const int seen = host.changes;

        render (1, row.portThen);
        patchSetBypass (row.bypassThen);
        EXPECT_EQ (render (3, row.portThen), row.expected) << "the later Bypass " << row.bypassThen << " was lost";

        runMessagesFor (std::chrono::milliseconds (200));
        EXPECT_EQ (render (3, row.portThen), row.expected);
        EXPECT_EQ (bypass->getValue(), row.bypassThen);
        EXPECT_EQ (host.last, row.bypassThen) << "the host was last told the other value";
        EXPECT_EQ (host.changes, seen + 1) << "the parameter's own change, and nothing after it";

        const auto state = save();
        open (&state);
        EXPECT_EQ (render (3, row.portThen), row.expected) << "the save did not record what was heard";
    }
}

// The host restores a state while a switch of its own waits to be handed to the parameter, and
// the hand-over is made in the middle of the restore (the message thread runs beside the host's):
// the restored state's bypass leads, not the hand-over's, and the parameter ends there too.
TEST_F (Lv2Processor, ARestoreTakesTheBypassFromTheStateNotFromAHandOverInBetween)
{
    juce::MemoryBlock engaged;
    {
        auto other = makeLv2Processor();
        other->valueTreeState.getParameter (KorvaneOD::ids::kGain)->setValueNotifyingHost (0.9f);
        other->getStateInformation (engaged);
    }

    EXPECT_EQ (render (20, true), Heard::pedal);
    render (1, false);

    // The restore sets Bypass first (identifier order; it does not change), then Gain: the
    // hand-over comes in between.
    struct DuringRestore : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> action;
        void parameterValueChanged (int, float) override { if (action) std::exchange (action, nullptr)(); }
        void parameterGestureChanged (int, bool) override {}
    } duringRestore;

    duringRestore.action = [this]
    {
        waitForHostChanges (1);
        EXPECT_EQ (host.changes, 1) << "no hand-over came during the restore";
    };

    auto* gain = processor->valueTreeState.getParameter (KorvaneOD::ids::kGain);
    gain->addListener (&duringRestore);
    processor->setStateInformation (engaged.getData(), (int) engaged.getSize());
    gain->removeListener (&duringRestore);
    ASSERT_FALSE (duringRestore.action) << "the restore did not set Gain";

    EXPECT_EQ (render (3, false), Heard::pedal) << "the hand-over was taken for the restored bypass";
    runMessagesFor (std::chrono::milliseconds (200));
    EXPECT_EQ (render (3, false), Heard::pedal);
    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (host.last, 0.0f) << "the host was last told the hand-over's value";
}

// A state restored bypassed into a processor that was prepared before (as JUCE's LV2 wrapper
// prepares it when it creates it) starts with the dry input, without a fade from the pedal, and so
// does a host that starts the plug-in with its own switch off. While audio runs, a restore fades
// as a switch does.
TEST_F (Lv2Processor, ARestoreBeforeAudioStartsWhereTheStateSays)
{
    juce::MemoryBlock bypassedState;
    {
        auto other = makeLv2Processor();
        other->valueTreeState.getParameter (KorvaneOD::ids::kBypass)->setValueNotifyingHost (1.0f);
        other->getStateInformation (bypassedState);
    }

    for (const bool portOn : { true, false })
    {
        SCOPED_TRACE (portOn ? "the host's switch on" : "the host's switch off");
        open (&bypassedState, true);
        EXPECT_EQ (render (1, portOn), Heard::dry) << "the first block faded from the pedal";
    }

    open (nullptr, true);
    EXPECT_EQ (render (1, false), Heard::dry) << "a host starting switched off heard a fade from the pedal";

    open (nullptr, true);
    twin = makeLv2Processor();
    twin->prepareToPlay (kRate, kBlock);
    EXPECT_EQ (render (20, true), Heard::pedal);
    processor->setStateInformation (bypassedState.getData(), (int) bypassedState.getSize());
    render (1, true);
    expectFadeInLastBlock (true);
}

// States saved before the bypass was saved as heard (the committed 1.0.0 state, and the same
// with Bypass off), and states from the other formats, restore as they always have: a host that
// restores its switch off bypasses the pedal and the parameter follows; with the switch on the
// parameter decides.
TEST_F (Lv2Processor, StatesWithoutTheBypassAsHeardRestoreAsBefore)
{
    juce::MemoryBlock fixture;
    ASSERT_TRUE (juce::File (KORVANE_SOURCE_DIR "/tests/plugin/fixtures/state-1.0.0.bin").loadFileAsData (fixture));

    const auto withBypass = [] (juce::MemoryBlock state, const char* value)
    {
        const juce::String from ("id=\"bypass\" value=\"1.0\""), to (juce::String ("id=\"bypass\" value=\"") + value + "\"");
        const auto text = juce::String::fromUTF8 ((const char*) state.getData() + 8, (int) state.getSize() - 9);
        EXPECT_TRUE (text.contains (from));
        const auto changed = text.replace (from, to);
        EXPECT_EQ (changed.getNumBytesAsUTF8(), text.getNumBytesAsUTF8());
        state.copyFrom (changed.toRawUTF8(), 8, changed.getNumBytesAsUTF8());
        return state;
    };

    juce::MemoryBlock otherFormat;
    {
        KorvaneODProcessor vst3;
        vst3.getStateInformation (otherFormat);
    }

    struct Case { const char* name; juce::MemoryBlock state; bool bypassed; };

    const Case cases[] = {
        { "state-1.0.0.bin", fixture, true },
        { "state-1.0.0.bin with Bypass off", withBypass (fixture, "0.0"), false },
        { "a state of another format", otherFormat, false },
    };

    for (const auto& c : cases)
        for (const bool portOn : { false, true })
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (portOn ? "host switch on" : "host switch off");
            open (&c.state);
            ASSERT_EQ (bypass->getValue(), c.bypassed ? 1.0f : 0.0f);

            render (1, portOn);
            const bool bypassed = c.bypassed || ! portOn;
            EXPECT_EQ (render (3, portOn), bypassed ? Heard::dry : Heard::pedal);
            waitForHostChanges (1, std::chrono::milliseconds (c.bypassed == bypassed ? 200 : 3000));
            EXPECT_EQ (host.changes, c.bypassed == bypassed ? 0 : 1);
            EXPECT_EQ (bypass->getValue(), bypassed ? 1.0f : 0.0f);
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

//==============================================================================
// The hand-over itself, the render thread's and the message thread's calls made one after the
// other in the orders that two threads can make them, on the Bypass parameter of a processor
// that does not use it otherwise.
class HandOver : public ::testing::Test,
                 private juce::AudioProcessorParameter::Listener
{
protected:
    void SetUp() override
    {
        parameter = owner.valueTreeState.getParameter (KorvaneOD::ids::kBypass);
        ASSERT_NE (parameter, nullptr);
        ASSERT_EQ (parameter->getValue(), 0.0f);
        hostBypass = std::make_unique<KorvaneOD::HostBypass> (parameter);
        parameter->addListener (this);
    }

    void TearDown() override
    {
        if (parameter != nullptr)
            parameter->removeListener (this);
    }

    /** The render thread's call for one block, with the host's switch as given. */
    bool heardBypassed (bool portOn) { return hostBypass->bypassed (portOn); }

    /** The footswitch, a patch:Set, automation: a change of the parameter made by someone else. */
    void footswitch (bool bypassed) { parameter->setValueNotifyingHost (bypassed ? 1.0f : 0.0f); }

    bool parameterBypassed() const { return parameter->getValue() >= 0.5f; }

    /** Called once, when the next hand-over has begun (its gesture announced) but not yet set
        the parameter. */
    std::function<void()> duringHandOver;

    /** Called once, at the next change of the parameter: after its value is set, before the
        hand-over's object hears of it. */
    std::function<void()> beforeTheChangeIsCounted;
    int changes = 0;

    KorvaneODProcessor owner;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<KorvaneOD::HostBypass> hostBypass;

private:
    // Listeners are called in the reverse order of their adding: this one before the
    // hand-over's object.
    void parameterValueChanged (int, float) override
    {
        ++changes;

        if (beforeTheChangeIsCounted)
            std::exchange (beforeTheChangeIsCounted, nullptr)();
    }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting && duringHandOver)
            std::exchange (duringHandOver, nullptr)();
    }
};

// The port switches off and, while that switch is being handed over, on again: the hand-over of
// the first switch must not bypass the pedal while the host's switch is on, and the second switch
// is handed over in its turn.
TEST_F (HandOver, ALaterSwitchOfThePortWinsOverAHandOverInProgress)
{
    EXPECT_FALSE (heardBypassed (true));
    EXPECT_TRUE (heardBypassed (false));

    duringHandOver = [this] { EXPECT_FALSE (heardBypassed (true)); };
    hostBypass->deliver();
    EXPECT_FALSE (duringHandOver) << "the hand-over did not announce a gesture";

    EXPECT_FALSE (heardBypassed (true)) << "bypassed while the host's switch is on";
    hostBypass->deliver();
    EXPECT_FALSE (parameterBypassed()) << "the parameter does not show the host's later switch";
    EXPECT_FALSE (heardBypassed (true));
    EXPECT_FALSE (hostBypass->bypassedAsHeard());
}

// The port switches off, then the footswitch says bypassed and at once not bypassed again, both
// before the next hand-over (with or without a block between them): its last word stands, and
// the hand-over leaves the parameter alone.
TEST_F (HandOver, TwoFootswitchPressesBeforeAHandOverAreItsLastWord)
{
    for (const bool blockBetween : { false, true })
    {
        SCOPED_TRACE (blockBetween ? "a block between the presses" : "both presses within one block");
        hostBypass = std::make_unique<KorvaneOD::HostBypass> (parameter);

        EXPECT_FALSE (heardBypassed (true));
        EXPECT_TRUE (heardBypassed (false));

        footswitch (true);

        if (blockBetween)
        {
            EXPECT_TRUE (heardBypassed (false));
        }

        footswitch (false);
        EXPECT_FALSE (heardBypassed (false)) << "the footswitch's last word was not heard";

        const int seen = changes;
        hostBypass->deliver();
        EXPECT_EQ (changes, seen) << "the hand-over set the parameter against the footswitch";
        EXPECT_FALSE (parameterBypassed());
        EXPECT_FALSE (heardBypassed (false));
        EXPECT_FALSE (hostBypass->bypassedAsHeard());
    }
}

// The footswitch is pressed (to where the parameter already stands) while the port's switch is
// being handed over: the press came after the switch and wins, over the sound and the parameter.
TEST_F (HandOver, AFootswitchPressDuringAHandOverWins)
{
    EXPECT_FALSE (heardBypassed (true));
    EXPECT_TRUE (heardBypassed (false));

    duringHandOver = [this] { footswitch (false); };
    hostBypass->deliver();
    EXPECT_FALSE (duringHandOver) << "the hand-over did not announce a gesture";

    EXPECT_FALSE (heardBypassed (false)) << "the hand-over overrode the footswitch";
    EXPECT_FALSE (parameterBypassed()) << "the parameter does not show the footswitch's word";
    hostBypass->deliver();
    EXPECT_FALSE (parameterBypassed());
    EXPECT_FALSE (heardBypassed (false));
}

// With nothing in between, the hand-over moves the parameter to the port once, and only once.
TEST_F (HandOver, AHandOverWithNothingInBetweenMovesTheParameterOnce)
{
    EXPECT_FALSE (heardBypassed (true));
    EXPECT_TRUE (heardBypassed (false));
    EXPECT_TRUE (hostBypass->bypassedAsHeard()) << "a state saved now would not be bypassed";

    hostBypass->deliver();
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (parameterBypassed());
    hostBypass->deliver();
    EXPECT_TRUE (heardBypassed (false));
    EXPECT_EQ (changes, 1);
}

// The render thread hears the port switch off, and writes that into the parameter, just as the
// footswitch's press (not bypassed) has set the parameter but before the press is counted: the
// press came later and leads, and the parameter, left bypassed by the render thread, is set back
// to it by the message thread, though only once the disagreement has lasted from one poll to the
// next (a change on its way from its value to its listeners looks the same for a moment).
TEST_F (HandOver, AChangeCrossingTheRenderThreadsWriteIsMended)
{
    footswitch (true);
    EXPECT_TRUE (heardBypassed (true));

    beforeTheChangeIsCounted = [this] { EXPECT_TRUE (heardBypassed (false)); };
    footswitch (false);
    EXPECT_FALSE (beforeTheChangeIsCounted);

    EXPECT_FALSE (heardBypassed (false)) << "the footswitch came later and leads";
    EXPECT_TRUE (parameterBypassed()) << "the render thread's write did not cross the press";

    const int seen = changes;
    hostBypass->deliver();
    EXPECT_TRUE (parameterBypassed()) << "mended at first sight";
    hostBypass->deliver();
    EXPECT_FALSE (parameterBypassed()) << "the disagreement was not mended";
    EXPECT_EQ (changes, seen + 1);
    EXPECT_FALSE (heardBypassed (false));
    EXPECT_FALSE (hostBypass->bypassedAsHeard());

    hostBypass->deliver();
    EXPECT_EQ (changes, seen + 1) << "mended twice";
}

// JUCE's LV2 wrapper deletes the processor on the host's thread while the hand-over's timer calls
// back on the message thread, and stopping a timer does not wait for a callback already running.
// Here a hand-over is under way on the message thread (this one) when another thread destroys
// the hand-over's object: the destruction must wait for it, not finish under its feet, and no
// hand-over may come afterwards.
TEST_F (HandOver, DestructionWaitsForAHandOverUnderWay)
{
    // How long the hand-over holds still, giving the destruction every chance to finish early. A
    // correct destruction cannot finish within it whatever the machine's load; the old one did at
    // once.
    constexpr auto kHold = std::chrono::milliseconds (300);

    std::mutex lock;
    std::condition_variable finished;
    bool destroyed = false, destroyedDuringHandOver = false;
    std::thread closer;

    hostBypass->start();
    EXPECT_TRUE (heardBypassed (false));

    duringHandOver = [&]
    {
        closer = std::thread ([&]
        {
            hostBypass.reset();
            const std::lock_guard<std::mutex> guard (lock);
            destroyed = true;
            finished.notify_all();
        });

        std::unique_lock<std::mutex> guard (lock);
        destroyedDuringHandOver = finished.wait_for (guard, kHold, [&] { return destroyed; });
    };

    // The timer's callback comes through the message loop.
    const auto start = std::chrono::steady_clock::now();

    while (duringHandOver && std::chrono::steady_clock::now() - start < std::chrono::seconds (3))
    {
        KorvaneOD::test::dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    ASSERT_FALSE (duringHandOver) << "the timer never handed the switch over";
    closer.join();
    EXPECT_FALSE (destroyedDuringHandOver) << "the object was destroyed while its hand-over ran";
    EXPECT_TRUE (destroyed);

    // Whatever the timer still had on its way reaches nothing.
    const int seen = changes;
    footswitch (false);
    runMessagesFor (std::chrono::milliseconds (100));
    EXPECT_EQ (changes, seen + 1);
    EXPECT_FALSE (parameterBypassed());
}

} // namespace
