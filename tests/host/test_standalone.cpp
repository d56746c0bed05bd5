// The Standalone app: the built program started where there is no X display, and the audio
// device types it offers (from the shared code it links), opened on JACK's dummy driver.

#include "ChildProcess.h"
#include "MessagePump.h"
#include "MissingTool.h"

#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef KORVANE_STANDALONE
 #error "KORVANE_STANDALONE is defined by the build (tests/host/CMakeLists.txt)"
#endif

namespace
{

using namespace KorvaneOD::test;

struct DisplayCase
{
    const char* name;
    std::vector<std::string> environment;  // set after DISPLAY and WAYLAND_DISPLAY are removed
    std::vector<std::string> expectedInMessage;
};

void PrintTo (const DisplayCase& displayCase, std::ostream* out)
{
    *out << displayCase.name;
}

class StandaloneWithoutDisplay : public ::testing::TestWithParam<DisplayCase> {};

// Without an X display JUCE's window code died of SIGSEGV; the app must say why and fail.
TEST_P (StandaloneWithoutDisplay, SaysWhyAndExitsWithFailure)
{
    const auto& param = GetParam();
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.created());
    const auto log = scratch.path ("standalone");

    ChildProcess app ({ KORVANE_STANDALONE }, environmentWith ({ "DISPLAY", "WAYLAND_DISPLAY" }, param.environment), log);
    ASSERT_TRUE (app.started()) << "cannot start " << KORVANE_STANDALONE;

    const auto status = app.waitFor (kHangLimit);
    ASSERT_TRUE (status.has_value()) << "the Standalone still runs without a display (killed)";

    const auto message = readFile (log + ".err");
    ASSERT_FALSE (WIFSIGNALED (*status)) << "the Standalone died of signal " << WTERMSIG (*status) << "; stderr:\n" << message;
    ASSERT_TRUE (WIFEXITED (*status));
    EXPECT_NE (WEXITSTATUS (*status), 0) << "exit status 0 without a window";

    EXPECT_EQ (message.rfind ("Korvane OD: ", 0), 0u) << "stderr:\n" << message;
    for (const auto& expected : param.expectedInMessage)
        EXPECT_NE (message.find (expected), std::string::npos) << "no \"" << expected << "\" in stderr:\n" << message;
}

INSTANTIATE_TEST_SUITE_P (Sessions, StandaloneWithoutDisplay,
    ::testing::Values (
        DisplayCase { "NoDisplayAtAll", {}, { "DISPLAY is not set" } },
        DisplayCase { "WaylandWithoutXWayland", { "WAYLAND_DISPLAY=wayland-korvane-test" }, { "DISPLAY is not set", "XWayland" } },
        // A display number no X server has: nothing answers on it.
        DisplayCase { "DisplayThatDoesNotAnswer", { "DISPLAY=:8917" }, { "cannot open the X display \":8917\"" } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

//==============================================================================
/** Counts the device's callbacks, writing silence. */
struct CountingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                std::fill (outputs[channel], outputs[channel] + numSamples, 0.0f);

        if (numSamples > 0)
            callbacks.fetch_add (1);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> callbacks { 0 };
};

/** Sets environment variables of this process and restores them at the end. */
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    void set (const char* name, const std::string& value)
    {
        const char* old = std::getenv (name);
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        ::setenv (name, value.c_str(), 1);
    }

    ~ScopedEnvironment()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second)
                ::setenv (it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv (it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The Standalone's audio settings offer the device types of the AudioDeviceManager in the shared
// code it links. Musicians on Linux mostly route audio through JACK (or PipeWire's JACK), so JACK
// must be among them, and choosing it must open and run a device on a JACK server.
TEST (StandaloneAudioDevices, OffersJackAndRunsOnAJackServer)
{
    // A JACK server of our own that nothing else talks to (not even the scan of the device types);
    // clients never start one by themselves.
    ScopedEnvironment environment;
    environment.set ("JACK_DEFAULT_SERVER", "korvane-standalone-test-" + std::to_string (::getpid()));
    environment.set ("JACK_NO_START_SERVER", "1");
    environment.set ("JACK_NO_AUDIO_RESERVATION", "1");

    {
        juce::AudioDeviceManager manager;
        juce::StringArray typeNames;
        for (auto* type : manager.getAvailableDeviceTypes())
            typeNames.add (type->getTypeName());

        ASSERT_TRUE (typeNames.contains ("JACK")) << "device types: " << typeNames.joinIntoString (", ");
        EXPECT_EQ (typeNames[0], "ALSA") << "ALSA stays the default device type";
    }

    // The server, as every test starts one: on the dummy driver, in the /dev/shm of its own that
    // ctest gives this program (scripts/with-own-shm.sh), so that nothing an earlier run left
    // there stops it from starting. The wait returns once the driver's ports are listed: the
    // device takes its channels from the ports it sees when it is made.
    const std::string server = KORVANE_SOURCE_DIR "/scripts/jack-server.sh";
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.created());
    ChildProcess jackd ({ server, "run" }, environmentWith ({}, {}), scratch.path ("jackd"));
    ASSERT_TRUE (jackd.started());

    ChildProcess wait ({ server, "wait" }, environmentWith ({}, {}), scratch.path ("jack_wait"));
    const auto waited = wait.exitCode (kHangLimit);

    // The machine gives the server no /dev/shm of its own: no install mends that.
    if (waited == 77)
        GTEST_SKIP() << readFile (scratch.path ("jack_wait.out"));

    if (waited != 0 || jackd.waitFor (std::chrono::milliseconds (0)))
        KORVANE_SKIP_FOR_MISSING_TOOL ("the JACK server does not start here:\n"
                                       << readFile (scratch.path ("jack_wait.out")) << readFile (scratch.path ("jackd.out"))
                                       << readFile (scratch.path ("jackd.err")));

    // What the user does in the Standalone's audio settings: pick JACK from the device types (the
    // list they show has scanned them), then its "system" device for output and input.
    juce::AudioDeviceManager manager;
    manager.getAvailableDeviceTypes();
    manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "JACK");

    auto setup = manager.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "system";
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, 2, true);
    setup.outputChannels.setRange (0, 2, true);
    const auto error = manager.setAudioDeviceSetup (setup, true);
    ASSERT_TRUE (error.isEmpty()) << error << "\ndevices: " << manager.getCurrentDeviceTypeObject()->getDeviceNames().joinIntoString (", ");

    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getName(), "system");
    ASSERT_TRUE (device->isOpen()) << device->getLastError();
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);

    // The device counts a channel as active once the server shows its port connected, which on a
    // busy machine may be a little after the device has asked for the connection; the device
    // then catches up on the message thread when the server reports the connection.
    const auto bothPairsActive = [device]
    {
        KorvaneOD::test::dispatchPendingMessages();
        return device->getActiveInputChannels().countNumberOfSetBits() == 2
            && device->getActiveOutputChannels().countNumberOfSetBits() == 2;
    };
    const auto activeBy = std::chrono::steady_clock::now() + kHangLimit;
    while (! bothPairsActive() && std::chrono::steady_clock::now() < activeBy)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);

    CountingCallback callback;
    manager.addAudioCallback (&callback);

    const auto end = std::chrono::steady_clock::now() + kHangLimit;
    while (callback.callbacks.load() < 20 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    manager.removeAudioCallback (&callback);
    EXPECT_GE (callback.callbacks.load(), 20) << "the JACK server never ran the device";

    manager.closeAudioDevice();
}

} // namespace
