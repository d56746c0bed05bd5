// The VST3's window in JUCE's VST3 host, used for presets on an X screen (the suite runs
// host_tests under Xvfb) as a user uses it: real pointer clicks and typed keys through the X
// server (xdotool); what happened is read back from the screen, the host's view of the parameters
// and the presets file on disk. Skipped, saying why, where there is no X screen or no xdotool
// (failed where every tool is required, see MissingTool.h).

#include "FileSizeLimit.h"
#include "HostTestSupport.h"
#include "MissingTool.h"
#include "Screenshots.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#if ! defined (KORVANE_RESOURCES_BUNDLE)
 #error "KORVANE_RESOURCES_BUNDLE is defined by the build (tests/host/CMakeLists.txt)"
#endif

namespace
{

using namespace KorvaneOD::hosttest;
using namespace KorvaneOD::test::grid;

/** What a block of the plug-in's output was: the pedal, or the input delayed by the latency, bit
    for bit, or something between (a fade). */
enum class Heard { pedal, dry, mixed };

void PrintTo (Heard heard, std::ostream* os)
{
    *os << (heard == Heard::pedal ? "the pedal" : heard == Heard::dry ? "the dry input, delayed" : "a mix");
}

class Vst3WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const auto why = whyWindowsCannotBeDriven(); why.isNotEmpty())
            KORVANE_SKIP_FOR_MISSING_TOOL (why);

        // A home of our own: settings and presets start from nothing, and the build tree's
        // resources bundle sits where an installed one would be. The plug-in reads these once,
        // when it is first loaded in this process.
        home = scratch.file ("home");
        const auto data = home.getChildFile (".local/share");
        ASSERT_TRUE (data.getChildFile ("Harrowick/KorvaneOD").createDirectory().wasOk());
        ASSERT_TRUE (juce::File (KORVANE_RESOURCES_BUNDLE)
                         .createSymbolicLink (data.getChildFile ("Harrowick/KorvaneOD/KorvaneODResources.bundle"), true));
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);

        formats.addDefaultFormats();
        for (auto* f : formats.getFormats())
            if (f->getName() == "VST3")
                vst3 = f;
        ASSERT_NE (vst3, nullptr);

        juce::OwnedArray<juce::PluginDescription> found;
        vst3->findAllTypesForFile (found, vst3Bundle().getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found[0];
    }

    /** Where the plug-in keeps its settings; a test may point it somewhere unwritable first. */
    virtual juce::File configHome() const { return home.getChildFile (".config"); }

    juce::File presetsFile() const { return configHome().getChildFile ("Harrowick/KorvaneOD/presets.xml"); }

    /** A plug-in instance with its editor open in a window of its own at `topLeft`. */
    struct Opened
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    Opened open (juce::Point<int> topLeft)
    {
        Opened o;
        juce::String error;
        o.instance = formats.createPluginInstance (description, kRate, 256, error);
        EXPECT_NE (o.instance, nullptr) << error;
        if (o.instance == nullptr)
            return o;

        o.editor.reset (o.instance->createEditor());
        EXPECT_NE (o.editor, nullptr);
        if (o.editor == nullptr)
            return o;

        o.editor->setTopLeftPosition (topLeft);
        o.editor->addToDesktop (0);
        o.editor->setVisible (true);
        if (! waitForPedal (*o.editor))
        {
            keepImage (grab (*o.editor), "no-pedal");
            ADD_FAILURE() << "the window never showed the pedal (picture: build/screenshots/vst3-no-pedal.png)";
        }
        return o;
    }

    static juce::Image grab (const juce::AudioProcessorEditor& editor)
    {
        return grabScreen (editor.getScreenBounds());
    }

    /** Keeps a picture of the window for a person to look at: build/screenshots/vst3-<name>.png. */
    void keep (const juce::AudioProcessorEditor& editor, const juce::String& name)
    {
        runMessageLoopUntil ([] { return false; }, 200); // the plug-in paints on the host's message thread
        keepImage (grab (editor), name);
    }

    static void keepImage (const juce::Image& image, const juce::String& name)
    {
        KorvaneOD::test::writeScreenshot (image, "vst3-" + name + ".png");
    }

    std::vector<std::pair<juce::String, juce::Image>> pictures;

    bool waitForPedal (juce::AudioProcessorEditor& editor)
    {
        return runMessageLoopUntil ([&] { return navyShare (grab (editor)) >= 0.2; }, kReactMs);
    }

    /** Waits until the window shows a change in an area since the picture `from`: a dialog or a
        menu open, a mark shown. Typing is sent only after it, to what the window then shows. */
    static bool showsChange (const juce::AudioProcessorEditor& editor, const juce::Image& from, Area area)
    {
        return runMessageLoopUntil ([&] { return changed (from, grab (editor), area); }, kReactMs);
    }

    /** Waits until an area of the window looks again as in the picture `from`: a dialog closed. */
    static bool showsAsIn (const juce::AudioProcessorEditor& editor, const juce::Image& from, Area area)
    {
        return runMessageLoopUntil ([&] { return ! changed (from, grab (editor), area); }, kReactMs);
    }

    /** Clicks a top-bar control of a window, wherever the window is and whatever its size. */
    static bool click (const juce::AudioProcessorEditor& editor, Point at)
    {
        const bool done = clickAt (onScreen (editor.getScreenBounds(), at));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return done;
    }

    static std::map<juce::String, float> values (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, float> v;
        for (auto* p : instance.getParameters())
            v[p->getName (1024)] = p->getValue();
        return v;
    }

    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (1024) == name)
                return p;
        return nullptr;
    }

    bool presetsFileHolds (const juce::String& name) const
    {
        return KorvaneOD::hosttest::presetsFileHolds (presetsFile(), name);
    }

    ScratchFolder scratch;
    juce::File home;
    juce::AudioPluginFormatManager formats;
    juce::AudioPluginFormat* vst3 = nullptr;
    juce::PluginDescription description;
};

