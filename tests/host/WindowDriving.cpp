/*
 * Drives and inspects another program's windows on an X display for the window tests. It checks
 * that the display is a private Xvfb one and that xdotool is installed, finds a process's mapped
 * top-level windows by pid and title, moves, focuses and asks them to close, and clicks through
 * xdotool. Positions are given on the test::grid coordinate system of kWidth by kHeight and scaled
 * onto a screen rectangle or a grabbed picture, and differingPixels and changed compare two
 * pictures of one area by brightness. Each Xlib call runs inside a Connection that ignores X
 * errors, so a window that vanishes makes the call fail rather than end the process.
 */
#include "WindowDriving.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace KorvaneOD::hosttest
{

namespace
{
    bool onPath (const char* tool)
    {
        // The shell's command -v exits with 0 only when the tool is found; its output is
        // discarded.
        return std::system ((std::string ("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
    }

    juce::Rectangle<int> toRectangle (test::grid::Area a)
    {
        return { a.x, a.y, a.w, a.h };
    }

    int ignoreErrors (Display*, XErrorEvent*)
    {
        // Returning instead of exiting lets Xlib carry on after the error.
        return 0;
    }

    /** An X connection for the length of one call. The other program's windows may go at any
        moment, so a request about one that has gone fails (and says so in its result) rather than
        ending this process, as Xlib's own error handler would. */
    struct Connection
    {
        // The handler is process-wide: it is installed before the display opens and restored only
        // after it closes, so errors collected by the final XSync still reach ignoreErrors. Nested
        // Connections restore handlers in reverse order.
        Connection() : previousHandler (XSetErrorHandler (ignoreErrors)), display (XOpenDisplay (nullptr)) {}
        ~Connection()
        {
            if (display != nullptr)
            {
                // XSync makes the server process every queued request and report its errors while
                // they are still ignored; otherwise those errors could reach the previous handler
                // later.
                XSync (display, False);
                XCloseDisplay (display);
            }
            XSetErrorHandler (previousHandler);
        }
        Connection (const Connection&) = delete;
        Connection& operator= (const Connection&) = delete;

        XErrorHandler previousHandler;
        Display* display;
    };

    long processOf (Display* display, Window window)
    {
        // With only_if_exists set to True, a 0 result means no client has ever created the atom,
        // so no window can carry the property.
        const auto property = XInternAtom (display, "_NET_WM_PID", True);
        if (property == 0)
            return -1;

        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        long pid = -1;

        // One 32-bit item is requested; Xlib returns format-32 data as an array of longs, hence
        // the cast. A missing property or any other shape leaves pid at -1.
        if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 32 && count == 1)
            pid = (long) *reinterpret_cast<unsigned long*> (data);

        if (data != nullptr)
            XFree (data);
        return pid;
    }
    /** A window's WM_NAME, which JUCE sets as UTF-8 (so XFetchName, for Latin-1, does not read it). */
    juce::String titleOf (Display* display, Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        juce::String title;

        // Up to 256 32-bit units (1024 bytes) of title are read, and longer titles are cut; for
        // format 8, count is the number of bytes.
        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count, &remaining, &data) == Success
            && data != nullptr && format == 8)
            title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);

        if (data != nullptr)
            XFree (data);
        return title;
    }
} // namespace

// Checks run in order and the first failure returns its reason for skipping the test; an empty
// string means the windows can be driven. KORVANE_PRIVATE_DISPLAY must be exactly "1".
juce::String whyWindowsCannotBeDriven()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "no X display (ctest runs host_tests under scripts/with-xvfb.sh when Xvfb is installed: apt-get install xvfb xauth)";
    if (juce::SystemStats::getEnvironmentVariable ("KORVANE_PRIVATE_DISPLAY", {}) != "1")
        return "the display is not a private Xvfb one, and the test would move its pointer and type into it "
               "(ctest runs host_tests under scripts/with-xvfb.sh when Xvfb is installed: apt-get install xvfb xauth; "
               "by hand: KORVANE_PRIVATE_DISPLAY=1 scripts/with-xvfb.sh scripts/with-own-shm.sh host_tests)";
    if (! onPath ("xdotool"))
        return "xdotool is not installed (apt-get install xdotool)";
    return {};
}

bool xdotool (const juce::String& args)
{
    // args goes through the shell as written, so callers must quote anything with spaces; the
    // result is true only on exit status 0.
    return std::system (("xdotool " + args + " > /dev/null 2>&1").toRawUTF8()) == 0;
}

juce::Point<int> onScreen (juce::Rectangle<int> area, test::grid::Point at)
{
    // Example: an area twice the grid's size maps grid point (10, 20) to (left + 20, top + 40),
    // rounded to the nearest pixel.
    return { area.getX() + juce::roundToInt (at.x * (float) area.getWidth() / test::grid::kWidth),
             area.getY() + juce::roundToInt (at.y * (float) area.getHeight() / test::grid::kHeight) };
}

