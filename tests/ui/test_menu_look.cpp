// The popup menus' look: background and border, separators, highlighted, ticked, disabled and
// narrow rows and shortcut text, probed in images painted at scale 1 and 2.

#include "PaintProbe.h"

#include "editor/PresetBarLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::test;
using C = juce::Colour;

const C kBackground { 0xff1a1a1a }, kBorder { 0xff555555 }, kSeparator { 0xff444444 }, kHighlight { 0xff333333 };
const C kWhite { 0xffffffff }, kDisabled { 0xff7a7a7a }, kShortcut { 0xff8a8a8a };

struct Row
{
    juce::Rectangle<int> area { 0, 0, 160, 24 };
    juce::String text = "Medium";
    bool separator = false, active = true, highlighted = false, ticked = false, subMenu = false;
    juce::String shortcut;
    const juce::Drawable* icon = nullptr;
    const juce::Colour* textColour = nullptr;
};

class MenuLook : public ::testing::TestWithParam<float>
{
protected:
    float scale() const { return GetParam(); }

    /** The row painted over the menu's background colour, in an image 200 x 48 units. */
    juce::Image paint (const Row& row)
    {
        return paintAt (scale(), { 200, 48 }, [&] (juce::Graphics& g)
        {
            look.drawPopupMenuItem (g, row.area, row.separator, row.active, row.highlighted, row.ticked, row.subMenu,
                                    row.text, row.shortcut, row.icon, row.textColour);
        }, kBackground);
    }

    C at (const juce::Image& image, float x, float y) const { return pixelAt (image, scale(), x, y); }

    // Thin stems of small text cover few whole pixels at scale 1.
    int textTolerance() const { return scale() == 1.0f ? 40 : 6; }

    juce::Rectangle<float> inkOf (const juce::Image& image, juce::Rectangle<float> area = { 0, 0, 200, 48 }) const
    {
        return inkWhere (image, scale(), area, kBackground);
    }

    /** Whether the images agree on every device pixel right of x (layout units). */
    bool sameRightOf (const juce::Image& a, const juce::Image& b, float x) const
    {
        for (int py = 0; py < a.getHeight(); ++py)
            for (int px = (int) std::ceil (x * scale()); px < a.getWidth(); ++px)
                if (a.getPixelAt (px, py) != b.getPixelAt (px, py))
                    return false;
        return true;
    }

    PresetBarLookAndFeel look;
};

INSTANTIATE_TEST_SUITE_P (Scales, MenuLook, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& p) { return p.param == 1.0f ? std::string ("Scale1") : std::string ("Scale2"); });

TEST_P (MenuLook, BackgroundIsFilledAndOutlinedInside)
{
    const auto image = paintAt (scale(), { 120, 60 }, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 100, 50); },
                                juce::Colours::white);

    for (auto [x, y] : { std::pair (0.5f, 0.5f), std::pair (99.5f, 25.0f), std::pair (50.0f, 49.5f), std::pair (0.5f, 49.5f) })
        EXPECT_EQ (at (image, x, y), kBorder) << x << ", " << y;
    for (auto [x, y] : { std::pair (1.5f, 1.5f), std::pair (50.0f, 25.0f), std::pair (98.5f, 48.5f) })
        EXPECT_EQ (at (image, x, y), kBackground) << x << ", " << y;
}

TEST_P (MenuLook, SeparatorIsOneLineAtTheRowsMiddle)
{
    Row row;
    row.separator = true;
    row.area = { 0, 30, 160, 7 };
    row.highlighted = row.ticked = true; // a separator draws nothing else
    const auto image = paint (row);

    EXPECT_EQ (at (image, 8.5f, 33.5f), kSeparator);
    EXPECT_EQ (at (image, 80.0f, 33.5f), kSeparator);
    EXPECT_EQ (at (image, 151.5f, 33.5f), kSeparator);
    EXPECT_EQ (inkOf (image), juce::Rectangle<float> (8, 33, 144, 1));
}

TEST_P (MenuLook, NarrowSeparatorsDrawNothingWhenTheLineHasNoLength)
{
    for (auto [width, expected] : { std::pair (16, juce::Rectangle<float>()), std::pair (17, juce::Rectangle<float> (18, 5, 1, 1)),
                                    std::pair (0, juce::Rectangle<float>()) })
    {
        Row row;
        row.separator = true;
        row.area = { 10, 0, width, 11 };
        EXPECT_EQ (inkOf (paint (row)), expected) << width;
    }
}

TEST_P (MenuLook, TickedRowDrawsTheTickAndShiftsTheText)
{
    Row ticked;
    ticked.ticked = true;
    const auto image = paint (ticked);

    // The tick runs from (10, 12) to (13, 20) to (20, 4): white along both strokes...
    for (auto [x, y] : { std::pair (10.6f, 13.6f), std::pair (11.5f, 16.0f), std::pair (12.4f, 18.4f),
                         std::pair (13.5f, 19.5f), std::pair (14.75f, 16.0f), std::pair (16.5f, 12.0f), std::pair (17.5f, 10.5f) })
        EXPECT_GE (at (image, x, y).getBrightness(), 0.85f) << x << ", " << y;
    // ...and nothing beside them.
    for (auto [x, y] : { std::pair (10.0f, 4.0f), std::pair (13.0f, 10.0f), std::pair (19.0f, 20.0f), std::pair (9.0f, 20.0f) })
        EXPECT_EQ (at (image, x, y), kBackground) << x << ", " << y;
    const auto tick = inkOf (image, { 0, 0, 21.5f, 24 });
    EXPECT_NEAR (tick.getX(), 10.0f - 0.9f, 0.6f);
    EXPECT_NEAR (tick.getRight(), 20.0f + 0.9f, 0.6f);
    EXPECT_NEAR (tick.getY(), 4.0f - 0.9f, 0.6f); // (the mitred corner reaches below y 20)

    // The text starts 14 further right than in an unticked row: the box (22, 0, 130, 24).
    const auto plain = paint (Row());
    const auto tickedText = inkOf (image, { 21.5f, 0, 178.5f, 24 });
    const auto plainText = inkOf (plain);
    EXPECT_FLOAT_EQ (tickedText.getX() - plainText.getX(), 14.0f);
    EXPECT_EQ (tickedText.withX (0), plainText.withX (0));
    EXPECT_NEAR (plainText.getX(), 8.0f, 1.5f);
    EXPECT_NEAR (plainText.getCentreY(), 12.0f, 1.5f);

    // Text in the default typeface at height 12, left-aligned and centred vertically in its box.
    const auto expected = paintAt (scale(), { 200, 48 }, [&] (juce::Graphics& g)
    {
        g.setColour (kWhite);
        g.setFont (juce::Font (12.0f));
        g.drawText ("Medium", juce::Rectangle<int> (22, 0, 130, 24), juce::Justification::centredLeft, true);
    }, kBackground);
    EXPECT_TRUE (sameRightOf (image, expected, 21.0f));
}

