// The window's size rules without a window: the margin around it on a display, the three sizes
// of each layout in every kind of usable area, and how a window of any size holds the panel.

#include "CaseNames.h"

#include "ui/window/WindowSizes.h"
#include "ui/skin/ArtworkTables.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::ui;
using layout::Kind;

// Checks the window's pure sizing rules without opening a window. usableAreaOf trims a display
// area to a centred usable area. windowSize and scalesFor give each layout's Small, Medium and
// Large sizes inside that area. The settings readers map stored values into range. scaleCap and
// fitPanel choose the layout, scale and placement of the panel for a window of any size. Each case
// pins a worked number, so a changed rule shows up as a mismatch.
TEST (UsableArea, LeavesAMarginCentredInTheDisplayArea)
{
    // The margin is 40 across and 120 down, split evenly on both sides: 1920 - 40 = 1880 wide at x
    // 20, and 1080 - 120 = 960 high at y 60.
    EXPECT_EQ (sizes::usableAreaOf ({ 0, 0, 1920, 1080 }), juce::Rectangle<int> (20, 60, 1880, 960));
    EXPECT_EQ (sizes::usableAreaOf ({ 1920, 25, 1440, 875 }), juce::Rectangle<int> (1940, 85, 1400, 755));
    // A tiny area still leaves 135 x 190, centred with the halves truncated toward zero.
    EXPECT_EQ (sizes::usableAreaOf ({ 0, 0, 100, 200 }), juce::Rectangle<int> (-17, 5, 135, 190));
    // An empty area centres the 135 x 190 minimum on the origin: -135 / 2 truncates to -67, and
    // -190 / 2 gives -95.
    EXPECT_EQ (sizes::usableAreaOf ({}), juce::Rectangle<int> (-67, -95, 135, 190));
}

struct SizeCase
{
    std::string what;
    Kind kind;
    int usableWidth, usableHeight;
    std::array<juce::Point<int>, 3> sizes; // Small, Medium, Large
};

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P (WindowSizes, FollowTheUsableArea)
{
    const auto& c = GetParam();
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ (sizes::windowSize (c.kind, index, c.usableWidth, c.usableHeight), c.sizes[(size_t) index])
            << "size index " << index;
}

// The standard sizes are the design size (540 x 760 tall, 900 x 560 wide) times 0.7, 1.0 and 1.2.
// A width or height of 0 means no display and gives them unchanged. In 620 x 900 Large's 648 is
// too wide, so it shrinks to 620 x round(760 * 620 / 540) = 873. At 500 x 400 even Small is too
// wide, so all three become 500 x round(560 * 500 / 900) = 311.
INSTANTIATE_TEST_SUITE_P (
    Areas, WindowSizes,
    ::testing::Values (
        SizeCase { "tall standard with no display", Kind::tall, 0, 0, { { { 378, 532 }, { 540, 760 }, { 648, 912 } } } },
        SizeCase { "wide standard with no display", Kind::wide, 0, 0, { { { 630, 392 }, { 900, 560 }, { 1080, 672 } } } },
        SizeCase { "tall standard in a large area", Kind::tall, 1880, 960, { { { 378, 532 }, { 540, 760 }, { 648, 912 } } } },
        SizeCase { "wide standard in a large area", Kind::wide, 1880, 960, { { { 630, 392 }, { 900, 560 }, { 1080, 672 } } } },
        SizeCase { "tall large shrinks to the area between 1.1 and 1.2", Kind::tall, 620, 900,
                   { { { 378, 532 }, { 540, 760 }, { 620, 873 } } } },
        SizeCase { "tall between 1.0 and 1.1", Kind::tall, 1360, 780, { { { 375, 528 }, { 450, 633 }, { 540, 760 } } } },
        SizeCase { "tall under 1.0", Kind::tall, 1400, 755, { { { 373, 524 }, { 447, 629 }, { 536, 755 } } } },
        SizeCase { "wide so small all three are equal", Kind::wide, 500, 400, { { { 500, 311 }, { 500, 311 }, { 500, 311 } } } },
        SizeCase { "a zero height counts as no display", Kind::tall, 400, 0, { { { 378, 532 }, { 540, 760 }, { 648, 912 } } } }),
    KorvaneOD::test::NamedByWhat {});

TEST (WindowSizes, ScalesOfTheBands)
{
    // Here 780 / 760 lets Large stay at 1.0, with Medium and Small 1.2 and 1.44 times below it.
    // Under 1.0, Large drops to 755 / 760 and the other two follow in the same steps.
    const auto between = sizes::scalesFor (Kind::tall, 1360, 780);
    EXPECT_FLOAT_EQ (between[0], 0.6944444f);
    EXPECT_FLOAT_EQ (between[1], 0.8333333f);
    EXPECT_EQ (between[2], 1.0f);

    const auto under = sizes::scalesFor (Kind::tall, 1400, 755);
    EXPECT_FLOAT_EQ (under[2], 0.9934211f);
}

