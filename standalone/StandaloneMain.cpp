/*  Entry point of the Standalone app. The app itself is JUCE's (StandaloneFilterApp, created
    through juce_CreateApplication by JUCE's Standalone wrapper); around it this
    - makes sure there is an X display first. Without one JUCE's window code uses a display it
      never got and the process dies of SIGSEGV (an ssh session, a Wayland desktop without
      XWayland), so the user gets a message and a failed exit status instead;
    - ignores SIGXFSZ: a write beyond the file-size limit (ulimit -f) then fails like any other
      failed write, which the presets file reports and cleans up after, instead of killing the app;
    - keeps the keyboard away from the buttons of JUCE's frame around the pedal window (below);
    - reads JUCE's settings file (audio device, window place) with our own XML reader before JUCE
      does (below). */

#include "plugin/SafeFile.h"
#include "plugin/XmlInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

juce::JUCEApplicationBase* juce_CreateApplication();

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

/** JUCE's app keeps its settings in a properties file and reads it with the framework's own XML
    parser, which a damaged or hostile file can send into an endless loop or out of stack (the app
    would hang or crash at every start). So the file is read with our reader first and written
    back as the framework writes it, which its parser reads safely; a file our reader cannot read
    is kept aside under a name of its own, and the app starts with the defaults. */
juce::File appSettingsFile()
{
    // The options JUCE's StandaloneFilterApp gives its settings.
    juce::PropertiesFile::Options options;
    options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

/** Far above a file of some settings and a device's state. */
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

void makeSettingsSafeToRead (const juce::File& file)
{
    namespace files = KorvaneOD::files;

    std::string bytes;
    const auto path = file.getFullPathName().toStdString();

    if (! file.existsAsFile() || ! files::readRegularFile (path, kMaxSettingsBytes, bytes))
        return;

    if (const auto xml = KorvaneOD::parseXmlDocument (bytes.data(), bytes.size()))
    {
        juce::MemoryOutputStream text;
        xml->writeTo (text, {});

        if (text.getDataSize() != bytes.size() || std::memcmp (text.getData(), bytes.data(), bytes.size()) != 0)
            files::replaceFileContent (path, text.getData(), text.getDataSize());

        return;
    }

    for (int n = 1; n < 100; ++n)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable" + (n > 1 ? "-" + juce::String (n) : juce::String()));

        if (files::moveToNewName (path, aside.getFullPathName().toStdString()) != files::MoveResult::nameTaken)
            return;
    }
}

/** JUCE's app, and a first message that runs once its initialise() has opened the window. */
juce::JUCEApplicationBase* createApplication()
{
    auto* app = juce_CreateApplication();
    juce::MessageManager::callAsync ([] { frameButtons().attach(); });
    return app;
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
    makeSettingsSafeToRead (appSettingsFile());

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
