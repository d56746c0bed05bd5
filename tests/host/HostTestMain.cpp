#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The hosted plug-in talks to its host on the host's message thread (VST3 requires the
    // set-up calls there, and JUCE's host delivers the plug-in's restart requests there);
    // the tests run on that thread.
    // The window tests open the plug-in's editor on a bare Xvfb screen, where JUCE would end a
    // process that has no application object (an X BadAtom error) without this.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
