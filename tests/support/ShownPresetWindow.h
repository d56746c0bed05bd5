#pragma once

// A PresetWindow on an X screen (the window suites run under Xvfb), active as a click would
// make it, with its user presets in a home of its own.

#include "MessagePump.h"
#include "PresetWindow.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace KorvaneOD::test
{

/** The home comes first, so the instance reads and writes its presets there. */
struct HomeFirst
{
    TemporaryHome home;
};

class ShownPresetWindow : public ::testing::Test, private HomeFirst, protected PresetWindow
{
protected:
    void SetUp() override
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        settle();
        ASSERT_NE (editor->getPeer(), nullptr);

        // A menu closes itself when the process is not the active one; with no window manager
        // here, the window becomes active by taking the focus, as a click on it would make it.
        editor->getPeer()->grabFocus();
        settle();
    }

    /** Lets the window's X events and the posted messages arrive. */
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
    }

    /** A key typed into the window, as the windowing system delivers it. */
    void type (int keyCode, juce::juce_wchar character = 0)
    {
        editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode, {}, character));
        settle();
    }
};

} // namespace KorvaneOD::test