juce::Rectangle<int> inPicture (const juce::Image& picture, test::grid::Area area)
{
    // Scales the grid area to the picture's pixel size, so the same grid area works for pictures
    // grabbed at any size.
    const auto sx = (float) picture.getWidth() / test::grid::kWidth, sy = (float) picture.getHeight() / test::grid::kHeight;
    return toRectangle (area).toFloat().transformedBy (juce::AffineTransform::scale (sx, sy)).toNearestInt();
}

bool clickAt (juce::Point<int> point)
{
    // No --sync: it waits for the pointer to move, which never happens when it is already there.
    // The server handles the move before the click either way.
    return xdotool ("mousemove " + juce::String (point.x) + " " + juce::String (point.y) + " click 1");
}

int differingPixels (const juce::Image& a, const juce::Image& b, test::grid::Area gridArea, float step)
{
    // -1 means the pictures cannot be compared: one is invalid or their sizes differ. The area is
    // clipped to the picture, and a pixel counts when its brightness (0 to 1) differs by more than
    // step.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;

    const auto area = inPicture (a, gridArea).getIntersection (a.getBounds());
    int different = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            different += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > step ? 1 : 0;
    return different;
}

bool changed (const juce::Image& a, const juce::Image& b, test::grid::Area gridArea)
{
    const auto area = inPicture (a, gridArea).getIntersection (a.getBounds());
    const auto different = differingPixels (a, b, gridArea);
    // A change needs at least one pixel in 50 of the area: a 100×40 area of 4000 pixels needs 80.
    // An empty area or pictures that cannot be compared give false.
    return ! area.isEmpty() && different >= 0 && different * 50 >= area.getWidth() * area.getHeight();
}

bool presetsFileHolds (const juce::File& presetsFile, const juce::String& name)
{
    // A plain text search for the name in double quotes, so it matches that string anywhere in the
    // file, whether it is a key or a value.
    return presetsFile.loadFileAsString().contains ("\"" + name + "\"");
}

//==============================================================================
std::vector<XWindowId> shownWindowsOf (int pid, const juce::String& name)
{
    // Only the root's direct children (top-level windows) are searched, in XQueryTree's stacking
    // order from bottom to top. A window must be viewable, carry _NET_WM_PID equal to pid, and
    // have exactly the given title.
    std::vector<XWindowId> found;
    Connection x;
    if (x.display == nullptr)
        return found;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (x.display, DefaultRootWindow (x.display), &root, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (x.display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;
        if (processOf (x.display, children[i]) != pid)
            continue;

        if (titleOf (x.display, children[i]) == name)
            found.push_back (children[i]);
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

juce::Rectangle<int> screenBounds (XWindowId window)
{
    // The window's origin is translated into root coordinates, so even a window nested in another
    // gets absolute screen bounds; the size excludes the border. Any failure gives an empty
    // rectangle.
    Connection x;
    XWindowAttributes attributes {};
    if (x.display == nullptr || XGetWindowAttributes (x.display, window, &attributes) == 0)
        return {};

    int left = 0, top = 0;
    Window child = 0;
    if (XTranslateCoordinates (x.display, window, DefaultRootWindow (x.display), 0, 0, &left, &top, &child) == 0)
        return {};
    return { left, top, attributes.width, attributes.height };
}

bool moveWindow (XWindowId window, juce::Point<int> topLeft)
{
    Connection x;
    if (x.display == nullptr || window == 0)
        return false;
    // With no window manager, the server applies the move directly; XSync waits until it has, so a
    // screen grab right after sees the new position. A window that has gone fails silently, and
    // the result is still true.
    XMoveWindow (x.display, window, topLeft.x, topLeft.y);
    XSync (x.display, False);
    return true;
}

bool focusWindow (XWindowId window)
{
    Connection x;
    if (x.display == nullptr || window == 0)
        return false;
    // RevertToParent passes focus to the parent if this window is later unmapped.
    XSetInputFocus (x.display, window, RevertToParent, CurrentTime);
    XSync (x.display, False);
    return true;
}

CloseRequestAtoms::CloseRequestAtoms()
{
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
        return;

    // With only_if_exists set to False, both atoms are created if needed. The connection stays
    // open for the object's life: an X server may reset, dropping interned atoms, when its last
    // client disconnects.
    if (XInternAtom (x, "WM_PROTOCOLS", False) != 0 && XInternAtom (x, "WM_DELETE_WINDOW", False) != 0)
    {
        XSync (x, False);
        display = x;
    }
    else
    {
        XCloseDisplay (x);
    }
}

CloseRequestAtoms::~CloseRequestAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool askToClose (XWindowId window)
{
    Connection x;
    if (x.display == nullptr || window == 0)
        return false;

    // This is the WM_PROTOCOLS/WM_DELETE_WINDOW message a window manager sends when a user closes
    // a window; with no window manager running, it is sent directly. NoEventMask delivers it to
    // the client that created the window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (x.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    // True only means the server accepted the event; the program may still refuse to close.
    const auto sent = XSendEvent (x.display, window, False, NoEventMask, &event) != 0;
    XSync (x.display, False);
    return sent;
}

} // namespace KorvaneOD::hosttest
