// The built VST3's own window in JUCE's VST3 host, on an X display (the host tests run under
// Xvfb): the host gets the pedal window at its stored size, not a generic parameter list, and it
// shows the pedal drawn from the resources bundle found where an installed plug-in looks for it.

#include "HostTestSupport.h"
#include "MissingTool.h"
#include "Screenshots.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace
{

using namespace KorvaneOD::hosttest;

TEST (Vst3Window, HostShowsThePedalWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        KORVANE_SKIP_FOR_MISSING_TOOL ("no X display (ctest runs the test under scripts/with-xvfb.sh where Xvfb is installed)");

    // An installed plug-in finds its resources in the user's data folder; give it a data folder
    // holding the build's bundle, and a home of its own for the settings and presets files.
    ScratchFolder scratch;
    const auto data = scratch.file ("data");
    ASSERT_TRUE (data.getChildFile ("Harrowick/KorvaneOD").createDirectory());
    ASSERT_TRUE (juce::File (KORVANE_RESOURCES_BUNDLE)
                     .createSymbolicLink (data.getChildFile ("Harrowick/KorvaneOD/KorvaneODResources.bundle"), true));
    ASSERT_EQ (setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1), 0);
    ASSERT_EQ (setenv ("HOME", scratch.file ("home").getFullPathName().toRawUTF8(), 1), 0);
    ASSERT_EQ (setenv ("XDG_CONFIG_HOME", scratch.file ("home/.config").getFullPathName().toRawUTF8(), 1), 0);

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->getName() == "VST3")
            format->findAllTypesForFile (found, vst3Bundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], kRate, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The pedal's navy enclosure fills the middle of the panel once the window has painted.
    juce::Image picture;
    int navy = 0;
    const auto showsPedal = [&]
    {
        picture = grabScreen (editor->getScreenBounds());
        navy = 0;
        for (int y = 200; y < juce::jmin (600, picture.getHeight()); y += 4)
            for (int x = 150; x < juce::jmin (390, picture.getWidth()); x += 4)
            {
                const auto c = picture.getPixelAt (x, y);
                navy += c.getBlue() > c.getRed() + 30 && c.getBlue() > 60 ? 1 : 0;
            }
        return navy > 3000;
    };
    runMessageLoopUntil (showsPedal);
    KorvaneOD::test::writeScreenshot (picture, "vst3-window.png");

    // Tall and Medium with no settings stored.
    EXPECT_EQ (editor->getWidth(), 540);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_GT (navy, 3000) << "the pedal is not shown (see build/screenshots/vst3-window.png)";

    editor.reset();
    instance.reset();
}

} // namespace
