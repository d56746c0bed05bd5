#pragma once

#include "ui/skin/Skin.h"

#include <array>

/* The window's size rules, apart from any window so that every case can be checked: the margin
   left around the window on a display, the three sizes of a layout fitted to that area, and how
   a window of any size holds the panel. */
namespace KorvaneOD::ui::sizes
{

/** The scales of Small, Medium and Large where the screen leaves room for them. */
inline constexpr std::array<float, 3> kStandardScales { 0.7f, 1.0f, 1.2f };

/** Width over height at and above which the panel is laid out wide: the geometric mean of the two
    layouts' aspect ratios, sqrt ((540 / 760) * (900 / 560)), as a float. */
inline constexpr float kWideAspect = 1.0686053f;

/** The display density assumed when the window is not on the desktop itself (a hosted window). */
inline constexpr double kHostedDensity = 2.0;

/** The period of the window's preset-bar refresh, in milliseconds. */
inline constexpr int kRefreshMs = 250;

/** The part of a display's user area the window may use: a margin of 20 on each side and 60
    above and below, never less than 135 x 190, centred in the area. */
juce::Rectangle<int> usableAreaOf (juce::Rectangle<int> area);

/** Reads a stored "sizeIndex" (clamped to 0..2) and "layout" (1 wide, anything else tall). */
int sizeIndexFromSetting (int stored) noexcept;
layout::Kind layoutFromSetting (int stored) noexcept;

/** The scales of Small, Medium and Large for a layout in a usable area (standard with no area). */
std::array<float, 3> scalesFor (layout::Kind kind, int usableWidth, int usableHeight);

/** The window size of a layout and size index in a usable area. */
juce::Point<int> windowSize (layout::Kind kind, int sizeIndex, int usableWidth, int usableHeight);

/** The layout a window of this size shows. */
layout::Kind layoutForWindow (int width, int height) noexcept;

/** The largest panel scale that the finest artwork still draws sharp at on a display of the
    given density. */
float scaleCap (layout::Kind kind, double density) noexcept;

/** How a window of width x height holds the panel: its scale, the area it covers and the
    transform from layout units to the window. */
struct PanelFit
{
    layout::Kind kind = layout::Kind::tall;
    float scale = 1.0f;
    juce::Rectangle<float> bounds;
    juce::AffineTransform transform;
};

/** The panel's fit in a window of positive size on a display of the given density: at the
    largest scale up to the cap; when it leaves less than 2 pixels either way it is stretched to
    fill the window, else it sits at the top, centred across. */
PanelFit fitPanel (int width, int height, double density);

} // namespace KorvaneOD::ui::sizes
