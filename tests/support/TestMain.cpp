#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Every processor reads the user's presets file; the suite must never touch the real one.
    std::string home = "/tmp/korvane-tests-XXXXXX";
    const bool privateHome = mkdtemp (home.data()) != nullptr;

    if (privateHome)
    {
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }

    int result = 0;

    {
        // The parameter tree's timer and the processor's asynchronous latency report need a
        // message manager; the tests run on what is the message thread for them.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (privateHome)
        juce::File (home).deleteRecursively();

    return result;
}
