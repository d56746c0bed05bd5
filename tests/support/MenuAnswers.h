#pragma once

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KorvaneOD::test
{

/** Waits until a popup menu that was dismissed, answered or left open in a window that closed
    has answered its caller. The framework does both in one step, the next time its modal manager
    runs: it deletes the menu and passes its result on. So once the menu is gone, whatever its
    answer does has been done, and whatever it should not do has not. */
inline bool menuAnswered (const juce::Component::SafePointer<juce::Component>& menu)
{
    return dispatchMessagesUntil ([&] { return menu == nullptr; });
}

} // namespace KorvaneOD::test
