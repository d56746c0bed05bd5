// The top bar: its buttons and callbacks, the tap on the preset name, the shown preset and what
// it repaints, hover and cursor, and the brand form chosen from the device scale.

#include "ControlHarness.h"

#include "ui/controls/TopBar.h"
#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::ui;
using namespace KorvaneOD::test;

// Each test gets a fresh RecordingSkin and a TopBar built on it, so painted calls, layout and
// callbacks never carry over between tests.
class TopBarTest : public ::testing::Test
{
protected:
    // The bar is shown up front because JUCE ignores repaint requests from a hidden component, and
    // the repaint and hover tests count those requests.
    TopBarTest() { bar.setVisible (true); }

    /** A point on the preset name, in the bar's coordinates. */
    juce::Point<float> onName() const { return skin.place (Part::presetName).getCentre(); }

    // The skin is declared before the bar because members are built in declaration order, and the
    // bar takes the skin in its constructor.
    RecordingSkin skin;
    TopBar bar { skin };
};

// Before any relayout, the bar sits at the origin with the 540 by 43 box of the starting layout.
// The loop then checks both layouts, whose widths are 540 for tall and 900 for wide.
TEST_F (TopBarTest, BuildsItsFiveButtonsInTheirBoxes)
{
    EXPECT_EQ (bar.getTitle(), "Top bar");
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 540, 43));
    EXPECT_EQ (bar.getShownName(), "Default");
    EXPECT_FALSE (bar.isShownDirty());

    struct Expected
    {
        TopBar::BarButton* button;
        const char* text;
        Part part;
        const char* description;
    };
    // Rows follow the bar's child order, so index i doubles as the child index checked below. Only
    // the three text buttons carry a description.
    const Expected expected[] = {
        { &bar.previousButton, "Previous preset", Part::previous, "" },
        { &bar.nextButton, "Next preset", Part::next, "" },
        { &bar.saveButton, "SAVE", Part::save, "Save the current sound as your own preset" },
        { &bar.deleteButton, "DELETE", Part::remove, "Delete the loaded preset" },
        { &bar.settingsButton, "Settings", Part::settings, "Settings: window size and layout" },
    };

    for (auto kind : { layout::Kind::tall, layout::Kind::wide })
    {
        skin.setLayout (kind);
        // relayout must follow setLayout, or the buttons keep their boxes from the previous
        // layout.
        bar.relayout();
        EXPECT_EQ (bar.getWidth(), kind == layout::Kind::tall ? 540 : 900);

        for (size_t i = 0; i < std::size (expected); ++i)
        {
            const auto& e = expected[i];
            SCOPED_TRACE (e.text);
            EXPECT_EQ (bar.getChildComponent ((int) i), e.button); // built and added in this order
            EXPECT_EQ (e.button->getButtonText(), e.text);
            EXPECT_EQ (e.button->getDescription(), e.description);
            EXPECT_FALSE (e.button->getWantsKeyboardFocus());
            EXPECT_EQ (e.button->box, skin.place (e.part));
            // The button keeps the skin's float box as it is, while its component bounds are that
            // box rounded outward to whole pixels.
            EXPECT_EQ (e.button->getBounds(), layout::enclosingRect (skin.place (e.part)));
        }
    }
}

TEST_F (TopBarTest, EachButtonCallsItsCallbackAndEmptyOnesDoNothing)
{
    std::map<std::string, int> calls;
    // Each button is paired with a pointer to its callback member, so one loop can click the
    // buttons while the callbacks are empty and another can fill them in.
    const std::pair<TopBar::BarButton*, std::function<void()>*> wiring[] = {
        { &bar.previousButton, &bar.onPrevious }, { &bar.nextButton, &bar.onNext },
        { &bar.saveButton, &bar.onSave },         { &bar.deleteButton, &bar.onDelete },
        { &bar.settingsButton, &bar.onSettings },
    };

    // Unset: a click does nothing.
    for (const auto& [button, callback] : wiring)
        button->triggerClick();
    // JUCE delivers triggerClick through the message queue, so pending messages are dispatched
    // before anything is counted.
    dispatchPendingMessages();

    for (const auto& [button, callback] : wiring)
    {
        // Calls are keyed by button name. The expected map shows each name matches the button's
        // text.
        const auto name = button->getName().toStdString();
        *callback = [&calls, name] { ++calls[name]; };
    }

    for (const auto& [button, callback] : wiring)
        button->triggerClick();
    dispatchPendingMessages();

    // Each count is exactly one, which also proves the first round of clicks, made with empty
    // callbacks, reached nothing.
    EXPECT_EQ (calls, (std::map<std::string, int> { { "Previous preset", 1 }, { "Next preset", 1 }, { "SAVE", 1 },
                                                    { "DELETE", 1 }, { "Settings", 1 } }));

    // A disabled DELETE fires nothing and paints its text dimmed.
    bar.deleteButton.setEnabled (false);
    bar.deleteButton.triggerClick();
    dispatchPendingMessages();
    // The count stays at one after the disabled click.
    EXPECT_EQ (calls["DELETE"], 1);
}

