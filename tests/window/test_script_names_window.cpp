// Preset names in four scripts in a real window: user presets named in Japanese, French, Greek
// and Russian, the Japanese one loaded; the bar shows it, the preset menu lists them all, and a
// Japanese name typed into the save dialog is saved and shown.
//
// build/screenshots/window-script-names.png: the window with its preset menu open, and with the
// save dialog holding the typed name.

#include "ShownPresetWindow.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

class ScriptNamesWindow : public test::ShownPresetWindow
{
protected:
    juce::Image snapshot() const { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }
};

TEST_F (ScriptNamesWindow, NamesInFourScriptsAreListedLoadedAndTyped)
{
    const juce::String japan = utf8 ("\xe6\x97\xa5\xe6\x9c\xac");
    const juce::String names[] { japan, utf8 ("Caf\xc3\xa9"), utf8 ("\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1"),
                                 utf8 ("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82") };

    for (const auto& name : names)
        ASSERT_TRUE (presets().savePreset (name));

    load (japan, true);
    ASSERT_TRUE (waitFor ([&] { return bar().getShownName() == japan; }));

    bar().onPresetMenu();
    const juce::Component::SafePointer<juce::Component> menu (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (menu, nullptr);
    const auto withMenu = snapshot();
    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (test::menuAnswered (menu));

    bar().saveButton.onClick();
    ASSERT_NE (dialog(), nullptr);
    ASSERT_TRUE (waitFor ([this] { return dialog()->getTextField().hasKeyboardFocus (false); }));

    // The loaded name is offered selected; typing replaces it.
    const auto typed = japan + utf8 (" \xe4\xba\x8c"); // 日本 二
    for (auto c : typed)
        type (c, c);
    EXPECT_EQ (dialog()->getTextField().getText(), typed);
    const auto withDialog = snapshot();

    type (juce::KeyPress::returnKey);
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (bar().getShownName(), typed);
    EXPECT_EQ (presets().getUserPresets().size(), 5u);

    juce::Image sheet (juce::Image::ARGB, withMenu.getWidth() + withDialog.getWidth() + 48,
                       std::max (withMenu.getHeight(), withDialog.getHeight()) + 32, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2b2d33));
        g.drawImageAt (withMenu, 16, 16);
        g.drawImageAt (withDialog, withMenu.getWidth() + 32, 16);
    }
    EXPECT_TRUE (test::writeScreenshot (sheet, "window-script-names.png"));
}

} // namespace
