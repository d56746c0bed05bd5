// The main of the tests that open real windows. They run under Xvfb (see tests/CMakeLists.txt),
// where no window manager runs: JUCE 7 ends a process that is not an application on the first
// X error it sees there, so this program passes for one.

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    KorvaneOD::test::TemporaryHome home;

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