TEST (WindowSizes, StoredSettingsAreReadLeniently)
{
    // Only 1 reads as wide; any other stored value falls back to tall. The size index is clamped
    // into 0 to 2.
    EXPECT_EQ (sizes::layoutFromSetting (1), Kind::wide);
    for (int stored : { 0, 2, -1, 7 })
        EXPECT_EQ (sizes::layoutFromSetting (stored), Kind::tall) << stored;

    EXPECT_EQ (sizes::sizeIndexFromSetting (7), 2);
    EXPECT_EQ (sizes::sizeIndexFromSetting (-3), 0);
    EXPECT_EQ (sizes::sizeIndexFromSetting (1), 1);
}

TEST (PanelFit, ScaleCapOfAHostedWindow)
{
    EXPECT_EQ (art::kSets.back().scale, 0.6666666666666666);
    EXPECT_FLOAT_EQ (sizes::scaleCap (Kind::tall, sizes::kHostedDensity), 1.2f);
    EXPECT_FLOAT_EQ (sizes::scaleCap (Kind::wide, sizes::kHostedDensity), 1.6064258f);
    // A density-1 display lets the panel grow twice as far.
    EXPECT_FLOAT_EQ (sizes::scaleCap (Kind::tall, 1.0), 2.4f);
}

struct FitCase
{
    std::string what;
    int width, height;
    Kind kind;
    float scale;
    juce::Rectangle<float> bounds;
    float scaleX, scaleY; // the transform's factors
};

class PanelFitting : public ::testing::TestWithParam<FitCase> {};

TEST_P (PanelFitting, PlacesThePanel)
{
    const auto& c = GetParam();
    // Every case fits at the hosted density, so the caps checked in the test above are the ones in
    // force.
    const auto fit = sizes::fitPanel (c.width, c.height, sizes::kHostedDensity);
    EXPECT_EQ (fit.kind, c.kind);
    EXPECT_FLOAT_EQ (fit.scale, c.scale);
    EXPECT_EQ (fit.bounds, c.bounds);
    EXPECT_FLOAT_EQ (fit.transform.mat00, c.scaleX);
    EXPECT_FLOAT_EQ (fit.transform.mat11, c.scaleY);
    // The panel is shifted across by its left edge only. Its top is always at 0, and any extra
    // height lies below it.
    EXPECT_EQ (fit.transform.mat02, c.bounds.getX());
    EXPECT_EQ (fit.transform.mat12, 0.0f);
}

// At 450 x 633 the scale is the smaller ratio, 633 / 760, yet the transform stretches each axis to
// fill: 450 / 540 across. At 700 x 760 the tall panel is centred with (700 - 540) / 2 = 80 on each
// side. At 1080 x 1520 the scale stops at the 1.2 cap, so the panel is 648 wide at (1080 - 648) /
// 2 = 216.
INSTANTIATE_TEST_SUITE_P (
    Windows, PanelFitting,
    ::testing::Values (
        FitCase { "medium tall fills with the identity", 540, 760, Kind::tall, 1.0f, { 0, 0, 540, 760 }, 1.0f, 1.0f },
        FitCase { "a near fit is stretched to fill", 450, 633, Kind::tall, 0.8328947f, { 0, 0, 450, 633 },
                  450.0f / 540.0f, 633.0f / 760.0f },
        FitCase { "wider than tall centres with surround each side", 700, 760, Kind::tall, 1.0f, { 80, 0, 540, 760 },
                  1.0f, 1.0f },
        FitCase { "taller than wide puts the surround below", 1000, 930, Kind::wide, 1.1111112f, { 0, 0, 1000, 622 },
                  1000.0f / 900.0f, 622.0f / 560.0f },
        FitCase { "the scale stops at the cap", 1080, 1520, Kind::tall, 1.2f, { 216, 0, 648, 912 }, 1.2f, 1.2f },
        FitCase { "exactly the threshold is wide", 3785, 3542, Kind::wide, 1.6064258f, { 1170, 0, 1445, 899 },
                  1445.0f / 900.0f, 899.0f / 560.0f },
        FitCase { "just under the threshold is tall", 3784, 3542, Kind::tall, 1.2f, { 1568, 0, 648, 912 }, 1.2f, 1.2f }),
    KorvaneOD::test::NamedByWhat {});

} // namespace
