// The Standalone app: the built program started where there is no X display.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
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

} // namespace
