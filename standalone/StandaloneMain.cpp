/*  Entry point of the Standalone app. The app is JUCE's StandaloneFilterWindow in an application
    class of our own (JUCE's StandaloneFilterApp, but for where its settings come from). Around
    that window, this file
    - makes sure there is an X display first. Without one JUCE's window code uses a display it
      never got and the process dies of SIGSEGV (an ssh session, a Wayland desktop without
      XWayland), so the user gets a message and a failed exit status instead;
    - ignores SIGXFSZ: a write beyond the file-size limit (ulimit -f) then fails like any other
      failed write, which the presets file reports and cleans up after, instead of killing the app;
    - keeps the keyboard away from the buttons of JUCE's frame around the pedal window (below);
    - has the app's settings file (audio device, window place, the plug-in's state) read by our
      own XML reader before JUCE reads it, keeps JUCE from reading one that could not be made safe
      to read, and starts the app with the values that could be read either way
      (StandaloneSettings.h). */

#include "standalone/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

bool isSet (const char* value) noexcept
{
    return value != nullptr && *value != '\0';
}

/** Opens and closes a connection to the X display that DISPLAY names; true if it could. */
bool canOpenXDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    if (! isSet (name))
        return false;

    Display* display = XOpenDisplay (name);
    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

void reportNoDisplay()
{
    const char* display = std::getenv ("DISPLAY");

    if (isSet (display))
        std::fprintf (stderr, "Korvane OD: cannot open the X display \"%s\" for its window.\n", display);
    else
        std::fprintf (stderr, "Korvane OD: no X display for its window (DISPLAY is not set).\n");

    if (isSet (std::getenv ("WAYLAND_DISPLAY")))
        std::fprintf (stderr, "The window needs X11: on Wayland it runs through XWayland, which this session does not offer.\n");

    std::fprintf (stderr, "Start it in a desktop session with X11 or XWayland, or use the LV2 or VST3 plug-in in a host.\n");
}

/** JUCE's Standalone window frames the pedal window with its own buttons: Options in the title bar
    and "Settings..." in the notice that audio input is muted. Buttons want the keyboard focus, and
    a click on the pedal window, whose controls do not, hands it to the first of them in the frame:
    Return then opened the audio settings. They are for the pointer only; the pedal window, which
    has no use for the keys outside its dialogs, leaves them to the frame window itself.
    JUCE builds the frame's content anew when it resets the plug-in, so every change of the
    window's children is looked at again. */
class PointerOnlyFrameButtons : private juce::ComponentListener
{
public:
    /** Looks after the first top-level window that holds a plug-in editor, once the app has
        opened it; nothing if there is none. */
    void attach()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* candidate = desktop.getComponent (i); candidate != nullptr && holdsEditor (*candidate))
            {
                window = candidate;
                window->addComponentListener (this);
                apply (*candidate);
                return;
            }
    }

    ~PointerOnlyFrameButtons() override
    {
        if (window != nullptr)
            window->removeComponentListener (this);
    }

private:
    static bool holdsEditor (juce::Component& c)
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (&c) != nullptr)
            return true;

        for (auto* child : c.getChildren())
            if (holdsEditor (*child))
                return true;

        return false;
    }

    /** Every button outside the plug-in's editor stops taking the keyboard focus. */
    static void apply (juce::Component& c)
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (&c) != nullptr)
            return;

        if (auto* button = dynamic_cast<juce::Button*> (&c))
        {
            button->setWantsKeyboardFocus (false);
            if (button->hasKeyboardFocus (false))
                button->giveAwayKeyboardFocus();
        }

        for (auto* child : c.getChildren())
            apply (*child);
    }

    void componentChildrenChanged (juce::Component& c) override   { apply (c); }

    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        window = nullptr;
    }

    juce::Component::SafePointer<juce::Component> window;
};

PointerOnlyFrameButtons& frameButtons()
{
    static PointerOnlyFrameButtons instance;
    return instance;
}

namespace settings = KorvaneOD::standalone;

/** What the settings file's clean-up left at its path and the values it read, before the app
    is made. */
settings::CleanedSettings cleanedSettings;

/** JUCE's StandaloneFilterApp, but for its settings: the properties file JUCE's app uses when
    it may be read (the same options, so the same file), given the values that were read when
    they could not be written there; else those values in memory only, so that JUCE never reads
    what is at the path. */
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        appProperties.setStorageParameters (settings::settingsOptions());
    }

    const juce::String getApplicationName() override           { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        juce::PropertySet* userSettings = nullptr;
        bool owned = false;

        if (cleanedSettings.file == settings::SettingsFile::notToBeRead)
        {
            std::fprintf (stderr, "Korvane OD: the settings file %s can neither be read safely nor be moved aside; "
                                  "the app starts with what could be read of it, and this session's settings are not kept.\n",
                          settings::settingsOptions().getDefaultFile().getFullPathName().toRawUTF8());
            userSettings = new juce::PropertySet();
            owned = true;
            setAll (*userSettings, cleanedSettings.values);
        }
        else
        {
            userSettings = appProperties.getUserSettings();

            // Nothing is at the path: JUCE writes these when it saves, which it may yet manage.
            if (cleanedSettings.file == settings::SettingsFile::notWritten)
                setAll (*userSettings, cleanedSettings.values);
        }

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            userSettings, owned);

        mainWindow->setVisible (true);
        juce::MessageManager::callAsync ([] { frameButtons().attach(); });
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    static void setAll (juce::PropertySet& settings, const juce::StringPairArray& values)
    {
        for (int i = 0; i < values.size(); ++i)
            settings.setValue (values.getAllKeys()[i], values.getAllValues()[i]);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

juce::JUCEApplicationBase* createApplication()
{
    return new StandaloneApp();
}

} // namespace

int main (int argc, char* argv[])
{
    if (! canOpenXDisplay())
    {
        reportNoDisplay();
        return 1;
    }

    std::signal (SIGXFSZ, SIG_IGN);
    cleanedSettings = settings::makeSettingsSafeToRead (settings::settingsOptions().getDefaultFile());

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
