// The Standalone app's pedal window, used for presets on an X screen (the suite runs host_tests
// under Xvfb) as a person uses it: two app processes sharing a home of their own, real pointer
// clicks and typed keys through the X server (xdotool). What happened is read back from the
// screen, from the app's windows and from the presets file the two apps share; the keys the
// pedal window must leave to itself, a save under a file-size limit and a damaged settings file
// are here too. Skipped, saying why, where there is no X screen or no xdotool (failed where every
// tool is required, see MissingTool.h).

#include "ChildProcess.h"
#include "HostTestSupport.h"
#include "MissingTool.h"
#include "Screenshots.h"
#include "StandaloneSettingsFiles.h"
#include "WindowDriving.h"
#include "plugin/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KORVANE_STANDALONE
 #error "KORVANE_STANDALONE is defined by the build (tests/host/CMakeLists.txt)"
#endif

namespace
{

using namespace KorvaneOD::hosttest;
using namespace KorvaneOD::test::grid;
using KorvaneOD::test::ChildProcess;
using KorvaneOD::ui::art::Asset;

/** The Volume knob, whose picture shows its value. */
constexpr Area kVolumeKnob = areaOf (Asset::knobVolume);

/** Keeps a picture for a person to look at: build/screenshots/<name>.png. */
void keep (const juce::Image& picture, const juce::String& name)
{
    KorvaneOD::test::writeScreenshot (picture, name + ".png");
}

bool waitFor (const std::function<bool()>& done)
{
    return runMessageLoopUntil (done, kReactMs);
}

/** The plug-in's state with the Volume knob at this value, as JUCE's Standalone app keeps it in
    its settings file ("filterState": the state's bytes in the framework's base-64 text). */
juce::String pluginStateWithVolume (double volume)
{
    juce::XmlElement state ("Parameters");
    auto* parameter = state.createNewChildElement ("PARAM");
    parameter->setAttribute ("id", KorvaneOD::ids::kVolume);
    parameter->setAttribute ("value", volume);
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (state, bytes);
    return bytes.toBase64Encoding();
}

/** Whether a grid area of two pictures differs in more than a few pixels: enough for a knob's
    pointer or a name's mark, which `changed` may take for too small a part of the area. */
bool differs (const juce::Image& a, const juce::Image& b, Area area, float step = 0.15f)
{
    return differingPixels (a, b, area, step) >= 8;
}

class StandaloneWindowTest : public ::testing::Test
{
protected:
    /** One running app and where its pedal window lies on the screen. */
    struct App
    {
        std::unique_ptr<ChildProcess> process;
        juce::Rectangle<int> panel;

        /** Its window, looked up each time: while it starts, the app may make its window anew
            (in the same place), and a request to a window that has gone would reach nobody. */
        XWindowId window() const
        {
            const auto shown = shownWindowsOf ((int) process->id(), "Korvane OD");
            return shown.size() == 1 ? shown.front() : 0;
        }

        juce::Image picture() const { return grabScreen (panel); }
        bool running() const { return ! process->waitFor (std::chrono::milliseconds (0)).has_value(); }
        /** Clicks a point of the pedal window. With no window manager to give the window the
            focus when it is clicked, the click does that first: without it the other app keeps the
            keyboard, and a menu opened here closes itself at once. */
        bool click (Point at) const { return focusWindow (window()) && clickAt (onScreen (panel, at)); }
    };

    void SetUp() override
    {
        if (const auto why = whyWindowsCannotBeDriven(); why.isNotEmpty())
            KORVANE_SKIP_FOR_MISSING_TOOL (why);

        // A home of our own, shared by the apps this test starts: settings and presets start from
        // nothing and the user's are never touched. The build-tree app finds the resources
        // bundle beside itself.
        home = scratch.file ("home");
        ASSERT_TRUE (home.getChildFile (".config").createDirectory().wasOk());
        closeRequests = std::make_unique<CloseRequestAtoms>();
        ASSERT_TRUE (closeRequests->known());
        environment = KorvaneOD::test::environmentWith ({}, {
            "HOME=" + home.getFullPathName().toStdString(),
            "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString(),
            "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName().toStdString(),
            "JACK_NO_START_SERVER=1" });
    }

    juce::File presetsFile() const { return home.getChildFile (".config/Harrowick/KorvaneOD/presets.xml"); }

