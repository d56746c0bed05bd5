/*
 * Builds, shows and answers the gear menu, which picks the window size, the layout or the About
 * panel. showGearMenu builds the items from sizeIndex and layout and anchors the menu to the top
 * bar's settings button. It passes the chosen id to gearMenuChosen, which stores the choice and
 * resizes the window, or opens the About panel in the dialog layer.
 */
#include "editor/KorvaneODEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/dialogs/AboutPanel.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/panel/PanelView.h"
#include "ui/skin/NavySkin.h"

#include <cmath>
#include <limits>

namespace
{
    // Result ids of the gear menu.
    constexpr int kSmallId = 100; // Medium and Large follow
    constexpr int kTallId = 200;
    constexpr int kWideId = 201;
    // Each group has its own ids, so gearMenuChosen tells them apart by range; 0, the result of a
    // dismissed menu, matches none of them.
    constexpr int kAboutId = 310;

    // The value is clamped before the cast because converting a double outside the int range is
    // undefined; 3e9, for example, becomes 2147483647.
    int toIntBound (double v)
    {
        constexpr double lo = (double) std::numeric_limits<int>::min();
        constexpr double hi = (double) std::numeric_limits<int>::max();
        return (int) juce::jlimit (lo, hi, v);
    }

    /** The smallest integer rectangle holding a box: left and top down, right and bottom up. */
    juce::Rectangle<int> enclosingArea (juce::Rectangle<float> box)
    {
        // Rounding outward keeps the whole box inside: x 10.4 and width 5.2 give left 10 and right
        // 16, since the right edge 15.6 is rounded up.
        const int left = toIntBound (std::floor ((double) box.getX()));
        const int top = toIntBound (std::floor ((double) box.getY()));
        const int right = toIntBound (std::ceil ((double) box.getRight()));
        const int bottom = toIntBound (std::ceil ((double) box.getBottom()));
        return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    }
} // namespace

juce::PopupMenu KorvaneODEditor::buildGearMenu() const
{
    juce::PopupMenu sizeMenu;
    // The tick follows the stored size, and ids 100 to 102 map straight back to sizeIndex 0 to 2.
    sizeMenu.addItem (kSmallId, "Small", true, sizeIndex == 0);
    sizeMenu.addItem (kSmallId + 1, "Medium", true, sizeIndex == 1);
    sizeMenu.addItem (kSmallId + 2, "Large", true, sizeIndex == 2);

    juce::PopupMenu layoutMenu;
    layoutMenu.addItem (kTallId, "Tall", true, layout == 0);
    layoutMenu.addItem (kWideId, "Wide", true, layout == 1);

    juce::PopupMenu menu;
    menu.addSubMenu ("Size", sizeMenu);
    menu.addSubMenu ("Layout", layoutMenu);
    menu.addItem (kAboutId, "About");
    return menu;
}

void KorvaneODEditor::showGearMenu()
{
    auto menu = buildGearMenu();
    menu.setLookAndFeel (&menuLookAndFeel);

    auto& bar = panel->topBar;
    // The anchor is the button's drawn box, rounded outward and converted to screen coordinates,
    // so the menu opens against it.
    const auto target = bar.localAreaToGlobal (enclosingArea (bar.settingsButton.box));

    const auto options = juce::PopupMenu::Options()
                             .withParentComponent (this)
                             .withTargetComponent (&bar.settingsButton)
                             .withTargetScreenArea (target);

    // The menu may answer after the window is gone (it answers 0 when the window dismisses it).
    menu.showMenuAsync (options, [editor = juce::Component::SafePointer<KorvaneODEditor> (this)] (int id) {
        if (editor != nullptr)
            editor->gearMenuChosen (id);
    });
}

void KorvaneODEditor::gearMenuChosen (int id)
{
    // An id of 0 falls through every branch and changes nothing.
    if (id >= kSmallId && id <= kSmallId + 2)
    {
        sizeIndex = id - kSmallId;
        applyWindowSize();
        writeSetting ("sizeIndex", sizeIndex);
    }
    else if (id == kTallId || id == kWideId)
    {
        layout = id == kTallId ? 0 : 1;
        writeSetting ("layout", layout);
        // A layout change keeps the size choice, clamped to 0 to 2, and refits the window to the
        // new shape.
        sizeIndex = juce::jlimit (0, 2, sizeIndex);
        applyWindowSize();
    }
    else if (id == kAboutId)
    {
        openAbout();
    }
}

void KorvaneODEditor::openAbout()
{
    auto about = std::make_unique<KorvaneOD::ui::AboutPanel> (*skin);
    about->onClose = [editor = juce::Component::SafePointer<KorvaneODEditor> (this)] {
        if (editor != nullptr)
            editor->dialogLayer->close();
    };
    dialogLayer->show (std::move (about), scale);
}
