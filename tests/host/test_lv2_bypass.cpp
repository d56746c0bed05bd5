// The built LV2's bypass as a plain lilv host drives it (the render host's PluginInstance, no JUCE
// here): a patch:Set of the Bypass parameter and the host's own lv2:enabled port both bypass the
// pedal with the latency-matched fade, the parameter follows the port so that a window and the host
// show what is heard, a bypass that did not change is never announced again, and a session saved
// and reopened through lilv's state sounds as it did. Last, the plug-in freed as the last instance
// of its process leaves nothing behind (the bypass's hand-over has a timer of its own).

#include "ChildProcess.h"
#include "PluginInstance.h"
#include "RenderHost.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef KORVANE_LV2_BUNDLE
 #error "KORVANE_LV2_BUNDLE is defined by the build (tests/host/CMakeLists.txt)"
#endif

namespace
{

using namespace KorvaneOD::render;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr double kTwoPi = 6.283185307179586;

// The bypass fade lasts 5 ms (240 samples at 48 kHz): two blocks cover it.
constexpr int kFadeBlocks = 2;

// The parameter follows the port from the plug-in's message thread; how long to wait for it at
// most before the test gives up (a bound, not a measurement).
constexpr auto kFollowLimit = std::chrono::seconds (3);

enum class Heard { pedal, dry, mixed };

void PrintTo (Heard heard, std::ostream* os)
{
    *os << (heard == Heard::pedal ? "the pedal" : heard == Heard::dry ? "the dry input, delayed" : "a mix");
}

class Lv2Bypass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE (host.load (kDefaultPluginUri, KORVANE_LV2_BUNDLE, error)) << error;
        bypass = host.findParameter (kBypassParameterId);
        ASSERT_NE (bypass, nullptr);