    /** Starts the app and waits for its window, which it then moves to topLeft; null (with the
        failure reported) when the window never shows the pedal. A launcher, if given, is a
        command that runs the app in the same process (as prlimit does). */
    std::unique_ptr<App> start (const juce::String& name, juce::Point<int> topLeft, std::vector<std::string> launcher = {})
    {
        auto app = std::make_unique<App>();
        const auto log = scratch.file (name).getFullPathName().toStdString();
        launcher.push_back (KORVANE_STANDALONE);
        app->process = std::make_unique<ChildProcess> (launcher, environment, log);
        if (! app->process->started())
        {
            ADD_FAILURE() << "cannot start " << KORVANE_STANDALONE;
            return {};
        }

        // Its window, side by side with the other app's, as a person would drag them. While it
        // starts, the app may still place its window itself, so the window is moved again until
        // it stays and shows the pedal.
        juce::Rectangle<int> frame;
        const auto placed = [&] {
            const auto window = app->window();
            frame = window != 0 ? screenBounds (window) : juce::Rectangle<int>();
            if (frame.isEmpty())
                return false;
            if (frame.getTopLeft() != topLeft)
            {
                moveWindow (window, topLeft);
                return false;
            }
            app->panel = panelIn (frame);
            return ! app->panel.isEmpty() && navyShare (app->picture()) >= 0.2;
        };

        if (! waitFor ([&] { return placed() || ! app->running(); }) || ! app->running())
        {
            if (! frame.isEmpty())
                keep (grabScreen (frame), "standalone-no-pedal");
            ADD_FAILURE() << "the " << name << " app (" << (app->running() ? "running" : "ended") << ") never showed the pedal in a "
                          << frame.getWidth() << "x" << frame.getHeight() << " window at " << frame.getX() << "," << frame.getY()
                          << ", to be at " << topLeft.x << "," << topLeft.y
                          << " (build/screenshots/standalone-no-pedal.png); stderr:\n" << KorvaneOD::test::readFile (log + ".err");
            return {};
        }
        return app;
    }

    /** Closes the app's window as a window manager's close button does, which quits the app, and
        waits for it to end: empty when it ended with exit status 0, else what happened.
        The pointer moves over the window meanwhile, as a hand does after the click: JUCE's X event
        loop may take the request off the connection while painting and handle it only when the
        next X event reaches the app, which on a bare X server may never come by itself. */
    static juce::String closeAndWait (App& app)
    {
        if (! askToClose (app.window()))
            return "no window to close";

        const auto inside = app.panel.getCentre();
        int moves = 0;
        std::optional<int> status;
        waitFor ([&] {
            status = app.process->waitFor (std::chrono::milliseconds (50));
            if (! status)
                xdotool ("mousemove " + juce::String (inside.x + (++moves % 2)) + " " + juce::String (inside.y));
            return status.has_value();
        });

        return status ? howItEnded (*status) : "it still runs";
    }

    /** Empty for exit status 0, else how a process ended, from its wait status. */
    static juce::String howItEnded (int status)
    {
        if (WIFSIGNALED (status))
            return "it died of signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (::strsignal (WTERMSIG (status))) + ")";
        return WEXITSTATUS (status) == 0 ? juce::String() : "exit status " + juce::String (WEXITSTATUS (status));
    }

    /** JUCE's Standalone window frames the pedal window: its title bar with the Options button and
        the notice that audio input is muted above it, a frame as wide below as at the sides. With no
        settings stored, the pedal window has the tall panel's size. Empty if the frame is smaller. */
    static juce::Rectangle<int> panelIn (juce::Rectangle<int> frame)
    {
        const int width = (int) kWidth, height = (int) kHeight, side = (frame.getWidth() - width) / 2;
        const juce::Rectangle<int> panel { frame.getX() + side, frame.getBottom() - side - height, width, height };
        return side >= 0 && panel.getY() >= frame.getY() ? panel : juce::Rectangle<int>();
    }

    /** Moves the pointer off every window (into the corner of the screen, clear of where the apps'
        windows are put), so no control under it is drawn highlighted. */
    static void parkPointer()
    {
        xdotool ("mousemove 1910 1190");
    }

    bool presetsFileHolds (const juce::String& name) const
    {
        return KorvaneOD::hosttest::presetsFileHolds (presetsFile(), name);
    }

