/*  Entry point of the Standalone app. The app itself is JUCE's (StandaloneFilterApp, created
    through juce_CreateApplication by JUCE's Standalone wrapper); this only makes sure there is an
    X display first. Without one JUCE's window code uses a display it never got and the process
    dies of SIGSEGV (an ssh session, a Wayland desktop without XWayland), so the user gets a
    message and a failed exit status instead. */

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main (int argc, char* argv[])
{
    if (! canOpenXDisplay())
    {
        reportNoDisplay();
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
