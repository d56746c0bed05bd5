#pragma once

#include "NavyShare.h"
#include "PedalWindowGrid.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/*  Driving the pedal window on an X screen as a person does: the pointer and the keyboard through
    the X server (xdotool), what the window shows read back from the screen, and the top-level
    windows of another process found and asked to close as a window manager would. */
namespace KorvaneOD::hosttest
{

/** Empty when windows can be driven here (a private X display, said by KORVANE_PRIVATE_DISPLAY=1,
    and xdotool), else why not. */
juce::String whyWindowsCannotBeDriven();

/** Runs xdotool with the given arguments; the X server delivers its events to whatever window is
    under the pointer or focused. */
bool xdotool (const juce::String& args);

/** A point of the tall grid on the screen, for a window showing the panel in `area`. */
juce::Point<int> onScreen (juce::Rectangle<int> area, test::grid::Point at);

/** An area of the tall grid in a picture of the whole panel. */
juce::Rectangle<int> inPicture (const juce::Image& picture, test::grid::Area area);

/** Moves the pointer there and clicks the left button. */
bool clickAt (juce::Point<int> point);

using test::navyShare;

/** How many pixels of a grid area differ in brightness by more than `step` between two pictures of
    the panel; -1 when the pictures are not of the same size. */
int differingPixels (const juce::Image& a, const juce::Image& b, test::grid::Area area, float step = 0.15f);

/** Whether at least one pixel in 50 of a grid area looks different in two pictures. */
bool changed (const juce::Image& a, const juce::Image& b, test::grid::Area area);

/** Whether a presets file lists a preset of this name. */
bool presetsFileHolds (const juce::File& presetsFile, const juce::String& name);

//==============================================================================
using XWindowId = unsigned long;

/** The top-level windows of process `pid` that are shown on the screen and carry this name. */
std::vector<XWindowId> shownWindowsOf (int pid, const juce::String& name);

/** Where a window is on the screen, with its size; empty when it is gone. */
juce::Rectangle<int> screenBounds (XWindowId window);

/** Moves a top-level window, as dragging it by its title bar would. */
bool moveWindow (XWindowId window, juce::Point<int> topLeft);

/** While it lives, the X server knows the atoms of the close request, as wherever a window manager
    runs. JUCE looks them up, only if they exist, when a program starts: on a bare X server a
    program started without them cannot be asked to close. It holds a connection, since the server
    forgets every atom when its last client leaves. */
class CloseRequestAtoms
{
public:
    CloseRequestAtoms();
    ~CloseRequestAtoms();
    CloseRequestAtoms (const CloseRequestAtoms&) = delete;
    CloseRequestAtoms& operator= (const CloseRequestAtoms&) = delete;

    bool known() const noexcept { return display != nullptr; }

private:
    void* display = nullptr;
};

/** Gives a top-level window the keyboard focus, as a window manager does when it is clicked. */
bool focusWindow (XWindowId window);

/** Sends the window the close request a window manager's close button sends (WM_DELETE_WINDOW). */
bool askToClose (XWindowId window);

} // namespace KorvaneOD::hosttest