    /** Windows of the app with JUCE's title of its audio settings. */
    static size_t audioSettingsWindows (const App& app)
    {
        return shownWindowsOf ((int) app.process->id(), "Audio/MIDI Settings").size();
    }

    /** The "Settings..." button of JUCE's notice that audio input is muted, the 30 pixels above
        the pedal window: 70 wide, 5 in from the right and from the notice's edges. */
    static juce::Point<int> noticeSettingsButton (const App& app)
    {
        return { app.panel.getRight() - 5 - 35, app.panel.getY() - 15 };
    }

    std::unique_ptr<CloseRequestAtoms> closeRequests;
    ScratchFolder scratch;
    juce::File home;
    std::vector<std::string> environment;
};

// Stepping, saving through the dialog with typed keys, finding the preset in a second app's menu,
// deleting it there, closing a window with its preset menu open, and quitting.
TEST_F (StandaloneWindowTest, PresetsThroughTheWindowWithPointerAndKeys)
{
    auto first = start ("first", { 40, 120 });
    ASSERT_NE (first, nullptr);
    parkPointer();
    const auto atDefault = first->picture();
    keep (atDefault, "standalone-default");

    // Next from Default shows another preset; previous brings Default back as it was.
    ASSERT_TRUE (first->click (kNext));
    parkPointer();
    EXPECT_TRUE (waitFor ([&] { return differs (atDefault, first->picture(), kNameText); })) << "the next arrow changed no name";
    keep (first->picture(), "standalone-next");
    ASSERT_TRUE (first->click (kPrevious));
    parkPointer();
    EXPECT_TRUE (waitFor ([&] { return differingPixels (atDefault, first->picture(), kNameText) == 0; }))
        << "the previous arrow did not bring Default back";

    // A sound of our own: the Volume knob dragged up as a hand would; the name gets its mark.
    const auto volume = onScreen (first->panel, kVolume);
    juce::String drag = "mousemove " + juce::String (volume.x) + " " + juce::String (volume.y) + " mousedown 1";
    for (int step = 1; step <= 8; ++step)
        drag << " mousemove " << volume.x << " " << (volume.y - 8 * step);
    ASSERT_TRUE (xdotool (drag + " mouseup 1"));
    parkPointer();
    EXPECT_TRUE (waitFor ([&] {
        const auto now = first->picture();
        return differs (atDefault, now, kVolumeKnob) && differs (atDefault, now, kNameText);
    })) << "dragging Volume turned no knob or set no changed mark";
    const auto changedDefault = first->picture();

    // Saved under a typed name.
    ASSERT_TRUE (first->click (kSave));
    EXPECT_TRUE (waitFor ([&] { return changed (changedDefault, first->picture(), kDialogTitle); })) << "SAVE opened no dialog";
    const auto emptyDialog = first->picture();
    ASSERT_TRUE (xdotool ("type --delay 20 'Road Test'"));
    EXPECT_TRUE (waitFor ([&] { return differs (emptyDialog, first->picture(), kTextField); })) << "the typed name does not show";
    keep (first->picture(), "standalone-save-dialog");
    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (waitFor ([&] { return presetsFileHolds ("Road Test"); }))
        << "no \"Road Test\" in " << presetsFile().getFullPathName() << ":\n" << presetsFile().loadFileAsString();
    parkPointer();
    EXPECT_TRUE (waitFor ([&] {
        const auto now = first->picture();
        return ! changed (changedDefault, now, kDialogTitle) && differs (changedDefault, now, kNameText)
            && differs (atDefault, now, kDeleteLabel);
    })) << "after saving, the dialog stays, the name is unchanged or DELETE is not enabled";
    keep (first->picture(), "standalone-saved");

    // A second app, sharing the home, starts at Default and lists the preset last in its menu:
    // choose the last row with the keyboard, and it shows what the first window shows.
    auto second = start ("second", { 1000, 120 });
    ASSERT_NE (second, nullptr);
    parkPointer();
    EXPECT_TRUE (waitFor ([&] { return differingPixels (atDefault, second->picture(), kNameText) == 0; }))
        << "the second app does not start at Default";

    const auto beforeMenu = second->picture();
    ASSERT_TRUE (second->click (kPresetName));
    EXPECT_TRUE (waitFor ([&] { return changed (beforeMenu, second->picture(), kUnderPresetBox); }))
        << "the second window's preset menu did not open";
    const auto menuOpen = second->picture();
    ASSERT_TRUE (xdotool ("key Up"));
    // The menu's highlight is a slight shade.
    EXPECT_TRUE (waitFor ([&] { return differs (menuOpen, second->picture(), { 0, 0, (int) kWidth, (int) kHeight }, 0.01f); }))
        << "the Up key highlighted no row";
    keep (second->picture(), "standalone-preset-menu");
    ASSERT_TRUE (xdotool ("key Return"));
    parkPointer();
    EXPECT_TRUE (waitFor ([&] {
        const auto a = first->picture(), b = second->picture();
        return differingPixels (a, b, kNameText) == 0 && differingPixels (a, b, kVolumeKnob) == 0
            && differingPixels (a, b, kDeleteLabel) == 0;
    })) << "the last row of the second window's menu did not load \"Road Test\" as the first window shows it";
    keep (second->picture(), "standalone-second-loaded");

    // Deleted there, confirming with Return: gone from the file; both windows show Default with
    // the changed mark, and DELETE disabled, as the values stay.
    const auto loaded = second->picture();
    ASSERT_TRUE (second->click (kDelete));
    EXPECT_TRUE (waitFor ([&] { return changed (loaded, second->picture(), kDialogTitle); })) << "DELETE opened no dialog";
    keep (second->picture(), "standalone-delete-dialog");
    ASSERT_TRUE (xdotool ("key Return"));
    EXPECT_TRUE (waitFor ([&] { return presetsFile().existsAsFile() && ! presetsFileHolds ("Road Test"); }))
        << "\"Road Test\" is still in " << presetsFile().getFullPathName();
    parkPointer();
    for (const auto* app : { second.get(), first.get() })
        EXPECT_TRUE (waitFor ([&] {
            const auto now = app->picture();
            return differingPixels (changedDefault, now, kNameText) == 0 && differingPixels (atDefault, now, kDeleteLabel) == 0;
        })) << (app == first.get() ? "the first" : "the second") << " window does not show the deletion";
    keep (first->picture(), "standalone-first-after-delete");

    // The first window closed with its preset menu open, as a window manager's close button does:
    // the app ends cleanly, and the other carries on.
    const auto beforeClose = first->picture();
    ASSERT_TRUE (first->click (kPresetName));
    EXPECT_TRUE (waitFor ([&] { return changed (beforeClose, first->picture(), kUnderPresetBox); }))
        << "the first window's preset menu did not open";
    keep (first->picture(), "standalone-menu-at-close");
    const auto firstEnd = closeAndWait (*first);
    EXPECT_TRUE (firstEnd.isEmpty()) << "closing the window with its menu open: " << firstEnd;
    EXPECT_TRUE (second->running()) << "the second app ended with the first";
    parkPointer();
    EXPECT_GE (navyShare (second->picture()), 0.2);

    // Asked to quit, the second app ends cleanly too.
    const auto secondEnd = closeAndWait (*second);
    EXPECT_TRUE (secondEnd.isEmpty()) << "quitting the second app: " << secondEnd;
    EXPECT_FALSE (presetsFileHolds ("Road Test"));
}

