// Writes pictures of the dialogs and the popup menus a person can look at, drawn over the tall
// panel the way the window shows them:
//
// build/screenshots/dialog-sheet-<size>.png: the save dialog with an error line, the replace,
//     delete and problem dialogs and the about panel, each on the dialog layer over the panel, for
//     a Medium window at device scale 1 and 2 and a Small one (window scale 0.7);
// build/screenshots/menu-sample-<scale>x.png: the preset menu and the gear menu with its "Size"
//     submenu dropped from the top bar, and a strip of every kind of row.

#include "PanelScene.h"
#include "ResourceTree.h"
#include "tests/support/Screenshots.h"

#include "editor/PresetBarLookAndFeel.h"
#include "editor/PresetFlowText.h"
#include "ui/dialogs/AboutPanel.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD;
using ui::PanelDialog;

const juce::Colour kSheetBackground { 0xff2b2d33 };

/** Images side by side on the sheet's background, gap device pixels apart. */
juce::Image sideBySide (const std::vector<juce::Image>& images, int gap)
{
    int width = gap, height = 0;
    for (const auto& image : images)
    {
        width += image.getWidth() + gap;
        height = std::max (height, image.getHeight());
    }

    juce::Image sheet (juce::Image::ARGB, width, height + 2 * gap, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (kSheetBackground);
    int x = gap;
    for (const auto& image : images)
    {
        g.drawImageAt (image, x, gap);
        x += image.getWidth() + gap;
    }
    return sheet;
}

std::unique_ptr<PanelDialog> dialog (ui::Skin& skin, PanelDialog::Spec spec, const juce::String& error = {})
{
    auto d = std::make_unique<PanelDialog> (skin, std::move (spec));
    d->error = error;
    return d;
}

// ---------------------------------------------------------------------------------------------

struct SheetCase
{
    const char* name;
    const char* file;  // the pictures' suffix
    float windowScale; // the panel's scale in the window: 0.7 Small, 1.0 Medium
    float deviceScale; // physical pixels per window pixel
};

class DialogSheet : public ::testing::TestWithParam<SheetCase>
{
};

TEST_P (DialogSheet, ShowsEveryDialogOverThePanel)
{
    const auto& c = GetParam();
    ui::NavySkin skin;
    const auto design = ui::layout::designSize (skin.getLayout());
    const int w = (int) std::nearbyint (design.x * c.windowScale), h = (int) std::nearbyint (design.y * c.windowScale);

    ui::DialogLayer layer (skin);
    layer.setBounds (0, 0, w, h);

    const auto quoted = [] (const juce::String& s) { return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + s + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d")); };

    const char* const names[] = { "save", "replace", "delete", "problem", "about" };
    std::vector<std::function<std::unique_ptr<ui::LayerPanel>()>> panels {
        [&] { return dialog (skin, { "Save preset", "Name this preset. Return saves, Esc cancels.", "SAVE", "CANCEL", true, "Clean Boost" },
                             "That name belongs to a factory preset."); },
        [&] { return dialog (skin, { "Replace preset", "A preset named " + quoted ("Warm") + " exists. Replace it?", "REPLACE", "CANCEL", false, {} }); },
        [&] { return dialog (skin, { "Delete preset", "Delete " + quoted ("Warm") + "? This cannot be undone.", "DELETE", "CANCEL", false, {} }); },
        [&] { return dialog (skin, { "Preset not saved", "Nothing changed: the presets file couldn't be written. The disk may be full or read-only.",
                                     "OK", {}, false, {} }); },
        [&] { return std::make_unique<ui::AboutPanel> (skin); },
    };

    test::PanelScene scene;
    scene.presetName = "*Warm";

    std::vector<juce::Image> shots;
    for (size_t i = 0; i < panels.size(); ++i)
    {
        layer.show (panels[i](), c.windowScale);

        juce::Image shot (juce::Image::ARGB, juce::roundToInt ((float) w * c.deviceScale), juce::roundToInt ((float) h * c.deviceScale),
                          true, juce::SoftwareImageType());
        {
            juce::Graphics g (shot);
            g.addTransform (juce::AffineTransform::scale (c.deviceScale));
            {
                juce::Graphics::ScopedSaveState state (g);
                g.addTransform (juce::AffineTransform::scale (c.windowScale));
                test::paintPanelScene (skin, g, scene);
            }
            layer.paintEntireComponent (g, false);
        }

        // The panel is drawn where the layer placed it, in the dialog's colour.
        const auto area = layer.currentPanel()->getBoundsInParent().toFloat() * c.deviceScale;
        EXPECT_EQ (shot.getPixelAt ((int) area.getX() + 10, (int) area.getCentreY()), juce::Colour (0xff1b1c20));
        shots.push_back (shot);

        // Each panel on its own, with a little of the window around it, to look at closely.
        const auto close = area.expanded (16.0f * c.deviceScale).getSmallestIntegerContainer().getIntersection (shot.getBounds());
        EXPECT_TRUE (test::writeScreenshot (shot.getClippedImage (close).createCopy(),
                                            juce::String ("dialog-") + names[i] + "-" + c.file + ".png"));
    }

    EXPECT_TRUE (test::writeScreenshot (sideBySide (shots, juce::roundToInt (24 * c.deviceScale)),
                                        juce::String ("dialog-sheet-") + c.file + ".png"));
}

INSTANTIATE_TEST_SUITE_P (Sizes, DialogSheet,
                          ::testing::Values (SheetCase { "Medium1x", "medium-1x", 1.0f, 1.0f }, SheetCase { "Medium2x", "medium-2x", 1.0f, 2.0f },
                                             SheetCase { "Small1x", "small-1x", 0.7f, 1.0f }),
                          KorvaneOD::test::CaseName());

// ---------------------------------------------------------------------------------------------

struct MenuRow
{
    juce::String text;
    bool separator = false, ticked = false, highlighted = false, active = true, subMenu = false;
    juce::String shortcut = {};
};

/** A popup menu laid out as the framework lays it out: the base look's row sizes and border. */
struct Menu
{
    Menu (PresetBarLookAndFeel& lookToUse, std::vector<MenuRow> menuRows, int minimumWidth = 0)
        : look (lookToUse), rows (std::move (menuRows)), border (look.getPopupMenuBorderSize()), width (minimumWidth)
    {
        for (const auto& row : rows)
        {
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSize (row.text, row.separator, -1, w, h);
            width = std::max (width, w + (row.shortcut.isNotEmpty() ? 60 : 0));
            heights.push_back (h);
            height += h;
        }
    }

    juce::Point<int> size() const { return { width + 2 * border, height + 2 * border }; }

    /** Draws the menu with its top-left corner at topLeft; returns its bounds. */
    juce::Rectangle<int> drawAt (juce::Graphics& g, juce::Point<int> topLeft) const
    {
        const juce::Rectangle<int> bounds (topLeft.x, topLeft.y, size().x, size().y);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (bounds.getPosition());
        g.reduceClipRegion (bounds.withZeroOrigin());
        look.drawPopupMenuBackground (g, bounds.getWidth(), bounds.getHeight());

        int y = border;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            juce::Graphics::ScopedSaveState rowState (g);
            g.setOrigin ({ border, y });
            g.reduceClipRegion (0, 0, width, heights[i]);
            look.drawPopupMenuItem (g, { 0, 0, width, heights[i] }, row.separator, row.active, row.highlighted, row.ticked,
                                    row.subMenu, row.text, row.shortcut, nullptr, nullptr);
            y += heights[i];
        }
        return bounds;
    }

    PresetBarLookAndFeel& look;
    std::vector<MenuRow> rows;
    int border, width, height = 0;
    std::vector<int> heights;
};

class MenuSample : public ::testing::TestWithParam<float>
{
};

TEST_P (MenuSample, DrawsThePresetAndGearMenusFromTheBar)
{
    const float scale = GetParam();
    ui::NavySkin skin;
    PresetBarLookAndFeel look;

    test::PanelScene scene;
    scene.presetName = "Warm";

    // The preset menu: "Default", the factory presets, a separator and the user presets, the loaded
    // one ticked and another under the mouse, and the line that counts the presets not listed.
    std::vector<MenuRow> presetRows { { "Default" } };
    for (auto* name : { "Clean Boost", "Edge of Breakup", "Blues Crunch", "Rock Rhythm", "Singing Lead", "Dark & Thick", "Bright Cut" })
        presetRows.push_back ({ name });
    presetRows[4].highlighted = true;
    presetRows.push_back ({ {}, true });
    presetRows.push_back ({ "Warm", false, true });
    presetRows.push_back ({ "Fuzz Wall (mine)" });
    // The line that ends a menu of more user presets than it lists.
    presetRows.push_back ({ KorvaneOD::presetflow::moreUserPresets (931989), false, false, false, false });

    const auto name = skin.place (ui::Part::presetName).toNearestInt();
    const auto gear = skin.place (ui::Part::settings).toNearestInt();
    const Menu presetMenu (look, presetRows, name.getWidth());
    // The gear menu with its "Size" submenu open; at the window's right edge it opens to the left.
    const Menu gearMenu (look, { { "Size", false, false, true, true, true }, { "Layout", false, false, false, true, true }, { "About" } });
    const Menu sizeMenu (look, { { "Small" }, { "Medium", false, true }, { "Large" } });
    // Every kind of row: plain, under the mouse, ticked, disabled, with a shortcut, a separator.
    const Menu strip (look, { { "Plain row" }, { "Under the mouse", false, false, true }, { "Ticked row", false, true },
                              { "Disabled row", false, false, false, false }, { "With shortcut", false, false, false, true, false, "Ctrl+S" },
                              { {}, true }, { "Ticked, under the mouse", false, true, true } });

    juce::Image image (juce::Image::ARGB, juce::roundToInt (540 * scale), juce::roundToInt (560 * scale), true,
                       juce::SoftwareImageType());
    std::vector<juce::Rectangle<int>> drawn;
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        test::paintPanelScene (skin, g, scene);

        drawn.push_back (presetMenu.drawAt (g, { name.getX(), name.getBottom() + 2 }));
        const juce::Point<int> gearAt { gear.getRight() - gearMenu.size().x, gear.getBottom() + 2 };
        drawn.push_back (gearMenu.drawAt (g, gearAt));
        drawn.push_back (sizeMenu.drawAt (g, { gearAt.x - sizeMenu.size().x, gearAt.y }));
        drawn.push_back (strip.drawAt (g, { 540 - 16 - strip.size().x, drawn[0].getBottom() + 16 }));
    }

    // Each menu is drawn in its own colours: border and background.
    for (const auto& menu : drawn)
    {
        const auto m = (menu.toFloat() * scale).toNearestInt();
        EXPECT_EQ (image.getPixelAt (m.getX(), m.getCentreY()), juce::Colour (0xff555555));
        EXPECT_EQ (image.getPixelAt (m.getRight() - 1, m.getY() + 2), juce::Colour (0xff555555));
    }

    EXPECT_TRUE (test::writeScreenshot (image, "menu-sample-" + juce::String ((int) scale) + "x.png"));
}

INSTANTIATE_TEST_SUITE_P (Scales, MenuSample, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& p) { return p.param == 1.0f ? std::string ("Scale1") : std::string ("Scale2"); });

} // namespace
