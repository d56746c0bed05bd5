#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The hosted plug-in talks to its host on the host's message thread (VST3 requires the
    // set-up calls there, and JUCE's host delivers the plug-in's restart requests there);
    // the tests run on that thread.
    // The window test opens the plug-in's editor on Xvfb, where no window manager runs: JUCE 7
    // ends a process that is not an application on the first X error it sees there, so this
    // program passes for one.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