// The pedal window takes keys only in its dialogs. A click on the panel (beside the pedal, or on
// a trim's value box) used to hand the keyboard to the "Settings..." button of JUCE's notice above
// it, so that Return opened the audio settings; Tab reached it as well. Each case clicks, types its
// keys, then clicks the next arrow: that click is handled after the keys and is ignored while
// a settings window is open, so once the name has changed no settings window opened.
TEST_F (StandaloneWindowTest, KeysOnThePedalWindowDoNotOpenTheAudioSettings)
{
    auto app = start ("keys", { 40, 120 });
    ASSERT_NE (app, nullptr);
    parkPointer();
    const auto atDefault = app->picture();

    const auto clickTypeAndStep = [&] (Point at, const char* keys)
    {
        parkPointer();
        const auto before = app->picture();
        ASSERT_TRUE (app->click (at));
        ASSERT_TRUE (xdotool (juce::String ("key --delay 50 ") + keys));
        ASSERT_TRUE (app->click (kNext));
        parkPointer();
        const bool stepped = waitFor ([&] { return differs (before, app->picture(), kNameText); });
        keep (grabScreen (screenBounds (app->window())), "standalone-after-keys");
        EXPECT_EQ (audioSettingsWindows (*app), 0u) << "the keys opened JUCE's audio settings";
        ASSERT_TRUE (stepped) << "the next arrow did not answer after the keys";
    };

    const struct { const char* where; Point at; const char* keys; } cases[] = {
        { "beside the pedal", kBesidePedal, "Return" },
        { "on the Input trim's value box", kInputValue, "Return" },
        { "beside the pedal", kBesidePedal, "Tab Return" },
        { "beside the pedal", kBesidePedal, "Tab Tab Return" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.where) + ", then " + c.keys);
        clickTypeAndStep (c.at, c.keys);
        if (HasFatalFailure())
            return;
    }

    // "Reset to default state", the last item of the Options menu in JUCE's title bar, builds the
    // frame's content anew, with a new notice: its button keeps away from the keys as well. The
    // reset plug-in shows Default again.
    // JUCE puts the Options button at (8, 6) in the title bar, 60 wide; its menu opens below it.
    const auto frame = screenBounds (app->window()).getPosition();
    const juce::Rectangle<int> underOptions { frame.x + 40, frame.y + 20, 200, 100 };
    constexpr Area wholePicture { 0, 0, (int) kWidth, (int) kHeight };
    const auto withoutMenu = grabScreen (underOptions);
    ASSERT_TRUE (focusWindow (app->window()) && clickAt (frame + juce::Point<int> (38, 13)));
    EXPECT_TRUE (waitFor ([&] { return differingPixels (withoutMenu, grabScreen (underOptions), wholePicture) > 200; }))
        << "the Options button opened no menu";
    const auto menuShown = grabScreen (underOptions);
    ASSERT_TRUE (xdotool ("key Up"));
    EXPECT_TRUE (waitFor ([&] { return differingPixels (menuShown, grabScreen (underOptions), wholePicture, 0.02f) > 20; }))
        << "the Up key highlighted no item of the Options menu";
    ASSERT_TRUE (xdotool ("key Return"));
    parkPointer();
    const bool reset = waitFor ([&] { return differingPixels (atDefault, app->picture(), kNameText) == 0; });
    keep (grabScreen (screenBounds (app->window())), "standalone-after-reset");
    ASSERT_TRUE (reset) << "the plug-in was not reset";
    {
        SCOPED_TRACE ("after a reset, beside the pedal, then Return");
        clickTypeAndStep (kBesidePedal, "Return");
    }

    // The notice's button still opens the settings for the pointer.
    ASSERT_TRUE (clickAt (noticeSettingsButton (*app)));
    EXPECT_TRUE (waitFor ([&] { return audioSettingsWindows (*app) == 1; })) << "the notice's Settings... button opened nothing";
    keep (grabScreen (screenBounds (app->window())), "standalone-audio-settings");
}

