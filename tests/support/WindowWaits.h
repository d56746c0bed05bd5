#pragma once

// What the window tests wait for, each a condition bounded by kReactMs (dispatchMessagesUntil):
// never a fixed time, which a busy machine can outlast.

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvaneOD::test
{

/** Waits until the X server has given the window the focus and the process counts as the active
    one, which comes with the window's X events. A popup menu closes itself at once in a process
    that is not active, as when the user has switched to another program; with no window manager
    here, taking the focus makes it active, as a click on the window would. */
inline bool windowHasTheFocus (juce::ComponentPeer& window)
{
    return dispatchMessagesUntil ([&] { return window.isFocused() && juce::Process::isForegroundProcess(); });
}

/** Waits until a popup menu that was dismissed, answered or left open in a window that closed
    has answered its caller. The framework does both in one step, the next time its modal manager
    runs: it deletes the menu and passes its result on. So once the menu is gone, whatever its
    answer does has been done, and whatever it should not do has not. */
inline bool menuAnswered (const juce::Component::SafePointer<juce::Component>& menu)
{
    return dispatchMessagesUntil ([&] { return menu == nullptr; });
}

} // namespace KorvaneOD::test
