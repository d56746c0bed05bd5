#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Every processor reads the user's presets file; the suite must never touch the real one.
    KorvaneOD::test::TemporaryHome home;

    // The parameter tree's timer and the processor's asynchronous latency report need a message
    // manager; the tests run on what is the message thread for them.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