// JUCE's settings file of the app (audio device, window place), damaged or hostile: files the
// framework's parser looped on for ever at every start (in the file, or in the audio device's
// state the file holds as text), one that took it out of stack, one too large for our reader that
// was left to JUCE's, a FIFO that JUCE blocked on, and one that is no XML document at all. The
// app starts and shows its window either way, and quits cleanly; what could not be read is kept
// aside as it was, and what JUCE writes at the end holds none of what hung or crashed it.
TEST_F (StandaloneWindowTest, DamagedSettingsFilesNeitherStopTheAppNorAreLost)
{
    namespace hostile = KorvaneOD::test::standaloneSettings;
    const auto settings = home.getChildFile (".config/Korvane OD.settings");
    const auto aside = settings.getSiblingFile ("Korvane OD.settings.unreadable");
    const auto settingsPath = settings.getFullPathName().toStdString();
    const auto asidePath = aside.getFullPathName().toStdString();

    // No bytes: a FIFO.
    const struct { const char* name; std::optional<std::string> bytes; bool keptAside; } cases[] = {
        { "processing instruction then text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><?x?>t</PROPERTIES>", false },
        { "cut short", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP", true },
        { "audio setup that loops JUCE's parser", hostile::audioSetupThatLoops(), false },
        { "audio setup nested too deep", hostile::audioSetupNestedTooDeep(), true },
        { "larger than the limit", hostile::largerThanTheLimit(), true },
        { "a FIFO", std::nullopt, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ::unlink (asidePath.c_str());
        ::unlink (settingsPath.c_str());
        if (c.bytes)
            ASSERT_TRUE (settings.replaceWithData (c.bytes->data(), c.bytes->size()));
        else
            ASSERT_EQ (::mkfifo (settingsPath.c_str(), 0644), 0);

        auto app = start ("settings", { 40, 120 });
        ASSERT_NE (app, nullptr);
        EXPECT_EQ (closeAndWait (*app), "");

        struct stat kept {};
        EXPECT_EQ (::lstat (asidePath.c_str(), &kept) == 0, c.keptAside);
        if (c.keptAside && c.bytes)
        {
            EXPECT_TRUE (aside.loadFileAsString().toStdString() == *c.bytes) << "the file kept aside is not the file as it was";
        }
        if (c.keptAside && ! c.bytes)
        {
            EXPECT_TRUE (S_ISFIFO (kept.st_mode)) << "the FIFO was not kept aside";
        }

        ASSERT_TRUE (settings.existsAsFile()) << "the app wrote no settings file at its end";
        const auto written = settings.loadFileAsString();
        EXPECT_FALSE (written.contains ("<?x?>")) << written;
        EXPECT_FALSE (written.contains ("<a>")) << "the nested value is still there";
    }
}

// The app's settings file as JUCE's app writes it after "Save current state..." into a folder
// whose name holds a '<' (lastStateFile, a path, is text): it was taken for a damaged document,
// kept aside and the path dropped at every start. It is kept as it is, and the app, which writes
// its settings again as it quits, still holds the path after two starts.
TEST_F (StandaloneWindowTest, ASavedStatePathThroughAFolderNamedWithALessThanSignIsKept)
{
    const auto settings = home.getChildFile (".config/Korvane OD.settings");
    const auto statePath = home.getChildFile ("Takes <live>/pedal state.xml").getFullPathName();

    juce::StringPairArray values (false);
    values.set ("filterState", pluginStateWithVolume (0.9));
    values.set ("lastStateFile", statePath);
    values.set ("shouldMuteInput", "1");
    ASSERT_TRUE (KorvaneOD::test::standaloneSettings::writeAsJuceDoes (settings, values));

    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE ("start " + std::to_string (run));
        auto app = start ("state-path", { 40, 120 });
        ASSERT_NE (app, nullptr);
        EXPECT_EQ (closeAndWait (*app), "");

        EXPECT_EQ (home.getChildFile (".config").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "Korvane OD.settings*"), 1)
            << "something was kept beside the settings file";

        // What the app wrote as it quit, read as the app reads it.
        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        const juce::PropertiesFile written (settings, options);
        EXPECT_TRUE (written.getValue ("lastStateFile") == statePath)
            << "lastStateFile is \"" << written.getValue ("lastStateFile") << "\" in:\n" << settings.loadFileAsString();
    }
}

