// The preset menu and the save dialog in a real window: the menu opens inside the window under
// the preset box in the window's menu look, a row chosen with the keyboard loads its preset,
// dismissing it changes nothing, and a window closed with the menu open, or before a chosen
// row's result arrives, is never called back. A name typed into the save dialog is saved.

#include "ShownPresetWindow.h"

#include "editor/PresetFlowText.h"
#include "plugin/PresetsFile.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD;

class PresetMenuWindow : public test::ShownPresetWindow
{
protected:
    /** Taps the preset name and returns the menu that opens. */
    juce::Component::SafePointer<juce::Component> openMenu()
    {
        bar().onPresetMenu();
        return juce::Component::getCurrentlyModalComponent();
    }

    static void press (juce::Component& target, int keyCode)
    {
        target.keyPressed (juce::KeyPress (keyCode));
    }
};

TEST_F (PresetMenuWindow, OpensInsideTheWindowUnderThePresetBoxInTheMenuLook)
{
    auto menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getParentComponent(), editor.get());
    EXPECT_NE (dynamic_cast<PresetBarLookAndFeel*> (&menu->getLookAndFeel()), nullptr);

    const auto box = bar().localAreaToGlobal (bar().presetBoxArea());
    const auto shown = menu->getScreenBounds();
    EXPECT_GE (shown.getY(), box.getBottom() - 1) << "below the preset box";
    EXPECT_TRUE (shown.getHorizontalRange().intersects (box.getHorizontalRange()));

    press (*menu, juce::KeyPress::escapeKey);
    ASSERT_TRUE (test::menuAnswered (menu));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (bar().getShownName(), "Default") << "dismissing changes nothing";
    EXPECT_EQ (presets().currentIndex(), -1);
}

TEST_F (PresetMenuWindow, ARowChosenWithTheKeyboardLoadsItsPreset)
{
    auto menu = openMenu();
    ASSERT_NE (menu, nullptr);

    press (*menu, juce::KeyPress::downKey); // "Default"
    press (*menu, juce::KeyPress::downKey); // "Clean Boost"
    press (*menu, juce::KeyPress::returnKey);
    ASSERT_TRUE (test::menuAnswered (menu));

    EXPECT_EQ (bar().getShownName(), "Clean Boost");
    EXPECT_EQ (presets().getCurrentPresetName(), "Clean Boost");

    // "Default" from the menu leaves the preset and resets the parameters.
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    press (*menu, juce::KeyPress::downKey);
    press (*menu, juce::KeyPress::returnKey);
    ASSERT_TRUE (test::menuAnswered (menu));

    EXPECT_EQ (bar().getShownName(), "Default");
    EXPECT_EQ (presets().currentIndex(), -1);
}

TEST_F (PresetMenuWindow, ClosingTheWindowWithTheMenuOpenCallsNothingBack)
{
    // A row is highlighted, not chosen: closing the window must not take it as the answer.
    auto menu = openMenu();
    ASSERT_NE (menu, nullptr);
    press (*menu, juce::KeyPress::downKey); // "Default"
    press (*menu, juce::KeyPress::downKey); // "Clean Boost"
    editor.reset();
    ASSERT_TRUE (test::menuAnswered (menu)) << "the menu outlived its window";

    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (presets().currentIndex(), -1);
}

TEST_F (PresetMenuWindow, ARowChosenJustBeforeTheWindowClosesLoadsNothing)
{
    auto menu = openMenu();
    ASSERT_NE (menu, nullptr);
    press (*menu, juce::KeyPress::downKey);
    press (*menu, juce::KeyPress::downKey);
    press (*menu, juce::KeyPress::returnKey); // the result arrives asynchronously
    editor.reset();
    ASSERT_TRUE (test::menuAnswered (menu)) << "the chosen menu never answered";

    EXPECT_EQ (presets().currentIndex(), -1);
}

TEST_F (PresetMenuWindow, PresetsPastTheMenusBoundAreReachedByStepping)
{
    // Two user presets more than the menu lists: its last row that can be chosen loads the last
    // listed preset, and stepping goes on to the two the menu leaves out.
    std::vector<PresetManager::Preset> users;

    for (std::size_t i = 1; i <= presetflow::kMenuUserRows + 2; ++i)
        users.push_back ({ "User " + juce::String ((int) i), { { "gain", 0.5f } }, false });

    ASSERT_TRUE (presetsFile::write (presetsFile::location(), users));

    auto menu = openMenu();
    ASSERT_NE (menu, nullptr);
    press (*menu, juce::KeyPress::upKey); // up from the end passes over the line that counts the rest
    press (*menu, juce::KeyPress::returnKey);
    ASSERT_TRUE (test::menuAnswered (menu));

    const auto listed = (int) presetflow::kMenuUserRows;
    EXPECT_EQ (bar().getShownName(), "User " + juce::String (listed));

    for (const auto& next : { "User " + juce::String (listed + 1), "User " + juce::String (listed + 2), juce::String ("Default") })
    {
        bar().nextButton.onClick();
        EXPECT_EQ (bar().getShownName(), next);
    }

    bar().previousButton.onClick();
    EXPECT_EQ (bar().getShownName(), "User " + juce::String (listed + 2));
}

TEST_F (PresetMenuWindow, ANameTypedIntoTheSaveDialogIsSaved)
{
    bar().saveButton.onClick();
    ASSERT_NE (dialog(), nullptr);
    ASSERT_TRUE (waitFor ([this] { return dialog()->getTextField().hasKeyboardFocus (false); }));

    for (auto c : juce::String ("Warm"))
        type (c, c);

    type (juce::KeyPress::returnKey);

    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (bar().getShownName(), "Warm");
    ASSERT_EQ (presets().getUserPresets().size(), 1u);
    EXPECT_EQ (presets().getUserPresets()[0].name, "Warm");
}

} // namespace