TEST_P (MenuLook, LongTextEndsInAnEllipsisInsideItsBox)
{
    Row row;
    row.ticked = true;
    row.text = "A preset with a name far too long for its menu row";
    const auto image = paint (row);

    const auto ink = inkOf (image, { 21.5f, 0, 178.5f, 24 });
    EXPECT_LE (ink.getRight(), 152.0f);
    EXPECT_GE (ink.getRight(), 140.0f); // it fills the box, less the ellipsis' own room
}

TEST_P (MenuLook, HighlightedRowIsFilledFirst)
{
    Row row;
    row.highlighted = true;
    row.ticked = true;
    row.area = { 0, 10, 160, 24 };
    const auto image = paint (row);

    EXPECT_EQ (at (image, 0.5f, 10.5f), kHighlight);
    EXPECT_EQ (at (image, 159.5f, 33.5f), kHighlight);
    EXPECT_EQ (at (image, 150.0f, 22.0f), kHighlight);
    EXPECT_EQ (at (image, 0.5f, 9.5f), kBackground);
    EXPECT_EQ (at (image, 160.5f, 20.0f), kBackground);
    EXPECT_GE (at (image, 11.5f, 26.0f).getBrightness(), 0.85f); // the tick on top of it
    EXPECT_TRUE (hasColour (image, scale(), { 22, 10, 130, 24 }, kWhite, 2));
}

TEST_P (MenuLook, NarrowTickedRowLeavesNoRoomForText)
{
    // 20 wide: the box is 4 wide, so is the tick, which ends at (10, 4); the text box is then empty.
    Row row;
    row.area = { 0, 0, 20, 24 };
    row.ticked = true;
    const auto image = paint (row);

    const auto ink = inkOf (image);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR (ink.getX(), 10.0f - 0.9f, 0.6f);
    EXPECT_LE (ink.getRight(), 14.0f);
    EXPECT_GE (at (image, 11.5f, 16.0f).getBrightness(), 0.85f);  // the first stroke
    EXPECT_GE (at (image, 10.5f, 8.5f).getBrightness(), 0.85f);   // the second, back up and left to x 10
}

TEST_P (MenuLook, TextColourFollowsWhetherTheRowIsEnabled)
{
    Row disabled;
    disabled.active = false;
    const auto dim = paint (disabled);
    EXPECT_TRUE (hasColour (dim, scale(), { 8, 0, 144, 24 }, kDisabled, textTolerance()));
    EXPECT_TRUE (boundsWhere (dim, scale(), { 0, 0, 200, 48 }, [] (C c) { return c.getBrightness() > kDisabled.getBrightness() + 0.02f; })
                     .isEmpty());

    const auto bright = paint (Row());
    EXPECT_TRUE (hasColour (bright, scale(), { 8, 0, 144, 24 }, kWhite, textTolerance()));
}

TEST_P (MenuLook, SubmenuIconAndTextColourChangeNothing)
{
    const auto plain = paint (Row());

    Row other;
    const C red (0xffff0000);
    juce::DrawablePath icon;
    icon.setPath ([] { juce::Path p; p.addRectangle (0, 0, 16, 16); return p; }());
    icon.setFill (red);
    other.subMenu = true;
    other.icon = &icon;
    other.textColour = &red;
    const auto image = paint (other);

    EXPECT_TRUE (sameRightOf (image, plain, 0.0f));
}

TEST_P (MenuLook, ShortcutIsRightAlignedAndNotMovedByTheTick)
{
    Row row;
    row.text = "Save";
    row.shortcut = "Ctrl+S";
    const auto image = paint (row);

    const auto shortcut = inkOf (image, { 90, 0, 110, 24 });
    ASSERT_FALSE (shortcut.isEmpty());
    EXPECT_NEAR (shortcut.getRight(), 152.0f, 1.5f);
    EXPECT_TRUE (hasColour (image, scale(), shortcut, kShortcut, textTolerance()));

    // The default typeface at height 11, right-aligned and centred vertically in the row less its insets.
    const auto expected = paintAt (scale(), { 200, 48 }, [&] (juce::Graphics& g)
    {
        g.setColour (kShortcut);
        g.setFont (juce::Font (11.0f));
        g.drawText ("Ctrl+S", juce::Rectangle<int> (8, 0, 144, 24), juce::Justification::centredRight, true);
    }, kBackground);
    EXPECT_TRUE (sameRightOf (image, expected, 90.0f));

    row.ticked = true;
    EXPECT_TRUE (sameRightOf (paint (row), image, 90.0f));
}

} // namespace
