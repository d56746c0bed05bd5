// The main of the tests that open real windows. They run under Xvfb (see tests/CMakeLists.txt),
// where no window manager runs: JUCE 7 ends a process that is not an application on the first
// X error it sees there, so this program passes for one.

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    KorvaneOD::test::TemporaryHome home;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;

    // A program that reaches no X server runs headless, with no displays at all, and the first
    // popup menu then crashes looking for the display it opens on: say what is wrong instead.
    if (juce::Desktop::getInstance().isHeadless() && ! ::testing::GTEST_FLAG (list_tests))
    {
        const auto* display = std::getenv ("DISPLAY");
        std::cerr << "FAILED: no X display reached (DISPLAY=" << (display != nullptr ? display : "")
                  << "); the window tests run under scripts/with-xvfb.sh\n";
        return 1;
    }

    return RUN_ALL_TESTS();
}