// Stepping, saving through the dialog with typed keys, finding the preset in a second instance's
// menu, deleting it there, and closing a window while its menu is open.
TEST_F (Vst3WindowTest, PresetsThroughTheWindowWithPointerAndKeys)
{
    auto first = open ({ 0, 0 });
    ASSERT_NE (first.editor, nullptr);
    const auto defaults = values (*first.instance);

    // Next from nothing loads the first factory preset; previous from there goes back to Default.
    ASSERT_TRUE (click (*first.editor, kNext));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return values (*first.instance) != defaults; }, kReactMs))
        << "clicking the next arrow loaded no preset";
    ASSERT_TRUE (click (*first.editor, kPrevious));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return values (*first.instance) == defaults; }, kReactMs))
        << "clicking the previous arrow did not go back to Default";

    // A sound of our own, set as a host sets it, then saved under a typed name.
    auto* gain = parameter (*first.instance, "Gain");
    ASSERT_NE (gain, nullptr);
    const auto unchanged = grab (*first.editor);
    gain->setValueNotifyingHost (0.8125f);
    ASSERT_TRUE (showsChange (*first.editor, unchanged, kNameText)) << "the window did not mark the change";

    const auto marked = grab (*first.editor);
    ASSERT_TRUE (click (*first.editor, kSave));
    ASSERT_TRUE (showsChange (*first.editor, marked, kDialogTitle)) << "SAVE opened no dialog";
    ASSERT_TRUE (xdotool ("type --delay 20 'Road Test'"));
    keep (*first.editor, "save-dialog");
    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return presetsFileHolds ("Road Test"); }, kReactMs))
        << "no \"Road Test\" in " << presetsFile().getFullPathName() << ":\n" << presetsFile().loadFileAsString();

    // A second instance lists it last in its preset menu: choose the last row with the keyboard.
    auto second = open ({ 600, 0 });
    ASSERT_NE (second.editor, nullptr);
    auto* secondGain = parameter (*second.instance, "Gain");
    ASSERT_NE (secondGain, nullptr);
    EXPECT_NE (secondGain->getValue(), 0.8125f);

    const auto menuClosed = grab (*second.editor);
    ASSERT_TRUE (click (*second.editor, kPresetName));
    ASSERT_TRUE (showsChange (*second.editor, menuClosed, kUnderPresetBox)) << "the preset menu did not open";
    ASSERT_TRUE (xdotool ("key Up"));
    keep (*second.editor, "preset-menu");
    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return std::abs (secondGain->getValue() - 0.8125f) < 1.0e-4f; }, kReactMs))
        << "the last row of the second window's preset menu did not load \"Road Test\" (Gain "
        << secondGain->getValue() << ")";

    // Delete it there, confirming with Return.
    const auto loaded = grab (*second.editor);
    ASSERT_TRUE (click (*second.editor, kDelete));
    ASSERT_TRUE (showsChange (*second.editor, loaded, kDialogTitle)) << "DELETE opened no dialog";
    keep (*second.editor, "delete-dialog");
    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return presetsFile().existsAsFile() && ! presetsFileHolds ("Road Test"); }, kReactMs))
        << "\"Road Test\" is still in " << presetsFile().getFullPathName();

    // Close the first window with its preset menu open; the menu's late result must find nothing
    // to act on, and the instance carries on: its sound is as it was, and it still plays and
    // follows the host's changes.
    const auto kept = values (*first.instance);
    const auto firstMenuClosed = grab (*first.editor);
    ASSERT_TRUE (click (*first.editor, kPresetName));
    ASSERT_TRUE (showsChange (*first.editor, firstMenuClosed, kUnderPresetBox)) << "the preset menu did not open";
    first.editor.reset();
    runMessageLoopUntil ([] { return false; }, 500);
    xdotool ("key Escape");
    runMessageLoopUntil ([] { return false; }, 300);
    EXPECT_EQ (values (*first.instance), kept);

    const auto play = [&instance = *first.instance]
    {
        auto block = testSignal (4096);
        juce::MidiBuffer midi;
        instance.processBlock (block, midi);
        return block.getRMSLevel (0, 0, block.getNumSamples());
    };
    auto* volume = parameter (*first.instance, "Volume");
    ASSERT_NE (volume, nullptr);
    first.instance->prepareToPlay (kRate, 4096);
    play(); // past the latency and the start
    const auto before = play();
    volume->setValueNotifyingHost (volume->getValue() > 0.5f ? 0.1f : 0.9f);
    play(); // the glide to the new value
    const auto after = play();
    first.instance->releaseResources();
    EXPECT_GT (before, 0.001f) << "the instance no longer plays";
    EXPECT_GT (std::abs (juce::Decibels::gainToDecibels (after / before)), 6.0f)
        << "the instance no longer follows its Volume (output level " << before << ", then " << after << ")";

    second.editor.reset();
    runMessageLoopUntil ([] { return false; }, 100);
}