// Where the settings file can be neither moved aside nor replaced (its folder is on a read-only
// mount), JUCE must not read it: the app starts with the values that could be read of it, kept in
// memory (here the plug-in's state, which shows on the Volume knob), says so, and leaves the file
// as it was. The app runs in a mount namespace of its own where ~/.config is read-only.
TEST_F (StandaloneWindowTest, SettingsThatCannotBeMovedAsideAreNotRead)
{
    namespace hostile = KorvaneOD::test::standaloneSettings;
    if (! KorvaneOD::test::onPath ("unshare"))
        KORVANE_SKIP_FOR_MISSING_TOOL ("unshare is not installed (apt-get install util-linux)");

    const auto config = home.getChildFile (".config").getFullPathName().toStdString();
    const auto settings = home.getChildFile (".config/Korvane OD.settings");
    const auto settingsPath = settings.getFullPathName().toStdString();
    const std::vector<std::string> readOnlyConfig {
        "unshare", "--map-root-user", "--mount", "sh", "-c",
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"", "sh", config };

    {
        auto command = readOnlyConfig;
        command.push_back ("true");
        KorvaneOD::test::ChildProcess probe (command, environment, scratch.file ("probe").getFullPathName().toStdString());
        // Not a missing tool but a machine (a container's seccomp profile, a kernel setting) that
        // gives no process a namespace of its own: skipped, saying so, even where every tool is required.
        if (probe.exitCode (KorvaneOD::test::kHangLimit) != 0)
            GTEST_SKIP() << "no mount namespace of its own for the app here (unshare --map-root-user --mount): "
                         << KorvaneOD::test::readFile (scratch.file ("probe").getFullPathName().toStdString() + ".err");
    }

    // The Volume knob as it is with no settings at all.
    juce::Image atDefault;
    {
        auto app = start ("read-only-default", { 40, 120 }, readOnlyConfig);
        ASSERT_NE (app, nullptr);
        parkPointer();
        atDefault = app->picture();
        EXPECT_EQ (closeAndWait (*app), "");
    }

    // The device's state that loops JUCE's parser, with the plug-in's state beside it.
    auto withState = hostile::audioSetupThatLoops();
    withState.insert (withState.rfind ("</PROPERTIES>"),
                      "<VALUE name=\"filterState\" val=\"" + pluginStateWithVolume (0.9).toStdString() + "\"/>");

    const struct { const char* name; std::optional<std::string> bytes; bool stateShown; } cases[] = {
        { "audio setup that loops JUCE's parser", hostile::audioSetupThatLoops(), false },
        { "audio setup that loops JUCE's parser, and the plug-in's state", withState, true },
        { "a FIFO", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ::unlink (settingsPath.c_str());
        if (c.bytes)
            ASSERT_TRUE (settings.replaceWithData (c.bytes->data(), c.bytes->size()));
        else
            ASSERT_EQ (::mkfifo (settingsPath.c_str(), 0644), 0);

        auto app = start ("read-only", { 40, 120 }, readOnlyConfig);
        ASSERT_NE (app, nullptr);
        parkPointer();
        EXPECT_TRUE (waitFor ([&] { return differs (atDefault, app->picture(), kVolumeKnob) == c.stateShown; }))
            << (c.stateShown ? "the app did not start with the plug-in's state read from the file"
                             : "the Volume knob is not at its default");
        if (c.stateShown)
            keep (app->picture(), "standalone-read-only-settings");
        EXPECT_EQ (closeAndWait (*app), "");

        const auto log = KorvaneOD::test::readFile (scratch.file ("read-only").getFullPathName().toStdString() + ".err");
        EXPECT_NE (log.find ("settings are not kept"), std::string::npos) << "stderr:\n" << log;

        struct stat left {};
        ASSERT_EQ (::lstat (settingsPath.c_str(), &left), 0);
        if (c.bytes)
            EXPECT_TRUE (settings.loadFileAsString().toStdString() == *c.bytes) << "the settings file changed";
        else
            EXPECT_TRUE (S_ISFIFO (left.st_mode));
        EXPECT_EQ (home.getChildFile (".config").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "Korvane OD.settings*"), 1);
    }
}