TEST_F (TopBarTest, ButtonsPaintThroughTheSkinInTheBarsCoordinates)
{
    bar.deleteButton.setEnabled (false);

    for (auto* button : { &bar.saveButton, &bar.deleteButton, &bar.settingsButton })
        paintInPanel (*button);

    // RecordingSkin logs one entry per painted bar button, in paint order. Each entry's box equals
    // the skin's placement, so buttons paint in the bar's coordinates, not their own.
    ASSERT_EQ (skin.barButtons.size(), 3u);
    EXPECT_EQ (skin.barButtons[0].r, skin.place (Part::save));
    EXPECT_EQ (skin.barButtons[0].kind, BarButtonKind::text);
    EXPECT_EQ (skin.barButtons[0].text, "SAVE");
    EXPECT_TRUE (skin.barButtons[0].enabled);
    EXPECT_FALSE (skin.barButtons[1].enabled);
    // Settings is drawn as a gear, not as text.
    EXPECT_EQ (skin.barButtons[2].kind, BarButtonKind::gear);

    // A disabled parent disables the look of every button.
    bar.setEnabled (false);
    skin.barButtons.clear();
    // Only the parent is disabled here, yet the recorded look of SAVE comes out disabled.
    paintInPanel (bar.saveButton);
    EXPECT_FALSE (skin.barButtons.at (0).enabled);
}

// Each case says where the press and the release land, which mouse modifier bits they carry, and
// whether the preset menu should open.
struct Tap
{
    const char* name;
    bool pressOnName, releaseOnName;
    int mods;
    bool opensMenu;
};

class TopBarTap : public TopBarTest, public ::testing::WithParamInterface<Tap>
{
};

