// The keyboard focus in the dialogs, in a real window: which part of a panel takes the focus when
// it is shown, that the save dialog's field selects its text so typing replaces it, that clicking
// a dialog's button leaves the focus where it was, and that keys typed into the window reach the
// dialog through the focused component.

#include "MessagePump.h"

#include "ui/dialogs/AboutPanel.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"
#include "ui/skin/NavySkin.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace KorvaneOD::ui;
using Choice = PanelDialog::Choice;

class DialogFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (378, 532);
        window.addChildComponent (layer);
        layer.setBounds (window.getLocalBounds());
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
    }

    /** Whether the component gets the keyboard focus, which comes with the window's X events:
        waits for it, within a bound. */
    static bool takesTheFocus (juce::Component& component)
    {
        return KorvaneOD::test::dispatchMessagesUntil ([&] { return component.hasKeyboardFocus (false); });
    }

    template <typename Panel, typename... Args>
    Panel* show (Args&&... args)
    {
        auto panel = std::make_unique<Panel> (std::forward<Args> (args)...);
        auto* raw = panel.get();
        layer.show (std::move (panel), 0.7f);
        return raw;
    }

    PanelDialog* showDialog (bool withField)
    {
        auto* dialog = show<PanelDialog> (skin, PanelDialog::Spec { "Save preset", "Name this preset.", "SAVE", "CANCEL",
                                                                    withField, withField ? "Warm" : "" });
        dialog->onFinish = [this] (Choice c, const juce::String& text)
        {
            choice = c;
            reported = text;
            ++calls;
        };
        return dialog;
    }

    /** A key typed into the window, as the windowing system delivers it, and the messages it
        posted. */
    void type (int keyCode, int modifiers = 0, juce::juce_wchar character = 0)
    {
        window.getPeer()->handleKeyPress (juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), character));
        KorvaneOD::test::dispatchPendingMessages();
    }

    /** A left click on a component, delivered to the window as mouse events, and the messages it
        posted. */
    void click (juce::Component& target)
    {
        const auto at = window.getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        auto* peer = window.getPeer();
        const auto now = juce::Time::getMillisecondCounter();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
        peer->handleMouseEvent (mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now + 2);
        KorvaneOD::test::dispatchPendingMessages();
    }

    NavySkin skin;
    juce::Component window;
    DialogLayer layer { skin };

    std::optional<Choice> choice;
    juce::String reported;
    int calls = 0;
};

TEST_F (DialogFocus, SaveDialogFocusesItsFieldWithTheWholeTextSelected)
{
    auto* dialog = showDialog (true);

    auto& field = dialog->getTextField();
    ASSERT_TRUE (takesTheFocus (field));
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 4));

    // Typing replaces the selected text; return confirms with it.
    type ('C', 0, 'C');
    type ('4', 0, '4');
    EXPECT_EQ (field.getText(), "C4");
    type (juce::KeyPress::returnKey);
    EXPECT_EQ (choice, Choice::confirm);
    EXPECT_EQ (reported, "C4");

    // Shift-return goes from the field to the dialog, which does not use it either.
    type (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (calls, 1);

    type (juce::KeyPress::escapeKey);
    EXPECT_EQ (choice, Choice::cancel);
    EXPECT_EQ (calls, 2);
}

TEST_F (DialogFocus, ClickingAButtonLeavesTheFocusInTheField)
{
    // A refused save keeps the dialog open with an error line; the user types on at once.
    auto* dialog = showDialog (true);
    auto& field = dialog->getTextField();
    ASSERT_TRUE (takesTheFocus (field));

    click (dialog->getConfirmButton());
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (choice, Choice::confirm);
    EXPECT_TRUE (field.hasKeyboardFocus (false));
}

TEST_F (DialogFocus, DialogWithoutFieldTakesTheFocusItself)
{
    auto* dialog = showDialog (false);
    ASSERT_TRUE (takesTheFocus (*dialog));

    type (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (calls, 0);
    type (juce::KeyPress::returnKey);
    EXPECT_EQ (choice, Choice::confirm);
    type (juce::KeyPress::escapeKey);
    EXPECT_EQ (choice, Choice::cancel);
    EXPECT_EQ (calls, 2);

    // A click on a button keeps the focus on the dialog too.
    click (dialog->getCancelButton());
    EXPECT_EQ (calls, 3);
    EXPECT_TRUE (dialog->hasKeyboardFocus (false));
}

TEST_F (DialogFocus, EscapeClosesTheAboutPanel)
{
    auto* about = show<AboutPanel> (skin);
    about->onClose = [this] { layer.close(); };
    ASSERT_TRUE (takesTheFocus (*about));

    type (juce::KeyPress::escapeKey);
    EXPECT_FALSE (layer.isVisible());
    EXPECT_EQ (layer.currentPanel(), nullptr);
}

TEST_F (DialogFocus, AReplacingDialogTakesTheFocus)
{
    auto* save = showDialog (true);
    ASSERT_TRUE (takesTheFocus (save->getTextField()));

    auto* replace = showDialog (false);
    EXPECT_TRUE (takesTheFocus (*replace));
}

} // namespace
