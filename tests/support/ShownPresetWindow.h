#pragma once

// A PresetWindow on an X screen (the window suites run under Xvfb), active as a click would
// make it, with its user presets in a home of its own.

#include "MessagePump.h"
#include "PresetWindow.h"
#include "TemporaryHome.h"
#include "WindowWaits.h"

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
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        // A menu closes itself when the process is not the active one.
        peer->grabFocus();
        ASSERT_TRUE (windowHasTheFocus (*peer)) << "the window did not get the focus";
    }

    /** A key typed into the window, as the windowing system delivers it, and the messages it
        posted. */
    void type (int keyCode, juce::juce_wchar character = 0)
    {
        editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode, {}, character));
        dispatchPendingMessages();
    }
};

} // namespace KorvaneOD::test