// A presets file that cannot be written: saving a new name keeps the dialog open with its error
// line, replacing and deleting end in the problem dialog, and the file on disk stays as it was.
TEST_F (Vst3WindowTest, UnwritablePresetsFileInTheWindow)
{
    auto opened = open ({ 0, 0 });
    ASSERT_NE (opened.editor, nullptr);
    auto& editor = *opened.editor;

    auto* gain = parameter (*opened.instance, "Gain");
    ASSERT_NE (gain, nullptr);

    // Two user presets while the file can be written; the second stays loaded.
    const auto noDialog = grab (editor);
    for (const auto* name : { "Mine", "Also Mine" })
    {
        ASSERT_TRUE (showsAsIn (editor, noDialog, kDialogEdge)) << "a dialog is still open";
        const auto shown = grab (editor);
        gain->setValueNotifyingHost (gain->getValue() > 0.6f ? 0.3f : 0.8125f);
        ASSERT_TRUE (showsChange (editor, shown, kNameText)) << "the window did not mark the change";
        const auto marked = grab (editor);
        ASSERT_TRUE (click (editor, kSave));
        ASSERT_TRUE (showsChange (editor, marked, kDialogTitle)) << "SAVE opened no dialog";
        ASSERT_TRUE (xdotool (juce::String ("type --delay 20 '") + name + "'"));
        ASSERT_TRUE (xdotool ("key Return"));
        ASSERT_TRUE (runMessageLoopUntil ([&] { return presetsFileHolds (name); }, kReactMs)) << name;
    }
    ASSERT_TRUE (showsAsIn (editor, noDialog, kDialogEdge)) << "the save dialog is still open";
    const auto before = presetsFile().loadFileAsString();
    juce::Image picture;
    const auto pictureChanges = [&] (const juce::Image& from, std::initializer_list<Area> areas, bool dialogShown)
    {
        return runMessageLoopUntil ([&]
        {
            picture = grab (editor);
            for (const auto& area : areas)
                if (! changed (from, picture, area))
                    return false;
            return ! dialogShown || ! changed (from, picture, kDialogEdge);
        }, kReactMs);
    };

    {
        const KorvaneOD::test::FileSizeLimit noWrites (0);

        // A new name: the dialog stays, with its error line.
        ASSERT_TRUE (click (editor, kSave));
        ASSERT_TRUE (showsChange (editor, noDialog, kDialogTitle)) << "SAVE opened no dialog";
        const auto empty = grab (editor);
        ASSERT_TRUE (xdotool ("type --delay 20 'Other'"));
        ASSERT_TRUE (showsChange (editor, empty, kTextField)) << "the typed name does not show";
        const auto typed = grab (editor);
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (pictureChanges (typed, { kErrorLine }, false)) << "no error line under the name";
        pictures.push_back ({ "unwritable-save", picture });
        ASSERT_TRUE (xdotool ("key Escape"));
        ASSERT_TRUE (showsAsIn (editor, noDialog, kDialogEdge)) << "Escape did not close the save dialog";

        // The other user preset's name: the replace question, then the problem dialog.
        ASSERT_TRUE (click (editor, kSave));
        ASSERT_TRUE (showsChange (editor, noDialog, kDialogTitle)) << "SAVE opened no dialog";
        const auto saveDialog = grab (editor);
        ASSERT_TRUE (xdotool ("type --delay 20 'Mine'"));
        ASSERT_TRUE (xdotool ("key Return"));
        ASSERT_TRUE (showsChange (editor, saveDialog, kDialogTitle)) << "no question about replacing \"Mine\"";
        const auto question = grab (editor);
        pictures.push_back ({ "unwritable-replace-question", question });
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (pictureChanges (question, { kDialogTitle, kCancelButton }, true))
            << "replacing did not end in a dialog of another title without CANCEL";
        pictures.push_back ({ "unwritable-replace-problem", picture });
        ASSERT_TRUE (xdotool ("key Return"));
        ASSERT_TRUE (showsAsIn (editor, noDialog, kDialogEdge)) << "Return did not close the problem dialog";

        // Deleting the loaded one: the delete question, then the problem dialog.
        ASSERT_TRUE (click (editor, kDelete));
        ASSERT_TRUE (showsChange (editor, noDialog, kDialogTitle)) << "DELETE opened no dialog";
        const auto deleteQuestion = grab (editor);
        pictures.push_back ({ "unwritable-delete-question", deleteQuestion });
        ASSERT_TRUE (xdotool ("key Return"));
        EXPECT_TRUE (pictureChanges (deleteQuestion, { kDialogTitle, kCancelButton }, true))
            << "deleting did not end in a dialog of another title without CANCEL";
        pictures.push_back ({ "unwritable-delete-problem", picture });
        ASSERT_TRUE (xdotool ("key Return"));
        ASSERT_TRUE (showsAsIn (editor, noDialog, kDialogEdge)) << "Return did not close the problem dialog";
    }

    for (const auto& [name, image] : pictures)
        keepImage (image, name);

    EXPECT_EQ (presetsFile().loadFileAsString(), before) << "the presets file changed while it could not be written";
}