// The menu opens only when both the press and the release fall on the name. The right button and
// modifier keys change nothing.
TEST_P (TopBarTap, OnThePresetName)
{
    const auto& c = GetParam();
    int menus = 0;
    bar.onPresetMenu = [&] { ++menus; };

    const auto elsewhere = skin.place (Part::brand).getCentre();
    const auto down = c.pressOnName ? onName() : elsewhere;
    // The release is moved by (3, 2) from the centre of the name, so a slightly shifted tap still
    // counts while it stays on the name.
    const auto up = c.releaseOnName ? onName().translated (3, 2) : elsewhere;

    Mouse::press (bar, down, c.mods);
    // The press point is passed as the drag origin, so the release arrives as the end of a drag
    // that began at the press.
    Mouse::release (bar, up, c.mods, down);
    EXPECT_EQ (menus, c.opensMenu ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (TopBar, TopBarTap,
                          ::testing::Values (Tap { "PressAndReleaseOnTheName", true, true, 0, true },
                                             Tap { "RightButtonToo", true, true, Mouse::right, true },
                                             Tap { "WithModifiers", true, true, Mouse::ctrl | Mouse::shift, true },
                                             Tap { "ReleasedOutside", true, false, 0, false },
                                             Tap { "PressedOutside", false, true, 0, false }),
                          CaseName());

TEST_F (TopBarTest, TapWithoutACallbackDoesNothing)
{
    // Every other callback set: none of them stands in for the missing one, and the empty one is
    // not called (which would throw).
    int others = 0;
    for (auto* callback : { &bar.onPrevious, &bar.onNext, &bar.onSave, &bar.onDelete, &bar.onSettings })
        *callback = [&others] { ++others; };

    // The tap is made with onPresetMenu left empty, and messages are dispatched so any queued
    // reaction would run inside the check.
    EXPECT_NO_THROW ({
        Mouse::press (bar, onName());
        Mouse::release (bar, onName(), 0, onName());
        dispatchPendingMessages();
    });
    EXPECT_EQ (others, 0);
    EXPECT_EQ (bar.getShownName(), "Default");
}

// showPreset repaints only when the name or the changed flag differs from what is shown, and then
// only the preset box. Traced: ("Default", false) matches the start and adds nothing. Setting the
// flag adds one area. A new name adds a second. Repeating that name leaves the count at two.
TEST_F (TopBarTest, ShowPresetRepaintsOnlyThePresetBoxAndOnlyOnAChange)
{
    auto& repaints = RepaintRecorder::on (bar);
    const auto box = layout::enclosingRect (skin.place (Part::presetBox));
    ASSERT_EQ (bar.presetBoxArea(), box);

    bar.showPreset ("Default", false);
    EXPECT_TRUE (repaints.none());

    bar.showPreset ("Default", true);
    EXPECT_EQ (repaints.wholeRepaints, 0);
    EXPECT_EQ (repaints.areas, std::vector<juce::Rectangle<int>> { box });

    bar.showPreset ("Edge of Breakup", true);
    ASSERT_EQ (repaints.areas.size(), 2u);
    EXPECT_EQ (repaints.areas.back(), box);
    bar.showPreset ("Edge of Breakup", true);
    EXPECT_EQ (repaints.areas.size(), 2u);

    // The changed mark sits right before the name.
    bar.showPreset ("Default", true);
    paintInPanel (bar);
    ASSERT_TRUE (skin.presetBox.has_value());
    // A changed preset is painted with "*" in front of its name, and clearing the flag removes it.
    EXPECT_EQ (skin.presetBox->text, "*Default");
    bar.showPreset ("Default", false);
    paintInPanel (bar);
    EXPECT_EQ (skin.presetBox->text, "Default");
}

TEST_F (TopBarTest, HoverOnTheNameBrightensItAndShowsTheHand)
{
    // Hover repaints only the preset box, once on entering the name and once on leaving it.
    auto& repaints = RepaintRecorder::on (bar);
    const auto box = bar.presetBoxArea();

    Mouse::move (bar, onName());
    EXPECT_TRUE (bar.isNameHovered());
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (repaints.areas, std::vector<juce::Rectangle<int>> { box });
    paintInPanel (bar);
    EXPECT_TRUE (skin.presetBox->hover);

    Mouse::move (bar, onName().translated (1, 0)); // still over: nothing to repaint
    EXPECT_EQ (repaints.areas.size(), 1u);

    // Elsewhere on the bar (the brand, the chevrons' ends of the box): the default cursor.
    for (auto at : { skin.place (Part::brand).getCentre(), skin.place (Part::presetBox).getTopLeft().translated (2, 2) })
    {
        Mouse::move (bar, at);
        EXPECT_FALSE (bar.isNameHovered());
        EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor::NormalCursor);
    }
    EXPECT_EQ (repaints.areas.size(), 2u);

    Mouse::move (bar, onName());
    Mouse::exit (bar, onName());
    EXPECT_FALSE (bar.isNameHovered());
    // Moving back onto the name and then exiting adds one repaint each, four in all. None of the
    // repaints covers the whole bar.
    EXPECT_EQ (repaints.areas.size(), 4u);
    EXPECT_EQ (repaints.wholeRepaints, 0);
}

TEST_F (TopBarTest, TakesEveryPointOfItsRow)
{
    // The bar claims every point of its 540 by 43 row, from the corner (0, 0) to (539, 42). It
    // claims nothing from y = 43 down, even straight below the name.
    EXPECT_TRUE (bar.hitTest (0, 0));
    EXPECT_TRUE (bar.hitTest (539, 42));
    EXPECT_FALSE (bar.hitTest (100, 43));
    EXPECT_FALSE (bar.hitTest ((int) onName().x, 50));
}

struct BrandCase
{
    const char* name;
    // The bar reads its scale from the graphics transform, so these two factors multiply.
    float display, panel; // device pixels per window pixel, window pixels per layout unit
    BrandForm expected;
};

class TopBarBrand : public TopBarTest, public ::testing::WithParamInterface<BrandCase>
{
};

TEST_P (TopBarBrand, FormFollowsTheDevicePixelsOfTheBrandBox)
{
    const auto& c = GetParam();
    // For example, 2.0 × 0.5 gives 1.0, the same device scale as full size, which gives the full
    // lockup.
    const float scale = c.display * c.panel;
    // The image is sized to the bar's 540 by 43 box at the combined scale.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (540 * scale), juce::roundToInt (43 * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (c.display));
    g.addTransform (juce::AffineTransform::scale (c.panel));
    bar.paint (g);

    ASSERT_TRUE (skin.brand.has_value());
    EXPECT_EQ (*skin.brand, c.expected);
}

INSTANTIATE_TEST_SUITE_P (TopBar, TopBarBrand,
                          ::testing::Values (BrandCase { "FullSizeLockup", 1.0f, 1.0f, BrandForm::lockup },
                                             BrandCase { "SevenTenthsWordmark", 1.0f, 0.7f, BrandForm::wordmark },
                                             BrandCase { "HalfSizeText", 1.0f, 0.5f, BrandForm::text },
                                             BrandCase { "HalfSizeOnADoubleDisplayLockup", 2.0f, 0.5f, BrandForm::lockup }),
                          CaseName());

TEST (TopBarBrandForm, Thresholds)
{
    // Scales from 24/28 up give the lockup, scales down to 16/28 inclusive give the wordmark, and
    // anything lower gives text. A NaN scale also falls back to text.
    EXPECT_EQ (TopBar::brandFormFor (24.0f / 28.0f), BrandForm::lockup);
    EXPECT_EQ (TopBar::brandFormFor (23.9f / 28.0f), BrandForm::wordmark);
    EXPECT_EQ (TopBar::brandFormFor (16.0f / 28.0f), BrandForm::wordmark);
    EXPECT_EQ (TopBar::brandFormFor (15.9f / 28.0f), BrandForm::text);
    EXPECT_EQ (TopBar::brandFormFor (std::numeric_limits<float>::quiet_NaN()), BrandForm::text);
}

} // namespace