// Where the settings that could be read cannot be written back (a file-size limit, ulimit -f,
// stops the write part-way, as a full disk does), the app still starts with them: the file, which
// held a value our reader refuses, is kept aside as it was, and the plug-in's state it held shows
// on the Volume knob.
TEST_F (StandaloneWindowTest, SettingsThatCannotBeWrittenBackAreStillUsed)
{
    if (! KorvaneOD::test::onPath ("prlimit"))
        KORVANE_SKIP_FOR_MISSING_TOOL ("prlimit is not installed (apt-get install util-linux)");

    const auto settings = home.getChildFile (".config/Korvane OD.settings");
    const auto aside = settings.getSiblingFile ("Korvane OD.settings.unreadable");

    // The Volume knob as it is with no settings at all (the app writes its settings as it quits).
    juce::Image atDefault;
    {
        auto app = start ("unwritten-default", { 40, 120 });
        ASSERT_NE (app, nullptr);
        parkPointer();
        atDefault = app->picture();
        EXPECT_EQ (closeAndWait (*app), "");
        ASSERT_TRUE (settings.deleteFile());
    }

    // The plug-in's state, notes of 16 kB (twice the limit below, which leaves room for what the
    // app prints to its log file) and a device's state cut short.
    constexpr int kLimit = 8192;
    const auto bytes = "<PROPERTIES><VALUE name=\"filterState\" val=\"" + pluginStateWithVolume (0.9).toStdString() + "\"/>"
                       "<VALUE name=\"notes\" val=\"" + std::string (2 * kLimit, 'n') + "\"/>"
                       "<VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;\"/></PROPERTIES>";
    ASSERT_TRUE (settings.replaceWithData (bytes.data(), bytes.size()));

    auto app = start ("unwritten", { 40, 120 }, { "prlimit", "--fsize=" + std::to_string (kLimit) });
    ASSERT_NE (app, nullptr);
    parkPointer();
    EXPECT_TRUE (waitFor ([&] { return differs (atDefault, app->picture(), kVolumeKnob); }))
        << "the app did not start with the plug-in's state read from the file";
    keep (app->picture(), "standalone-unwritten-settings");
    EXPECT_EQ (closeAndWait (*app), "");

    EXPECT_TRUE (aside.loadFileAsString().toStdString() == bytes) << "the file kept aside is not the file as it was";
}