// The footswitch, clicked with the pointer, bypasses the sound in the host: the output becomes the
// input delayed by the latency, bit for bit, and the lamp goes dark; a second click brings the
// pedal back.
TEST_F (Vst3WindowTest, FootswitchClickBypassesTheSound)
{
    auto opened = open ({ 0, 0 });
    ASSERT_NE (opened.editor, nullptr);
    auto& instance = *opened.instance;
    auto& editor = *opened.editor;

    constexpr int block = 256;
    instance.prepareToPlay (kRate, block);
    const int latency = instance.getLatencySamples();
    ASSERT_GT (latency, 0);

    // A steady tone, kept so that each block can be compared with the input `latency` earlier.
    std::vector<float> played[2];
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto render = [&] (int blocks)
    {
        Heard heard = Heard::mixed;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const auto t = (double) played[c].size() / kRate;
                    played[c].push_back ((float) ((c == 0 ? 0.4 : 0.3) * std::sin (6.283185307179586 * (c == 0 ? 196.0 : 311.0) * t)));
                    buffer.setSample (c, i, played[c].back());
                }

            instance.processBlock (buffer, midi);

            bool exact = true;
            float largest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const auto source = (long long) played[c].size() - block + i - latency;
                    const float dry = source >= 0 ? played[c][(size_t) source] : 0.0f;
                    exact = exact && buffer.getSample (c, i) == dry;
                    largest = std::max (largest, std::abs (buffer.getSample (c, i) - dry));
                }
            heard = exact ? Heard::dry : (largest > 0.05f ? Heard::pedal : Heard::mixed);
        }
        return heard;
    };

    const auto footswitch = kFootswitch;
    const auto lamp = kLamp;

    EXPECT_EQ (render (40), Heard::pedal);
    keep (editor, "pedal-on");
    const auto on = grab (editor);

    // The click reaches the window as an X event, and the lamp is drawn after the switch has
    // changed the parameter: once the lamp shows it, the sound must too.
    ASSERT_TRUE (click (editor, footswitch));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return differingPixels (on, grab (editor), lamp) > 100; }))
        << "the lamp did not change (build/screenshots/vst3-footswitch-bypassed.png)";
    EXPECT_EQ (render (5), Heard::dry) << "clicking the footswitch did not bypass the sound";
    keep (editor, "footswitch-bypassed");

    ASSERT_TRUE (click (editor, footswitch));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return differingPixels (on, grab (editor), lamp) < 10; })) << "the lamp did not light again";
    EXPECT_EQ (render (5), Heard::pedal) << "clicking the footswitch again did not bring the pedal back";

    instance.releaseResources();
}

} // namespace