        ASSERT_NO_FATAL_FAILURE (startInstance (""));
        run (40);  // settled, the pedal on
        ASSERT_EQ (heard, Heard::pedal);
    }

    /** A new instance in place of the last, for blocks of `block` samples, with `state` (from
        saveState()) restored before its first block when it is not empty, as a host opens a
        session; runs that first block. */
    void startInstance (const std::string& state, int block = kBlock)
    {
        std::string error;
        blockSize = block;
        instance.reset();
        instance = PluginInstance::create (host, kRate, blockSize, {}, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_EQ (instance->numInputs(), 2);
        ASSERT_EQ (instance->numOutputs(), 2);

        if (! state.empty())
        {
            ASSERT_TRUE (instance->restoreState (state));
        }

        input[0].clear();
        input[1].clear();
        time = 0;
        announced.clear();

        run (1);
        latency = instance->latencyAtFirstBlock();
        ASSERT_GT (latency, 0);
    }

    void setBypassParameter (float value) { instance->sendWithNextRun ({ bypass, value }); }

    /** Runs blocks of a steady two-channel tone; `heard` tells what the last one output, and the
        bypass values the plug-in announced are collected. */
    void run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++time)
            {
                const double t = (double) time / kRate;
                input[0].push_back ((float) (0.4 * std::sin (kTwoPi * 196.0 * t)));
                input[1].push_back ((float) (0.3 * std::sin (kTwoPi * 311.0 * t)));
                instance->input (0)[i] = input[0].back();
                instance->input (1)[i] = input[1].back();
            }

            std::string error;
            ASSERT_TRUE (instance->run (blockSize, error)) << error;

            for (const auto& a : instance->announcements())
                if (a.uri == bypass->uri)
                    announced.push_back (a.value);

            heard = classify();
        }
    }

    /** Runs blocks as a live host does, each when its time has come, from the first one's start. */
    void runInRealTime (int blocks)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto blockTime = std::chrono::duration<double> (blockSize / kRate);

        for (int b = 0; b < blocks; ++b)
        {
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (b * blockTime));
            run (1);
        }
    }

    /** Runs blocks, pausing between them as a live host does, until the plug-in has announced
        `count` bypass values or the limit has passed. */
    void runUntilAnnounced (size_t count)
    {
        const auto start = std::chrono::steady_clock::now();

        while (announced.size() < count && std::chrono::steady_clock::now() - start < kFollowLimit)
        {
            run (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    /** The last block: the input delayed by the latency, bit for bit, or clearly the pedal. */
    Heard classify() const
    {
        const long long first = time - blockSize;
        bool exact = true;
        float largest = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const long long source = first + i - latency;
                const float dry = source >= 0 ? input[c][(size_t) source] : 0.0f;
                const float out = instance->output (c)[i];
                exact = exact && out == dry;
                largest = std::max (largest, std::abs (out - dry));
            }

        return exact ? Heard::dry : (largest > 0.05f ? Heard::pedal : Heard::mixed);
    }

    Host host;
    int blockSize = kBlock;
    const Parameter* bypass = nullptr;
    std::unique_ptr<PluginInstance> instance;
    std::vector<float> input[2];
    long long time = 0;
    int latency = 0;
    Heard heard = Heard::mixed;
    std::vector<float> announced;
};

// What a host's generic controls and any LV2 host's automation send: the Bypass parameter itself.
TEST_F (Lv2Bypass, PatchSetOfBypassSwitchesThePedal)
{
    setBypassParameter (1.0f);
    run (kFadeBlocks + 3);
    EXPECT_EQ (heard, Heard::dry) << "a patch:Set of Bypass 1 left the pedal on";

    setBypassParameter (0.0f);
    run (kFadeBlocks + 3);
    EXPECT_EQ (heard, Heard::pedal) << "a patch:Set of Bypass 0 did not switch the pedal on again";

    EXPECT_TRUE (announced.empty()) << "the host's own change came back " << announced.size() << " times";
}

// The host's bypass switch: the pedal fades to the delayed input, the parameter follows with one
// announcement, and a later change of the parameter (as the window's footswitch makes) wins.
TEST_F (Lv2Bypass, EnabledPortBypassesAndTheParameterFollowsOnce)
{
    instance->setEnabled (false);
    run (kFadeBlocks + 1);
    EXPECT_EQ (heard, Heard::dry) << "switching the enabled port off did not bypass the pedal";

    runUntilAnnounced (1);
    ASSERT_EQ (announced.size(), 1u) << "the Bypass parameter did not follow the enabled port";
    EXPECT_EQ (announced[0], 1.0f);
    EXPECT_EQ (heard, Heard::dry);

    setBypassParameter (0.0f);
    run (kFadeBlocks + 3);
    EXPECT_EQ (heard, Heard::pedal) << "Bypass 0 while the port is off did not switch the pedal on";

    instance->setEnabled (true);
    run (5);
    EXPECT_EQ (heard, Heard::pedal);
    instance->setEnabled (false);
    run (kFadeBlocks + 1);
    EXPECT_EQ (heard, Heard::dry) << "the port's next switch did not win";

    runUntilAnnounced (2);
    ASSERT_EQ (announced.size(), 2u);
    EXPECT_EQ (announced[1], 1.0f);

    instance->setEnabled (true);
    run (kFadeBlocks + 1);
    EXPECT_EQ (heard, Heard::pedal) << "switching the enabled port on again did not bring the pedal back";
    runUntilAnnounced (3);
    ASSERT_EQ (announced.size(), 3u);
    EXPECT_EQ (announced[2], 0.0f);
}

// A session saved and reopened sounds as it did: the host restores its switch off with the state,
// and the plug-in neither takes that for a fresh switch nor sends the Bypass parameter anything
// but what was saved. Saved after the footswitch was pressed with the host's switch off, the pedal
// is heard; saved with the host's switch off alone, it stays bypassed.
TEST_F (Lv2Bypass, AReopenedSessionSoundsAsSaved)
{
    for (const bool footswitchAfterwards : { true, false })
    {
        SCOPED_TRACE (footswitchAfterwards ? "host switch off, then the footswitch on" : "host switch off alone");
        ASSERT_NO_FATAL_FAILURE (startInstance (""));
        run (40);

        instance->setEnabled (false);
        run (kFadeBlocks + 1);
        runUntilAnnounced (1);
        ASSERT_EQ (announced.size(), 1u);

        if (footswitchAfterwards)
            setBypassParameter (0.0f);

        run (kFadeBlocks + 3);
        const Heard saved = footswitchAfterwards ? Heard::pedal : Heard::dry;
        ASSERT_EQ (heard, saved);

        const auto session = instance->saveState();
        ASSERT_FALSE (session.empty());

        // Reopened: a new instance, the state restored before its first block.
        ASSERT_NO_FATAL_FAILURE (startInstance (session));
        run (kFadeBlocks + 3);
        EXPECT_EQ (heard, saved) << "the reopened session does not sound as the saved one";

        // Long enough for many hand-overs, had there been a switch to hand over.
        for (int i = 0; i < 100; ++i)
        {
            run (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        EXPECT_EQ (heard, saved);

        for (const float value : announced)
            EXPECT_EQ (value, saved == Heard::dry ? 1.0f : 0.0f) << "the reopened plug-in sent Bypass = " << value;
    }
}

// Nothing changes, so nothing is said: no patch:Set of Bypass per block, neither while the pedal
// plays nor while the host keeps it bypassed.
TEST_F (Lv2Bypass, UnchangedBypassIsNotAnnouncedAgain)
{
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "host-bypassed");
        instance->setEnabled (enabled);
        runUntilAnnounced (enabled ? 0 : 1);
        announced.clear();

        for (int i = 0; i < 100; ++i)
        {
            run (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        EXPECT_TRUE (announced.empty()) << announced.size() << " bypass messages in 100 unchanged blocks";
    }
}

//==============================================================================
// The host switches its own bypass and then, a moment later, sets the Bypass parameter the other
// way, as Ardour's Lua console does with no pause between the two: the parameter's word came
// last and wins, however short the moment, at 64 samples a block (1.3 ms) in real time. The
// plug-in never sends the host's switch back to the host afterwards, and a save records what is
// heard. The moments run from one block to beyond the plug-in's hand-over of the host's switch.
TEST_F (Lv2Bypass, TheSwitchThatChangedLastWinsAtAnySpacing)
{
    constexpr int kSmallBlock = 64;
    constexpr int kSmallFadeBlocks = 4; // 5 ms
    constexpr int kSettleBlocks = 120;  // 160 ms: many hand-overs, had there been one to make

    struct Row
    {
        const char* name;
        bool portFirst;     // the host's switch: on (true) or off (false)
        float bypassThen;   // then the Bypass parameter
        Heard expected;
    };

    const Row rows[] = {
        { "the host's switch off, then Bypass 0", false, 0.0f, Heard::pedal },
        { "the host's switch on again, then Bypass 1", true, 1.0f, Heard::dry },
    };

    for (const auto& row : rows)
        for (const int spacing : { 1, 2, 3, 5, 8, 13, 21, 34 })
        {
            SCOPED_TRACE (row.name);
            SCOPED_TRACE (::testing::Message() << spacing << " block(s) apart");
            ASSERT_NO_FATAL_FAILURE (startInstance ("", kSmallBlock));

            if (row.portFirst)
            {
                // Switched off by the host long enough ago that the parameter shows it.
                instance->setEnabled (false);
                runUntilAnnounced (1);
                ASSERT_EQ (announced.size(), 1u);
                ASSERT_EQ (announced[0], 1.0f);
            }

            runInRealTime (10);
            ASSERT_EQ (heard, row.portFirst ? Heard::dry : Heard::pedal);

            instance->setEnabled (row.portFirst);
            runInRealTime (spacing);
            setBypassParameter (row.bypassThen);
            const auto fromTheParameter = announced.size();
            runInRealTime (kSmallFadeBlocks + 1);
            EXPECT_EQ (heard, row.expected) << "the later Bypass " << row.bypassThen << " was lost";

            runInRealTime (kSettleBlocks);
            EXPECT_EQ (heard, row.expected);

            for (size_t i = fromTheParameter; i < announced.size(); ++i)
                EXPECT_EQ (announced[i], row.bypassThen) << "the plug-in sent Bypass = " << announced[i];

            const auto session = instance->saveState();
            ASSERT_FALSE (session.empty());
            ASSERT_NO_FATAL_FAILURE (startInstance (session, kSmallBlock));
            run (kSmallFadeBlocks + 1);
            EXPECT_EQ (heard, row.expected) << "the save did not record what was heard";
        }
}

// A session saved bypassed, by the Bypass parameter or by the host's switch, and reopened: the
// first block is already the dry input, without a fade from the pedal (the wrapper prepares the
// plug-in before the host restores its state). Restored while audio runs, the bypass fades in as
// any switch does.
TEST_F (Lv2Bypass, AStateRestoredBeforeAudioStartsWhereItSays)
{
    enum class By { parameter, hostSwitch };

    for (const auto by : { By::parameter, By::hostSwitch })
    {
        SCOPED_TRACE (by == By::parameter ? "saved with Bypass 1" : "saved with the host's switch off");
        ASSERT_NO_FATAL_FAILURE (startInstance (""));
        run (20);

        if (by == By::parameter)
            setBypassParameter (1.0f);
        else
            instance->setEnabled (false);

        run (kFadeBlocks + 1);
        runUntilAnnounced (by == By::parameter ? 0 : 1);
        ASSERT_EQ (heard, Heard::dry);
        const auto session = instance->saveState();
        ASSERT_FALSE (session.empty());

        ASSERT_NO_FATAL_FAILURE (startInstance (session));
        EXPECT_EQ (heard, Heard::dry) << "the first block faded from the pedal";
        run (kFadeBlocks + 1);
        EXPECT_EQ (heard, Heard::dry);

        // The same state restored into an instance that is playing the pedal.
        ASSERT_NO_FATAL_FAILURE (startInstance (""));
        run (20);
        ASSERT_EQ (heard, Heard::pedal);
        ASSERT_TRUE (instance->restoreState (session));
        run (1);
        EXPECT_NE (heard, Heard::dry) << "a restore while audio runs cut to the dry input without a fade";
        run (kFadeBlocks + 1);
        EXPECT_EQ (heard, Heard::dry);
    }
}

//==============================================================================
// A host frees the last instance in its process (a session closed, the plug-in removed): JUCE's
// wrapper stops its message thread and deletes its message queue right after the plug-in, and
// nothing of the plug-in's may be left on the heap each time. Checked by valgrind's leak check on
// this program running the disabled test below, which loads and frees instances in turn, in a
// process of its own.
TEST (Lv2Lifetime, FreeingTheLastInstanceLeavesNothingOfThePluginBehind)
{
    using namespace KorvaneOD::test;

    if (! onPath ("valgrind"))
        KORVANE_SKIP_FOR_MISSING_TOOL ("valgrind is not installed");

    ScratchFolder scratch;
    ASSERT_TRUE (scratch.created());
    const auto log = scratch.path ("valgrind.log");
    const auto self = std::filesystem::read_symlink ("/proc/self/exe").string();

    ChildProcess child ({ "valgrind", "--leak-check=full", "--show-leak-kinds=definite", "--num-callers=40",
                          "--log-file=" + log, self, "--gtest_also_run_disabled_tests",
                          "--gtest_filter=Lv2Lifetime.DISABLED_InstancesComeAndGo" },
                        environmentWith ({}, {}), scratch.path ("child"));
    ASSERT_TRUE (child.started());
    const auto exitCode = child.exitCode (std::chrono::duration_cast<std::chrono::milliseconds> (kHangLimit));
    ASSERT_EQ (exitCode, 0) << readFile (scratch.path ("child.out")) << readFile (scratch.path ("child.err"));

    const auto report = readFile (log);
    ASSERT_NE (report.find ("LEAK SUMMARY"), std::string::npos) << report;

    // A record runs from its heading to the first line that holds nothing but valgrind's prefix.
    const auto blank = [] (const std::string& l) { return l.find_first_not_of ("=0123456789 ") == std::string::npos; };
    std::istringstream lines (report);
    std::string record, line;
    bool inRecord = false;

    while (std::getline (lines, line))
    {
        if (line.find ("definitely lost in loss record") != std::string::npos)
        {
            inRecord = true;
            record.clear();
        }

        if (! inRecord)
            continue;

        record += line + "\n";

        if (blank (line))
        {
            inRecord = false;
            EXPECT_EQ (record.find ("Korvane OD.so"), std::string::npos) << "lost by the plug-in:\n" << record;
        }
    }
}

TEST (Lv2Lifetime, DISABLED_InstancesComeAndGo)
{
    Host host;
    std::string error;
    ASSERT_TRUE (host.load (kDefaultPluginUri, KORVANE_LV2_BUNDLE, error)) << error;

    // Whether the wrapper's message thread still delivers a message posted just before it stops
    // is a race: enough rounds that one that can be lost is.
    for (int round = 0; round < 8; ++round)
    {
        auto instance = PluginInstance::create (host, kRate, kBlock, {}, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_TRUE (instance->run (kBlock, error)) << error;
    }
}

} // namespace