// Saving when the presets file may not grow as large as it must (a file-size limit, ulimit -f):
// the write stops part-way, and the app, which used to die of SIGXFSZ there and leave the
// temporary file behind, says so in the save dialog, leaves no temporary file beside the presets
// file and quits cleanly later. For a new name the error line can say only that the file can't
// be written (build/screenshots/standalone-save-not-written.png shows it).
TEST_F (StandaloneWindowTest, SavingUnderAFileSizeLimitSaysTheFileCannotBeWritten)
{
    if (! KorvaneOD::test::onPath ("prlimit"))
        KORVANE_SKIP_FOR_MISSING_TOOL ("prlimit is not installed (apt-get install util-linux)");

    // Presets of a user who has saved many: a document of some 16 kB, twice the limit below, which
    // leaves room for what the app prints to its log file (the limit holds for every file).
    constexpr int kLimit = 8192;
    juce::String many = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Presets>\n";
    for (int i = 1; i <= 50; ++i)
    {
        many << "  <Preset name=\"Mine " << i << "\">\n";
        for (const auto* id : { "fat", "gain", "hot", "input", "output", "oversampling", "tone", "volume" })
            many << "    <Param id=\"" << id << "\" value=\"" << (id[0] == 'o' || id[0] == 'i' ? 0.0 : i / 64.0) << "\"/>\n";
        many << "  </Preset>\n";
    }
    many << "</Presets>\n";
    ASSERT_TRUE (presetsFile().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (presetsFile().replaceWithText (many));
    ASSERT_GT (presetsFile().getSize(), 2 * kLimit);
    const auto before = presetsFile().loadFileAsString();

    // The limit is the app's alone, and the app starts with the default handling of SIGXFSZ, as
    // from a shell with ulimit -f (FileSizeLimit would hand on its ignoring of the signal).
    auto app = start ("limited", { 40, 120 }, { "prlimit", "--fsize=" + std::to_string (kLimit) });
    ASSERT_NE (app, nullptr);
    parkPointer();
    const auto atStart = app->picture();

    ASSERT_TRUE (app->click (kSave));
    EXPECT_TRUE (waitFor ([&] { return changed (atStart, app->picture(), kDialogTitle); })) << "SAVE opened no dialog";
    ASSERT_TRUE (xdotool ("type --delay 20 'Road Test'"));
    EXPECT_TRUE (waitFor ([&] { return differs (atStart, app->picture(), kTextField); })) << "the typed name does not show";
    const auto typed = app->picture();
    ASSERT_TRUE (xdotool ("key Return"));

    juce::Image shown;
    const bool saidSo = waitFor ([&] {
        shown = app->picture();
        return ! app->running() || (changed (typed, shown, kErrorLine) && ! changed (typed, shown, kDialogTitle));
    });

    const auto leftOver = [&] {
        juce::StringArray names;
        for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "*_temp*"))
            names.add (f.getFileName() + " (" + juce::String (f.getSize()) + " bytes)");
        return names.joinIntoString (", ");
    };

    const auto ended = app->process->waitFor (std::chrono::milliseconds (0));
    EXPECT_FALSE (ended.has_value()) << "saving ended the app: " << howItEnded (ended.value_or (0));
    EXPECT_EQ (leftOver(), "") << "temporary files left behind";
    EXPECT_TRUE (presetsFile().loadFileAsString() == before) << "the presets file changed";
    if (ended)
        return;

    keep (shown, "standalone-save-not-written");
    EXPECT_TRUE (saidSo) << "the dialog shows no error line under the name";

    // Cancelled, then quit: the app's own settings can't be written either, and it still ends well.
    ASSERT_TRUE (xdotool ("key Escape"));
    const auto end = closeAndWait (*app);
    EXPECT_TRUE (end.isEmpty()) << "quitting: " << end;
    EXPECT_EQ (leftOver(), "") << "temporary files left behind at quit";
}

} // namespace
